// The name scopes of a statement: a stack of at most ten levels, the outermost query at the
// bottom; identifiers resolve from the top down.
#pragma once

#include "sql/VTNode/SQLVTScopeLevel.h"

class SQLVTSCIdentifier;

class SQLVTScope {
public:
    static constexpr int kMaxLevels = 10;
    SQLVTScope() = default;
    SQLVTScope(const SQLVTScope &) = delete;
    SQLVTScope &operator=(const SQLVTScope &) = delete;
    ~SQLVTScope();

    // Takes level; an eleventh level is deleted and raises SQLExSyntaxError 42I00.
    void Push(SQLVTScopeLevel *level);
    // The caller owns the popped level; null when empty.
    SQLVTScopeLevel *Pop();
    int NrLevels() const { return count; }

    // The column that id names, from the innermost level outward; errors carry id's line.
    Bool GetColumnInfo(const SQLVTSCIdentifier *id, SQLVTColumnInfo *info, Bool grouped);
    Bool GetTableInfo(const char *name, SQLVTTableInfo *info);
    // Asks the top level; errors carry the argument's line (0 for COUNT(*)).
    void GetAggregateInfo(RefPtr<SQLVTSCValueExpr> argument, SQLSetFuncSpec function, SQLVTColumnInfo *info);
    // level: 0 the top, -1 the level below it, and so on.
    const SQLColumnDescriptor *GetColumnDescriptor(int level, int column) const;
    void GetColumnInfoByPos(int column, SQLVTColumnInfo *info) const { top()->GetColumnInfoByPos(column, info); }
    void GetColumnNullSpec(int column, SQLVTNullSpec *nulls, RefPtr<SQLVTClearUnrefKey> *key) {
        top()->GetColumnNullSpec(column, nulls, key);
    }
    int GetNumCols() const { return top()->GetNumCols(); }
    int GetNumTables() const { return top()->GetNumTables(); }
    void GetTableInfoByPos(int table, SQLVTTableInfo *info) { top()->GetTableInfoByPos(table, info); }
    Bool TopLevelIsColumnScopeLevel() const { return top()->GetNumTables() == 0; }

private:
    SQLVTScopeLevel *top() const { return levels[count - 1]; }
    Bool lookUp(const char *qualifier, const char *name, SQLVTColumnInfo *info, Bool grouped);
    SQLVTScopeLevel *levels[kMaxLevels] = {};
    int count = 0;
};
