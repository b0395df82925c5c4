// Name resolution of a subquery inside a value or condition of an enclosing query.
#pragma once

class SQLVTNode;
class SQLVTScope;
class SQLVTreeData;
class SQLVTWhereUsedMgr;

// Resolves query below the enclosing query's scope levels, so its names may refer outward,
// and drops the level it leaves. Raises SQLExSyntaxError 42I90 when flags mark the argument
// of a set function (line of the query). Returns the node that takes query's place; on
// failure the caller still owns query.
SQLVTNode *SQLVTSCResolveSubquery(SQLVTNode *query, SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                  SQLVTWhereUsedMgr *whereUsed);
