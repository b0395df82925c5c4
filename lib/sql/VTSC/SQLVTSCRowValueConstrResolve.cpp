// Name resolution of row value constructors: a braced list takes single values only, and
// an implicit row of a combined column becomes the row of the member columns, so that the
// combined column is compared member by member.
#include <cstring>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/VTSC/SQLVTSCPseudoColumnRef.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"

SQLVTSCValueExpr *SQLVTSCRowValueConstr::resolveCurrent(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                        SQLVTWhereUsedMgr *whereUsed) {
    SQLVTSCValueExpr *resolved = elements.GetCurrent()->MapColumnNamesToIds(scope, treeData, flags, whereUsed, false);
    elements.SetCurrent(resolved);
    return resolved;
}

void SQLVTSCRowValueConstr::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                SQLVTWhereUsedMgr *whereUsed) {
    for (Bool more = elements.First(); more; more = elements.Next()) {
        SQLVTSCValueExpr *resolved = resolveCurrent(scope, treeData, flags, whereUsed);
        if (!resolved->IsPseudoColumnRef()) continue;
        auto *combined = static_cast<SQLVTSCPseudoColumnRef *>(resolved);
        throw SQLExSyntaxError(
            "42I11", SQLString("Combined column '") + SQLString(combined->GetName()) + SQLString("' used in combined"),
            combined->GetLineNumber());
    }
}

void SQLVTSCImplicitRowValueConstr::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                        SQLVTWhereUsedMgr *whereUsed) {
    if (!First()) return;
    SQLVTSCValueExpr *resolved = resolveCurrent(scope, treeData, flags, whereUsed);
    if (!resolved->IsPseudoColumnRef()) return;
    auto *combined = static_cast<SQLVTSCPseudoColumnRef *>(resolved);
    DeleteCurrent();
    while (SQLVTSCValueExpr *member = combined->TakeFirst()) Append(member);
    pseudoColumnName = new char[std::strlen(combined->GetName()) + 1];
    std::strcpy(pseudoColumnName, combined->GetName());
    delete combined;
}
