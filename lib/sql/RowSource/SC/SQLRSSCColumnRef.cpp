// Column references: preparation against the scope, nullified columns, replacement by
// parameters and the descriptor lookup.
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/RowSource/SC/SQLRSSCParameterRef.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/RowSource/SQLRowSource.h"
#include "sql/Visitors/SQLRSLookupColDescsVisitor.h"

// Resolves a column number at a scope level to the value store the row source already keeps, so
// reading the column needs no evaluation of its own. Prepare fetches that store's address once.
// The tree walks add the level they are asked for to the reference's own: a sum of zero means the
// column belongs to the asked scope, a negative sum an outer one.
SQLRSSCColumnRef::SQLRSSCColumnRef(int level, int columnId, const SQLColumnDescriptor *descriptor)
    : columnId(columnId), level(level), descriptor(*descriptor) {}

void SQLRSSCColumnRef::AcceptVisit(SQLVisitor &visitor) { visitor.VisitSQLRSSCColumnRef(this); }

void SQLRSSCColumnRef::GetColumnRefs(int askedLevel, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) {
    // A reference of level -1 asked at level 1 sums to 0 and counts as current; asked at level 0
    // it sums to -1 and counts as outer.
    const int relative = askedLevel + level;
    if ((type == CURRENT_LEVEL && relative == 0) || (type == OUTER_LEVEL && relative < 0)) list->Append(this);
}

SQLTruthValue SQLRSSCColumnRef::NullValueOnNullifiedCols(int askedLevel, IntervalList *columns) {
    if (askedLevel + level != 0) return TV_UNKNOWN;
    if (descriptor.depth != 1) return TV_FALSE;
    // A null list, or one without this column, leaves the answer unknown rather than FALSE.
    if (columns)
        for (Bool more = columns->First(); more; more = columns->Next())
            if (columns->GetCurrent().Contains(columnId)) return TV_TRUE;
    return TV_UNKNOWN;
}

const SQLValueStore *SQLRSSCColumnRef::Prepare(SQLRSPrepareContext *context) {
    store = context->Scope()->GetValueStoreAddr(level, columnId);
    return store;
}

SQLRSSCValueExpr *SQLRSSCColumnRef::CRefs2ParameterRefs(int askedLevel, intList *columns,
                                                        pSQLParameterList *parameters) {
    if (askedLevel + level != 0 || columns->NrElements() == 0 || parameters->NrElements() == 0) return this;
    // Pairs by position and stops at the shorter list: with columns 4, 7 and two parameters,
    // column 7 takes the second.
    for (Bool c = columns->First(), p = parameters->First(); c && p; c = columns->Next(), p = parameters->Next()) {
        if (columns->GetCurrent() == columnId) {
            SQLRSSCValueExpr *replacement = new SQLRSSCParameterRef(parameters->GetCurrent());
            // The node frees itself, so the caller must overwrite its own pointer with the
            // returned one.
            delete this;
            return replacement;
        }
    }
    return this;
}

void SQLRSSCColumnRef::AcceptLookupColDescsVisit(SQLRSLookupColDescsVisitor *visitor) {
    SQLRowSource *source = visitor->Scope().GetRowSource(level);
    if (source == nullptr) return;
    if (const SQLColumnDescriptor *found = source->GetColumnDescriptor(columnId)) descriptor = *found;
}

void SQLRSSCColumnRef::logAs(const char *name) const {
    SQLLogger &log = *SQLLogger::Instance();
    log << name << level << "," << columnId;
    if (log.LogFlagIsSet(SQLLogger::Tree::RsCD)) {
        log << ",";
        descriptor.Log();
    }
    log << ")";
}
