// Resolved column references: a column of a scope level, and the company-number column of a
// table with the tables whose company number it carries.
#pragma once

#include "sql/Templates/Instances/List.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/VTSC/SQLVTSCValueExpr.h"

class SQLVTTable;
class SQLVTSCCompnrColumnRef;

class SQLVTSCColumnRef : public SQLVTSCValueExpr {
public:
    // Copies the descriptor.
    SQLVTSCColumnRef(int level, int column, const SQLColumnDescriptor *descriptor)
        : level(level), column(column), descriptor(*descriptor) {}
    int GetLevel() const { return level; }
    int GetColumn() const { return column; }
    const SQLColumnDescriptor *GetColumnDescriptor() const { return &descriptor; }
    virtual Bool IsCompnrColumnRef() const { return false; }
    virtual SQLVTSCCompnrColumnRef *AsCompnrColumnRef() { return nullptr; }
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;

protected:
    void logAs(const char *name) const;

private:
    int level;
    int column;
    SQLColumnDescriptor descriptor;

public:
    Bool IsColumnRef() const override { return true; }
    SQLVTSCColumnRef *AsColumnRef() override { return this; }
    // Only a reference of scope level; the first step that covers the column applies.
    void MapColumnIds(int level, SQLColumnIdMappingList *mappings) override;
    // Same level and column number.
    Bool IsSameValueExpr2(const SQLVTSCValueExpr *other) const override { return other->IsSameColumnRef(this); }
    Bool IsSameColumnRef(const SQLVTSCColumnRef *other) const override;
    // ML_STRING columns are single values; others have their declared number of elements.
    int GetArrayDepth() const override;
    void GetPossibleTypes(SQLTypeSet *types) const override { types->Insert(descriptor.type); }
    // The column keeps its type: the same type, or REAL over INTEGER and ML_STRING over
    // STRING; anything else raises 42T12.
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;
    SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context) override;
};

class SQLVTSCCompnrColumnRef : public SQLVTSCColumnRef {
public:
    // Copies the descriptor and the generator tables (not owned).
    SQLVTSCCompnrColumnRef(int level, int column, const SQLColumnDescriptor *descriptor,
                           const List<SQLVTTable *> *generators);
    const List<SQLVTTable *> &GetGenerators() const { return generators; }
    Bool IsCompnrColumnRef() const override { return true; }
    SQLVTSCCompnrColumnRef *AsCompnrColumnRef() override { return this; }
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;

private:
    List<SQLVTTable *> generators;
    SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context) override;
};
