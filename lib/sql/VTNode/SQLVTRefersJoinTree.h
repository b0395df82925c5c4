// The join tree of a FROM list with REFERS TO predicates: the tables ordered referencing
// before referenced, each reference a left outer join on the referenced key, PATH tables
// hidden in between, constant references as constant outer joins, Skip references as a
// filter.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql/VTSC/SQLVTSCRefers.h"

class Graph;
class SQLPTReference;
class SQLPTTable;
class SQLVTMultiJoin;
class SQLVTNode;
class SQLVTScope;
class SQLVTScopeLevel;
class SQLVTreeData;
class SQLVTTable;
class SQLVTWhereUsedMgr;
class SQLVTSCRowValueConstr;

class SQLVTRefersJoinTree {
public:
    // clearUnreferenced: under a clear/unref node, where the reference modes keep their
    // meaning; elsewhere every mode but Skip clears.
    SQLVTRefersJoinTree(SQLVTMultiJoin *from, SQLVTScope *scope, SQLVTreeData *treeData, Bool clearUnreferenced,
                        SQLVTWhereUsedMgr *whereUsed);
    ~SQLVTRefersJoinTree();
    // The tree (owned by the caller), with the level of the exposed tables pushed; the
    // multi-join's tables move into it. Raises SQLExSyntaxError; on failure the tables
    // stay with the multi-join.
    SQLVTNode *Build();

    struct ColumnIdMapping {
        int first, last, delta;
    };

private:
    void createReferences();
    void createReferences(SQLVTSCRefers *predicate);
    void hop(int from, int to, SQLUnrefMode mode, SQLUnrefMode predicateMode, SQLVTSCRowValueConstr *referencing,
             SQLVTSCRowValueConstr *key);
    void orderReferences(Graph *graph);
    int findTableForRowValueConstr(SQLVTSCRowValueConstr *row);
    void findForeignKeyName(int from, SQLVTSCRowValueConstr *row, const SQLVTSCIdentifier *foreignKey,
                            std::string *table, std::string *column);
    int findExposedTableByName(const char *name);
    int findExposedTableByColumnId(int id);
    SQLVTScopeLevel *createScope(Bool exposedOnly);

    SQLVTMultiJoin *multiJoin;
    SQLVTScope *scope;
    SQLVTreeData *treeData;
    Bool clearUnreferenced;
    SQLVTWhereUsedMgr *whereUsed;
    std::vector<std::unique_ptr<SQLPTReference>> references;
    std::unique_ptr<SQLVTSCSearchCond> skip;
    std::vector<SQLVTSCRowValueConstr *> skipRows;  // inside skip
    int keyCounter = 0;
};

// "A row of a table at offset": one column reference for a column, the member columns for a
// pseudo column such as "_index1"; null when the table has neither.
SQLVTSCRowValueConstr *SQLVTCreateRowValueConstr(const SQLVTTable *table, int offset, const char *name);
// Moves every level-0 column reference of row by the first mapping whose range holds it.
void SQLVTMapColumnIds(SQLVTSCRowValueConstr *row, const std::vector<SQLVTRefersJoinTree::ColumnIdMapping> &mappings);
