// Name resolution of the FROM list: the multi-join turns into a tree of two-way joins over
// the per-company unions of its tables and leaves one scope level for the clauses above.
#include <memory>

#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/PTNode/SQLPTTable.h"
#include "sql/VTNode/SQLVTJoin.h"
#include "sql/VTNode/SQLVTMultiJoin.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTWhereUsedMgr.h"

SQLVTNode *SQLVTMultiJoin::createANSIJoinTree(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                              SQLVTWhereUsedMgr *whereUsed) {
    if (items.NrElements() == 0) {
        scope->Push(nullptr);
        return nullptr;
    }
    std::unique_ptr<SQLVTNode> tree;
    std::unique_ptr<SQLVTScopeLevel> level;
    int offset = 0;
    for (int i = 0; i < items.NrElements(); ++i) {
        std::unique_ptr<SQLVTNode> node(items[i]->MapColumnNamesToIds(scope, treeData, flags, whereUsed));
        std::unique_ptr<SQLVTScopeLevel> itemLevel(scope->Pop());
        if (!tree) {
            tree = std::move(node);
            level = std::move(itemLevel);
        } else {
            tree.reset(new SQLVTJoin(SQL_INNER_JOIN, tree.release(), node.release(), nullptr));
            level.reset(new SQLVTPairScopeLevel(level.release(), itemLevel.release()));
        }
        offset = items[i]->SetColumnIdOffset(offset);
    }
    scope->Push(level.release());
    return tree.release();
}

void SQLVTMultiJoin::generateWhereUsedInfo(SQLVTWhereUsedMgr *whereUsed) {
    for (IterStartAll(); !IterAtEnd(); IterToNext()) {
        SQLPTTable *table = IterGetTable();
        if (table->IsTableName()) whereUsed->RegisterTable(table->GetBaseName());
    }
}

SQLVTNode *SQLVTMultiJoin::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                               SQLVTWhereUsedMgr *whereUsed) {
    if (HasRefersTo()) throw SQLExUnsupported(SQLString("REFERS TO joins are not prepared yet"));
    std::unique_ptr<SQLVTNode> tree(createANSIJoinTree(scope, treeData, flags, whereUsed));
    if (whereUsed) generateWhereUsedInfo(whereUsed);
    SQLVTNode *result = tree.release();
    delete this;
    return result;
}
