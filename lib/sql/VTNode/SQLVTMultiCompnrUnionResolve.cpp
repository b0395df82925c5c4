// Name resolution of a FROM-clause table and of its per-company union.
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTTable.h"

// Resolves a FROM table by pushing a scope level that exposes it from column 0, and keeps the tree
// data and flags in the node. The per-company union resolves its child first and then remembers
// that child's table.
SQLVTNode *SQLVTTable::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *data, int flags, SQLVTWhereUsedMgr *) {
    treeData = data;
    mappingFlags = flags;
    // The argument is true when SQL_MAP_ANSI is not set.
    auto *level = new SQLVTTableScopeLevel((flags & SQL_MAP_ANSI) == 0);
    level->AddExposedTable(this, 0, SQL_NULLSPEC_NONE, RefPtr<SQLVTClearUnrefKey>());
    scope->Push(level);
    return this;
}

SQLVTNode *SQLVTMultiCompnrUnion::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                      SQLVTWhereUsedMgr *whereUsed) {
    mapChild(scope, treeData, flags, whereUsed);
    table = GetChild()->AsVTTable();
    return this;
}
