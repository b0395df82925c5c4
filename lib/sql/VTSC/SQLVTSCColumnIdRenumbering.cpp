// Renumbering of column references when a join places tables' columns at new positions: each
// expression passes the mapping on to the references inside it.
#include "sql/VTSC/SQLColumnIdMapping.h"
#include "sql/VTSC/SQLVTSCArithmetic.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCFunction.h"
#include "sql/VTSC/SQLVTSCReinterpretCast.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"
#include "sql/VTSC/SQLVTSCStringFunctions.h"

namespace {
// Walks an expression tree down to its column references and shifts their numbers in place.
// Operators, casts and functions hand the level and the mapping list on unchanged, mostly through
// mapEach, which skips null parts so that an absent operand needs no test in its caller; the
// numbers themselves change in SQLVTSCColumnRef. The list is read through its own cursor, which a
// reference of the right level restarts, so one list serves the whole tree but not two interleaved
// walks.
void mapEach(int level, SQLColumnIdMappingList *mappings, std::initializer_list<SQLVTSCValueExpr *> parts) {
    for (SQLVTSCValueExpr *part : parts)
        if (part) part->MapColumnIds(level, mappings);
}
}  // namespace

void SQLVTSCColumnRef::MapColumnIds(int scopeLevel, SQLColumnIdMappingList *mappings) {
    // The parameter has another name than in the other overrides because it is compared with the
    // member level here.
    if (scopeLevel != level) return;
    for (Bool more = mappings->First(); more; more = mappings->Next()) {
        const SQLColumnIdMapping &step = mappings->GetCurrent();
        if (step.low <= column && column <= step.high) {
            // Stopping at the first match keeps a later step from shifting the new number again:
            // with steps 2..4 by 10 and 10..20 by 5, column 3 becomes 13, not 18.
            column += step.offset;
            return;
        }
    }
}

void SQLVTSCBinaryOperator::MapColumnIds(int level, SQLColumnIdMappingList *mappings) {
    mapEach(level, mappings, {left, right});
}

void SQLVTSCFunction::MapColumnIds(int level, SQLColumnIdMappingList *mappings) {
    for (int i = 0; i < arguments.NrElements(); ++i) arguments[i]->MapColumnIds(level, mappings);
}

void SQLVTSCSubstr::MapColumnIds(int level, SQLColumnIdMappingList *mappings) {
    mapEach(level, mappings, {string, start, length});
}

void SQLVTSCIndexing::MapColumnIds(int level, SQLColumnIdMappingList *mappings) {
    mapEach(level, mappings, {array, index});
}

void SQLVTSCSubstrOrIndexing::MapColumnIds(int level, SQLColumnIdMappingList *mappings) {
    mapEach(level, mappings, {subject, second});
}

// The operands may hold columns as well; leaving them would keep stale numbers.
void SQLVTSCTrim::MapColumnIds(int level, SQLColumnIdMappingList *mappings) {
    mapEach(level, mappings, {character, source});
}

void SQLVTSCCast::MapColumnIds(int level, SQLColumnIdMappingList *mappings) { mapEach(level, mappings, {operand}); }

void SQLVTSCMLFunction::MapColumnIds(int level, SQLColumnIdMappingList *mappings) {
    mapEach(level, mappings, {column});
}

void SQLVTSCReinterpretCast::MapColumnIds(int level, SQLColumnIdMappingList *mappings) {
    mapEach(level, mappings, {operand});
}

SQLVTSCRowValueConstr *SQLVTSCRowValueConstr::MapColumnIds(int level, SQLColumnIdMappingList *mappings) {
    for (Bool more = elements.First(); more; more = elements.Next())
        elements.GetCurrent()->MapColumnIds(level, mappings);
    return this;
}
