// ORDER BY: each item names a result column of the select list, by name or by number.
#include <string>

#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Parameter/SQLIntegerParameter.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTSort.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"

SQLVTNode *SQLVTSort::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                          SQLVTWhereUsedMgr *whereUsed) {
    mapChild(scope, treeData, flags, whereUsed);
    if (specs->GetRetryMode() != SQL_RETRY_NONE)
        throw SQLExUnsupported(SQLString("RETRY clauses are not prepared yet"));
    resolved.clear();
    auto append = [&](int column, Bool descending, int line) {
        SQLVTColumnInfo info;
        scope->GetColumnInfoByPos(column, &info);
        const SQLType type = info.descriptor ? info.descriptor->type : JSQL_UNDEFINED;
        if (type == JSQL_BLOB)
            throw SQLExSyntaxError(
                "42I94",
                SQLString("Unsupported use of BLOB column '") + SQLString(info.descriptor->name) + SQLString("'"),
                line);
        // A multi-language key sorts in the execution's data language.
        if (type == JSQL_ML_STRING) treeData->GetDefaultDataLanguageParameter()->SetUsageIndicator();
        resolved.push_back(ResolvedSpec{column, type == JSQL_ML_STRING, descending});
    };
    for (int i = 0; i < specs->NrElements(); ++i) {
        const SQLVTSortSpec *sortKey = specs->Get(i);
        if (const SQLVTSCIdentifier *id = sortKey->GetColumnName()) {
            SQLVTColumnInfo info;
            if (!scope->GetColumnInfo(id, &info, false))
                throw SQLExSyntaxError(
                    "42I23",
                    SQLString("ORDER BY column '") + SQLString(id->GetText()) + SQLString("' is not in SELECT clause"),
                    id->GetLineNumber());
            if (info.kind == 1)
                for (int p = 0; p < info.nrPseudoCols; ++p)
                    append(info.pseudoCols[p], sortKey->IsDescending(), GetLineNumber());
            else
                append(info.column, sortKey->IsDescending(), GetLineNumber());
            continue;
        }
        const int n = sortKey->GetColumnNumber();
        if (n < 1 || n - 1 >= scope->GetNumCols())
            throw SQLExSyntaxError("42I22",
                                   SQLString("The ORDER BY number ") + SQLString(std::to_string(n).c_str()) +
                                       SQLString(" is an invalid number. It must be between 1 and ") +
                                       SQLString(std::to_string(GetChild()->GetNumCols()).c_str()),
                                   sortKey->GetLineNumber());
        append(n - 1, sortKey->IsDescending(), sortKey->GetLineNumber());
    }
    return this;
}

void SQLVTSort::ValidateArrayUsage() {
    GetChild()->ValidateArrayUsage();
    for (const ResolvedSpec &sortKey : resolved) {
        const SQLColumnDescriptor *d = GetChild()->GetColumnDescriptor(sortKey.column);
        if (d && d->type != JSQL_ML_STRING && d->depth > 1)
            throw SQLException("42I47", 302, SQLString("Order by on array column not allowed"));
    }
}
