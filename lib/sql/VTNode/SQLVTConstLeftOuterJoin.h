// A table joined to a constant row value (a REFERS TO from constants): its rows, or one row
// of nulls when the condition matches none.
#pragma once

#include "sql/VTNode/SQLVTSingleChild.h"

class SQLVTSCSearchCond;

class SQLVTConstLeftOuterJoin : public SQLVTSingleChild {
public:
    // Takes both; the condition's column references count from the child's first column.
    SQLVTConstLeftOuterJoin(SQLVTNode *child, SQLVTSCSearchCond *condition);
    ~SQLVTConstLeftOuterJoin() override;
    const SQLVTSCSearchCond *GetCondition() const { return condition; }

    // Never asked of this node: FOR UPDATE and hints are settled on the FROM list.
    Bool IsForUpdate() const override;
    void SetIndexHintsOnTables(List<SQLVTIndexHint> *hints) override;
    // Never asked of a join: a RETRY filter goes below the select list, not into the FROM list.
    SQLVTRetryFilter *BuildRetryFilter(SQLVTreeData *treeData, SQLRetryClauseType type,
                                       SQLRetrySpecList *specs) override;
    Bool IsGroupByQuery() const override { return false; }
    void Log() const override;
    // Built already resolved; resolving it again is a design fault.
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                   SQLVTWhereUsedMgr *whereUsed) override;
    // The child, then the condition.
    void ValidateArrayUsage() override;
    void ValidateTypes() override;
    // The child's rows, or one row of nulls when the condition matches none.
    SQLRowSource *DoCreateRS(SQLStatementExecContext *context) override;

private:
    SQLVTSCSearchCond *condition;
};
