// A resolved column: scope level distance (0 own query, -1 the enclosing one, ...), column
// number within that level and a copy of the column's descriptor.
#pragma once

#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/VTSC/SQLVTSCValueExpr.h"

class SQLVTSCColumnRef : public SQLVTSCValueExpr {
public:
    // Copies the descriptor.
    SQLVTSCColumnRef(int level, int column, const SQLColumnDescriptor *descriptor);
    int GetLevel() const { return level; }
    int GetColumn() const { return column; }
    const SQLColumnDescriptor &GetDescriptor() const { return descriptor; }
    Bool IsColumnRef() const override { return true; }
    void Log() const override;
    // ML_STRING columns are single values; others have their declared number of elements.
    int GetArrayDepth() const override;
    void GetPossibleTypes(SQLTypeSet *types) const override { types->Insert(descriptor.type); }
    // The column keeps its type: the same type, or REAL over INTEGER and ML_STRING over
    // STRING; anything else raises 42T12.
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;

private:
    int level;
    int column;
    SQLColumnDescriptor descriptor;
};
