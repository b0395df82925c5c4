// Name resolution of a FROM-clause table: a named table under its per-company union, a
// derived table under its alias.
#include <memory>

#include "sql/PTNode/SQLPTTable.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTTable.h"

SQLVTNode *SQLPTTable::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                           SQLVTWhereUsedMgr *whereUsed) {
    if (namesTable) {
        std::unique_ptr<SQLVTMultiCompnrUnion> wrapped(new SQLVTMultiCompnrUnion(node->AsVTTable()));
        ownsNode = false;
        SQLVTNode *resolved = wrapped->MapColumnNamesToIds(scope, treeData, flags, whereUsed);
        wrapped.release();
        return resolved;
    }
    node = node->MapColumnNamesToIds(scope, treeData, flags & SQL_MAP_DERIVED_TABLE_MASK, whereUsed);
    ownsNode = false;
    scope->Push(new SQLVTDerivedTableScopeLevel(scope->Pop(), alias));
    return node;
}
