// Name resolution of the FROM list: the multi-join turns into a tree of two-way joins over
// the per-company unions of its tables and leaves one scope level for the clauses above.
#include <memory>

#include <cstring>

#include "sql/PTNode/SQLPTTable.h"
#include "sql/VTNode/SQLVTJoin.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTMultiJoin.h"
#include "sql/VTNode/SQLVTRefersJoinTree.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTWhereUsedMgr.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql/VTSC/pSQLVTSCIdentifierDelArray.h"

SQLPTTable *SQLVTMultiJoin::getPTTable(int i) { return items[i]->AsTable(); }

// Builds a left-deep tree: items A, B and C become ((A, B), C). The scope levels are paired the
// same way, so one level is left on the scope however many items there are.
SQLVTNode *SQLVTMultiJoin::createANSIJoinTree(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                              SQLVTWhereUsedMgr *whereUsed) {
    if (items.NrElements() == 0) {
        // An empty FROM list still pushes a level, a null one, so that the Pop of the projection
        // above finds its counterpart.
        scope->Push(nullptr);
        return nullptr;
    }
    std::unique_ptr<SQLVTNode> tree;
    std::unique_ptr<SQLVTScopeLevel> level;
    int offset = 0;
    for (int i = 0; i < items.NrElements(); ++i) {
        std::unique_ptr<SQLVTNode> node(items[i]->MapColumnNamesToIds(scope, treeData, flags, whereUsed));
        // The item's level is taken off before the next item is resolved, so FROM items do not see
        // each other's columns.
        std::unique_ptr<SQLVTScopeLevel> itemLevel(scope->Pop());
        if (!tree) {
            tree = std::move(node);
            level = std::move(itemLevel);
        } else {
            tree.reset(new SQLVTJoin(SQL_INNER_JOIN, tree.release(), node.release(), nullptr));
            level.reset(new SQLVTPairScopeLevel(level.release(), itemLevel.release()));
        }
        // With items of 3 and 5 columns the offsets are 0 and 3, and the returned 8 would start a
        // third item.
        offset = items[i]->SetColumnIdOffset(offset);
    }
    scope->Push(level.release());
    return tree.release();
}

// The loops over tables share the iterator state kept in the multi-join, so one must end before
// the next starts; they cannot be nested.
void SQLVTMultiJoin::generateWhereUsedInfo(SQLVTWhereUsedMgr *whereUsed) {
    for (IterStartAll(); !IterAtEnd(); IterToNext()) {
        SQLPTTable *table = IterGetTable();
        if (table->IsTableName()) whereUsed->RegisterTable(table->GetBaseName());
    }
    for (int i = 0; references && i < references->NrElements(); ++i) {
        SQLVTSCRefers *refers = (*references)[i];
        const SQLVTSCIdentifier *foreignKey = refers->GetForeignKey();
        if (foreignKey && foreignKey->GetQualifier()) {
            whereUsed->RegisterTable(foreignKey->GetQualifier());
            whereUsed->LookUpAndRegisterColumn(foreignKey->GetQualifier(), foreignKey->GetName());
        }
        const SQLVTSCIdentifier *to = refers->GetReferencedColumn();
        if (to->GetQualifier()) {
            // The qualifier is matched against correlation names, but the column is registered
            // under the base name: for table T listed as A, A.c is recorded as column c of T. The
            // first match ends the search.
            for (IterStartExposed(); !IterAtEnd(); IterToNext()) {
                SQLPTTable *table = IterGetTable();
                if (table->IsTableName() && std::strcmp(table->GetCorrelationName(), to->GetQualifier()) == 0) {
                    whereUsed->LookUpAndRegisterColumn(table->GetBaseName(), to->GetName());
                    break;
                }
            }
        }
        const pSQLVTSCIdentifierDelArray *path = refers->GetPath();
        for (int j = 0; path && j < path->NrElements(); ++j)
            whereUsed->LookUpAndRegisterColumn(path->Get(j)->GetQualifier(), path->Get(j)->GetName());
    }
}

SQLVTNode *SQLVTMultiJoin::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                               SQLVTWhereUsedMgr *whereUsed) {
    std::unique_ptr<SQLVTNode> tree;
    if (HasRefersTo())
        tree.reset(SQLVTRefersJoinTree(this, scope, treeData, (flags & SQL_MAP_CLEAR_UNREF) != 0, whereUsed).Build());
    else
        tree.reset(createANSIJoinTree(scope, treeData, flags, whereUsed));
    // This reads the FROM items and predicates, so it has to run before the multi-join is deleted.
    // If it throws, the unique_ptr frees the tree.
    if (whereUsed) generateWhereUsedInfo(whereUsed);
    SQLVTNode *result = tree.release();
    // No member may be touched from here on; the caller goes on with the returned tree in place of
    // this node.
    delete this;
    return result;
}
