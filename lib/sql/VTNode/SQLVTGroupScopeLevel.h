// The scope level of a grouped query: the FROM clause's columns seen through a group node,
// where only grouping columns and aggregates may be used.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql/VTNode/SQLVTScopeLevel.h"

class SQLVTGroup;

class SQLVTGroupScopeLevel : public SQLVTScopeLevel {
public:
    // Takes inner (the FROM clause's level); group stays the tree's.
    SQLVTGroupScopeLevel(SQLVTGroup *group, SQLVTScopeLevel *inner);

    // A column inside an aggregate's argument, in the FROM clause's numbering: 42I20 for a
    // combined column, 42I19 for a column referenced before; the group becomes definitive.
    Bool GetGroupedTableColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) override;
    // Registers the aggregate with the group and answers its output position (42I19 as above).
    void GetAggregateInfo(RefPtr<SQLVTSCValueExpr> argument, SQLSetFuncSpec function, SQLVTColumnInfo *info) override;
    const SQLColumnDescriptor *GetColumnDescriptor(int column) const override;
    // A grouping column as a group output; 42I19 for any other column of a definitive group.
    Bool GetColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) override;
    void GetColumnInfoByPos(int column, SQLVTColumnInfo *info) const override;
    void GetColumnNullSpec(int column, SQLVTNullSpec *nulls, RefPtr<SQLVTClearUnrefKey> *key) override;
    int GetNumCols() const override { return numCols; }
    int GetNumTables() const override { return inner->GetNumTables(); }
    Bool GetPseudoColumnInfo(const char *qualifier, const char *name, SQLVTColumnInfo *info) override;
    // The FROM clause's tables, marked grouped.
    Bool GetTableInfo(const char *name, SQLVTTableInfo *info) override;
    void GetTableInfoByPos(int table, SQLVTTableInfo *info) override;

private:
    // The group is only read once definitive: one that never becomes so is deleted while
    // this level may still be held by the select list's level.
    void makeDefinitive();
    void failOnEarlierReference() const;
    // Turns the inner answer into group outputs, or remembers the reference.
    Bool answer(const char *qualifier, const char *name, SQLVTColumnInfo *info);
    int outputOf(int innerColumn, const char *qualifier, const char *name);

    std::unique_ptr<SQLVTScopeLevel> inner;
    SQLVTGroup *group;
    Bool definitive;
    std::vector<int> innerToGroup;
    int numCols;
    std::string earlierReference;
    Bool hasEarlierReference = false;
    std::vector<int> scratch;
};
