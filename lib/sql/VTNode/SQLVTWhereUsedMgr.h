// Reports every table and column a statement uses to the where-used callback that the
// procedural interface installed.
#pragma once

class SQLVTWhereUsedMgr {
public:
    enum Kind : int { Table = 2, Column = 3 };
    // The callback must not keep the name beyond the call.
    using Callback = void (*)(const char *name, int kind);

    explicit SQLVTWhereUsedMgr(Callback callback) : callback(callback) {}
    // Reports the table name with kind 2.
    void RegisterTable(const char *table);
    // Reports "table.column" with kind 3.
    void RegisterColumn(const char *table, const char *column);
    // Reports a column the table's schema knows as a column; otherwise the name as given
    // and, for a combined column, each of its member columns in order. An unknown table
    // reports the name as given.
    void LookUpAndRegisterColumn(const char *table, const char *column);

private:
    Callback callback;
};
