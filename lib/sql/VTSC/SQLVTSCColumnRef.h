// A resolved column: scope level distance (0 own query, -1 the enclosing one, ...), column
// number within that level and a copy of the column's descriptor.
#pragma once

#include "sql/Templates/Instances/List.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/VTSC/SQLVTSCValueExpr.h"

class SQLVTTable;
class SQLVTSCCompnrColumnRef;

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
    virtual Bool IsCompnrColumnRef() const { return false; }
    virtual SQLVTSCCompnrColumnRef *AsCompnrColumnRef() { return nullptr; }

private:
    int level;
    int column;
    SQLColumnDescriptor descriptor;
};

// The company-number column of the tables in generators (not owned), whose company-number
// sets a condition on it restricts.
class SQLVTSCCompnrColumnRef : public SQLVTSCColumnRef {
public:
    // Copies the descriptor and the list.
    SQLVTSCCompnrColumnRef(int level, int column, const SQLColumnDescriptor *descriptor,
                           const List<SQLVTTable *> *generators);
    const List<SQLVTTable *> &GetGenerators() const { return generators; }
    Bool IsCompnrColumnRef() const override { return true; }
    SQLVTSCCompnrColumnRef *AsCompnrColumnRef() override { return this; }
    void Log() const override;

private:
    List<SQLVTTable *> generators;
};
