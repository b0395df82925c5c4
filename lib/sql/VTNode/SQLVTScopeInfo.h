// What a name lookup through the scopes answers: a column (or pseudo column) or a table,
// with its position, its null handling under outer joins and its clear/unref key.
#pragma once

#include "sql/Templates/Instances/List.h"
#include "sql/Templates/Instances/RefPtr.h"
#include "sql/include/SQLBasicTypes.h"

class SQLColumnDescriptor;
class SQLVTTable;
class SQLVTScopeLevel;
class SQLVTSCRowValueConstr;

// How an outer join or a clear/unref clause treats a table's columns.
enum SQLVTNullSpec : int { SQL_NULLSPEC_NONE = 0, SQL_NULLSPEC_1 = 1, SQL_NULLSPEC_2 = 2, SQL_NULLSPEC_3 = 3 };

// The key a ClearUnref reference shares between its table, the scopes and the node.
class SQLVTClearUnrefKey {
public:
    // Takes row (may be null).
    SQLVTClearUnrefKey(int id, SQLVTSCRowValueConstr *row) : id(id), row(row) {}
    SQLVTClearUnrefKey(const SQLVTClearUnrefKey &) = delete;
    SQLVTClearUnrefKey &operator=(const SQLVTClearUnrefKey &) = delete;
    ~SQLVTClearUnrefKey();
    int GetId() const { return id; }
    // The referencing columns (may be null); the key keeps them.
    SQLVTSCRowValueConstr *GetRow() const { return row; }

private:
    int id;
    SQLVTSCRowValueConstr *row;
};

struct SQLVTColumnInfo {
    SQLVTColumnInfo() = default;
    SQLVTColumnInfo(const SQLVTColumnInfo &) = delete;
    SQLVTColumnInfo &operator=(const SQLVTColumnInfo &) = delete;

    int kind = 0;  // 0 a column, 1 a pseudo column
    int column = 0;
    int nrPseudoCols = 0;
    const int *pseudoCols = nullptr;  // belongs to the level that answered
    const char *correlationName = nullptr;
    const char *pseudoColName = nullptr;
    const SQLColumnDescriptor *descriptor = nullptr;
    List<SQLVTTable *> generators;
    const SQLVTTable *baseTable = nullptr;
    const char *baseColumnName = nullptr;
    Bool fromTable = false;
    int levelDistance = 0;
    SQLVTNullSpec nullSpec = SQL_NULLSPEC_NONE;
    RefPtr<SQLVTClearUnrefKey> key;

    const char *GetBaseTableName() const;
    void AddCompnrSetGenerators(const List<SQLVTTable *> *tables);
    // Forgets an earlier answer.
    void Clear();
};

struct SQLVTTableInfo {
    SQLVTTable *table = nullptr;              // null for a derived table
    SQLVTScopeLevel *derivedLevel = nullptr;  // null for a FROM-clause table
    int offset = 0;
    int levelDistance = 0;
    Bool grouped = false;
    SQLVTNullSpec nullSpec = SQL_NULLSPEC_NONE;
    RefPtr<SQLVTClearUnrefKey> key;
    const char *correlationName = nullptr;  // a derived table's alias
    Bool IsForUpdate() const;
};

// Copies every table of from to the end of to.
void SQLVTCopyTableList(const List<SQLVTTable *> *from, List<SQLVTTable *> *to);
