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
    return type > 0 && (type & (type - 1)) == 0 && (type & kWithToken) != 0;
}

void SQLRequirePlanType(SQLType type) {
    if (!SQLPlanHasType(type))
        throw SQLExUnsupported(
            SQLString(("A value of type " + std::to_string(type) + " cannot be sent to a driver").c_str()));
}

void SQLAppendPlanType(SQLTokenString *target, SQLType type) {
    SQLRequirePlanType(type);
    target->AppendType(type);
}

void SQLAppendHintItems(SQLTokenString *target, const SQLHints &hints) {
    target->AppendToken(SQLNWTRSHints);
    Bool enabled = false;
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
        const std::size_t n = std::strlen(text) + 1;
        // A hint text no memory item holds is not the driver's to see.
        if (n <= 65535) {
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

void SQLAppendSortItems(SQLTokenString *target, SQLSortSpecList *specs) {
    target->AppendToken(SQLNWTRSSort);
    target->AppendBs2(static_cast<short>(specs->NrElements()));
    for (Bool more = specs->First(); more; more = specs->Next()) {
        const SQLSortSpec &spec = specs->GetCurrent();
        target->AppendBs2(static_cast<short>(spec.GetColumn()));
        target->AppendBs2(static_cast<short>(spec.GetLanguage()));
        target->AppendToken(spec.IsDescending() ? SQLNWTDescending : SQLNWTAscending);
    }
}

namespace {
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

void SQLAppendGroupItems(SQLTokenString *target, List<SQLRSGroupCol> *columns, List<SQLRSGroupSpec> *specs, int level,
                         SQLRSNetFetchParams *outer) {
    target->AppendToken(SQLNWTRSGroup);
    target->AppendBs2(static_cast<short>(columns->NrElements()));
    for (Bool more = columns->First(); more; more = columns->Next()) {
        target->AppendBs2(static_cast<short>(columns->GetCurrent().column));
        target->AppendBs2(static_cast<short>(columns->GetCurrent().language));
    }
    target->AppendBs2(static_cast<short>(specs->NrElements()));
    for (Bool more = specs->First(); more; more = specs->Next()) {
        SQLRSGroupSpec &spec = specs->GetCurrent();
        switch (spec.kind) {
            case SQLRSGroupSpec::GroupColumn:
                target->AppendToken(SQLNWTColumnId);
                target->AppendBs2(static_cast<short>(spec.column));
                target->AppendBs2(static_cast<short>(spec.language));
                break;
            case SQLRSGroupSpec::SetFunction:
                target->AppendToken(setFunctionToken(spec.function));
                spec.expression->createTokenString(target, level, outer);
                break;
            default:
                target->AppendToken(SQLNWTCountStar);
                break;
        }
    }
}
