// Type, hint, sort and group items of plans.
#include "sql/NetWork/SQLPlanItems.h"

#include <cstring>
#include <string>

#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLHints.h"
#include "sql/Common/SQLString.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/NetWork/SQLTokenString.h"
#include "sql/RowSource/SQLRSGroupSpec.h"
#include "sql/VTNode/SQLSortSpec.h"

Bool SQLPlanHasType(SQLType type) {
    // The types are single bits; these have type tokens.
    constexpr int kWithToken = JSQL_INTEGER | JSQL_STRING | JSQL_REAL | JSQL_DATE | JSQL_TIMESTAMP |
                               JSQL_INTERVAL_DAYS | JSQL_INTERVAL_SECONDS | JSQL_RAW;
    // A single bit has no bit in common with its value less one: 4 & 3 is 0, but 6 & 5 is 4, so a
    // combination of types fails. Zero and negative values fail the first test; single types
    // outside the mask, such as JSQL_BLOB, fail the last.
    return type > 0 && (type & (type - 1)) == 0 && (type & kWithToken) != 0;
}

void SQLRequirePlanType(SQLType type) {
    if (!SQLPlanHasType(type))
        throw SQLExUnsupported(
            SQLString(("A value of type " + std::to_string(type) + " cannot be sent to a driver").c_str()));
}

void SQLAppendPlanType(SQLTokenString *target, SQLType type) {
    // Checked before anything is written, so a refused type leaves target as it was.
    SQLRequirePlanType(type);
    target->AppendType(type);
}

namespace {
constexpr long long kBs2Min = -32768, kBs2Max = 32767;
constexpr std::size_t kMemoryMax = 65535;

[[noreturn]] void refuse(const std::string &text) { throw SQLExUnsupported(SQLString(text.c_str())); }
}  // namespace

// A count of 32767 still passes; 32768 is refused, since the cast to short would turn it into
// -32768.
void SQLAppendPlanCount(SQLTokenString *target, long long count, const char *list) {
    if (count > kBs2Max)
        refuse(std::string("The ") + list + " has " + std::to_string(count) + " elements; a driver takes at most " +
               std::to_string(kBs2Max));
    target->AppendBs2(static_cast<short>(count));
}

// Takes a long long so that the range is tested on the full value, before the cast could change
// it.
void SQLAppendPlanBs2(SQLTokenString *target, long long value, const char *what) {
    if (value < kBs2Min || value > kBs2Max)
        refuse(std::string("The ") + what + " " + std::to_string(value) + " is outside a driver's range " +
               std::to_string(kBs2Min) + " to " + std::to_string(kBs2Max));
    target->AppendBs2(static_cast<short>(value));
}

void SQLAppendPlanMemory(SQLTokenString *target, const void *bytes, std::size_t length, const char *what) {
    // A length of 65536 would become 0 in the 16-bit length, and the bytes would be lost without
    // notice.
    if (length > kMemoryMax)
        refuse(std::string("The ") + what + " has " + std::to_string(length) + " bytes; a driver takes at most " +
               std::to_string(kMemoryMax));
    target->AppendMemory(static_cast<const char *>(bytes), static_cast<unsigned short>(length));
}

void SQLAppendPlanTable(SQLTokenString *target, const char *table, int compnr) {
    // The name goes without its closing zero, unlike the hint text in SQLAppendHintItems.
    SQLAppendPlanMemory(target, table, std::strlen(table), "table name");
    SQLAppendPlanBs2(target, compnr, "company number");
}

