// The select-list projection above a query body.
#pragma once

#include <vector>

#include "sql/VTNode/SQLVTProjectItems.h"
#include "sql/VTNode/SQLVTScopeLevel.h"
#include "sql/VTNode/SQLVTSingleChild.h"

class SQLVTSelectList;
class SQLVTSCIdentifier;
class SQLVTSCValueExpr;

class SQLVTProject : public SQLVTSingleChild {
public:
    // Takes child and list.
    SQLVTProject(SQLVTNode *child, SQLVTSelectList *list, Bool distinct);
    ~SQLVTProject() override;
    const SQLVTSelectList *GetSelectList() const { return list; }
    // One column per item until "*" items are expanded by name resolution.
    int GetNumCols() const override;
    // The result descriptors once names are resolved; null before.
    const SQLColumnDescriptor *GetColumnDescriptor(int column) const override;
    Bool IsGroupByQuery() const override { return GetChild()->IsGroupByQuery(); }
    void Log() const override;

private:
    SQLVTSelectList *list;
    Bool distinct;

public:
    // Resolves the child, then turns every select item into result columns with their
    // descriptors; the select list is consumed.
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                   SQLVTWhereUsedMgr *whereUsed) override;
    void ValidateArrayUsage() override;
    void ValidateTypes() override;
    const SQLVTProjectItems &GetProjectItems() const { return projected; }
    // Appends a result column; takes the item's expression, copies descriptor. Returns the
    // new number of items.
    int AddProjectItem(const SQLVTProjectItem &item, const SQLColumnDescriptor &descriptor) {
        return projected.Add(item, descriptor);
    }
    // Puts a RETRY filter between this node and its child (42I75 for a key that is not a
    // plain column) and returns it.
    SQLVTRetryFilter *BuildRetryFilter(SQLVTreeData *treeData, SQLRetryClauseType type,
                                       SQLRetrySpecList *specs) override;

protected:
    // The child's rows projected on the result columns' run-time expressions.
    SQLRowSource *DoCreateRS(SQLStatementExecContext *context) override;

private:
    void addColumnItem(SQLVTScope *scope, SQLVTreeData *treeData, int flags, SQLVTWhereUsedMgr *whereUsed,
                       SQLVTSCIdentifier *identifier, const char *alias, Bool outermost, const char *target);
    // Every column of a base table, the company number last; records the table as selected
    // whole at the outermost level.
    void addTableColumns(SQLVTScope *scope, SQLVTreeData *treeData, int flags, SQLVTWhereUsedMgr *whereUsed,
                         const SQLVTTableInfo &info, Bool outermost, int line);
    // A table locked FOR UPDATE delivers all its columns, after the select items.
    void completeForUpdateTables(SQLVTScope *scope, SQLVTreeData *treeData, int flags, SQLVTWhereUsedMgr *whereUsed);
    // Every result column of a derived table, for a star.
    void addDerivedTableColumns(SQLVTScope *scope, SQLVTreeData *treeData, int flags, SQLVTWhereUsedMgr *whereUsed,
                                const SQLVTTableInfo &derived, Bool outermost);
    void addExpressionItem(SQLVTScope *scope, SQLVTreeData *treeData, int flags, SQLVTWhereUsedMgr *whereUsed,
                           SQLVTSCValueExpr *expr, const char *alias);
    // Exposes the last item as a computed column: no table, no column of the child.
    void exposeExpressionColumn();
    // Pops the child's level and pushes the level of the result columns, through which the
    // nodes above (ORDER BY) find them.
    void exposeResultColumns(SQLVTScope *scope);
    void storeClearUnrefKey(SQLVTNullSpec nulls, const RefPtr<SQLVTClearUnrefKey> &key);
    // Points the clear/unref keys at result columns, adding a hidden column for each key
    // column that is not selected.
    void mapClearUnrefKeyIds(const SQLVTScopeLevel &inner, const std::vector<int> &innerToOuter);
    SQLVTProjectItems projected;
    std::vector<SQLVTExposedColumn> exposed;
    std::vector<RefPtr<SQLVTClearUnrefKey>> keys;  // by key id, while names are resolved
};