// Writes only the hints that are set, each led by its own token. There is no count, so the
// terminator has to be written even when no hint is set.
void SQLAppendHintItems(SQLTokenString *target, const SQLHints &hints) {
    target->AppendToken(SQLNWTRSHints);
    Bool enabled = false;
    // The result tells whether the hint was set and enabled holds its value: a hint not set sends
    // nothing, which differs from sending it as disabled.
    if (hints.GetArrayFetchingEnabled(&enabled))
        target->AppendToken(enabled ? SQLNWTHintsArrayFetchingEnabled : SQLNWTHintsArrayFetchingDisabled);
    unsigned size = 0;
    if (hints.GetArrayFetchingSize(&size)) {
        target->AppendToken(SQLNWTHintsArrayFetchingSize);
        target->AppendBs4(static_cast<int>(size));
    }
    if (hints.GetOrdered()) target->AppendToken(SQLNWTHintsOrdered);
    const char *text = nullptr;
    if (hints.GetString(&text) && text) {
        // The closing zero is sent too, so the longest text that fits has 65534 bytes. A longer
        // one is left out without an error, as the statement can run without it.
        const std::size_t n = std::strlen(text) + 1;
        // A hint text no memory item holds is not the driver's to see.
        if (n <= kMemoryMax) {
            target->AppendToken(SQLNWTHintsStringHint);
            target->AppendMemory(text, static_cast<unsigned short>(n));
        }
    }
    SQLHintsRowMode mode = SQL_HINTS_ALL_ROWS;
    if (hints.GetRowMode(&mode))
        target->AppendToken(mode == SQL_HINTS_FIRST_ROWS ? SQLNWTHintsRowModeFirstRows : SQLNWTHintsRowModeAllRows);
    if (hints.GetNoHints()) target->AppendToken(SQLNWTHintsNoHints);
    target->AppendToken(SQLNWTTerminator);
}

// The count tells where the list ends, so no terminator follows. The walk uses the list's own
// position and so disturbs a caller that is in the middle of walking the same list.
void SQLAppendSortItems(SQLTokenString *target, SQLSortSpecList *specs) {
    target->AppendToken(SQLNWTRSSort);
    SQLAppendPlanCount(target, specs->NrElements(), "sort list");
    for (Bool more = specs->First(); more; more = specs->Next()) {
        const SQLSortSpec &spec = specs->GetCurrent();
        SQLAppendPlanBs2(target, spec.GetColumn(), "sort column");
        SQLAppendPlanBs2(target, spec.GetLanguage(), "sort language");
        target->AppendToken(spec.IsDescending() ? SQLNWTDescending : SQLNWTAscending);
    }
}

namespace {
// Covers functions applied to an expression; a count of rows has no expression and gets its token
// in SQLAppendGroupItems.
SQLNWToken setFunctionToken(SQLSetFuncSpec function) {
    switch (function) {
        case SQL_SF_MIN:
            return SQLNWTMin;
        case SQL_SF_MAX:
            return SQLNWTMax;
        case SQL_SF_SUM:
            return SQLNWTSum;
        case SQL_SF_AVG:
            return SQLNWTAvg;
        case SQL_SF_COUNT:
            return SQLNWTCount;
    }
    SQL_ABORT("Unexpected set function %d", static_cast<int>(function));
}
}  // namespace

// Writes two counted lists, the columns to group by and then the select list of the grouped rows.
// A refusal part of the way leaves the items written so far in target; nothing is cut back here.
void SQLAppendGroupItems(SQLTokenString *target, List<SQLRSGroupCol> *columns, List<SQLRSGroupSpec> *specs, int level,
                         SQLRSNetFetchParams *outer) {
    target->AppendToken(SQLNWTRSGroup);
    SQLAppendPlanCount(target, columns->NrElements(), "group column list");
    for (Bool more = columns->First(); more; more = columns->Next()) {
        SQLAppendPlanBs2(target, columns->GetCurrent().column, "group column");
        SQLAppendPlanBs2(target, columns->GetCurrent().language, "group language");
    }
    SQLAppendPlanCount(target, specs->NrElements(), "grouped select list");
    for (Bool more = specs->First(); more; more = specs->Next()) {
        SQLRSGroupSpec &spec = specs->GetCurrent();
        // The entries differ in shape, so each starts with a token that tells what follows: a
        // column and its language, an expression, or nothing.
        switch (spec.kind) {
            case SQLRSGroupSpec::GroupColumn:
                target->AppendToken(SQLNWTColumnId);
                SQLAppendPlanBs2(target, spec.column, "group column");
                SQLAppendPlanBs2(target, spec.language, "group language");
                break;
            case SQLRSGroupSpec::SetFunction:
                target->AppendToken(setFunctionToken(spec.function));
                // The argument writes itself right behind the function's token; level and outer
                // are only passed on to it.
                spec.expression->createTokenString(target, level, outer);
                break;
            default:
                target->AppendToken(SQLNWTCountStar);
                break;
        }
    }
}
