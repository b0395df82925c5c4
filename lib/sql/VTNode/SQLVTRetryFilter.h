// The RETRY filter: sits below the select list and, in execution trees of the retry form,
// keeps only the rows that follow the last delivered row in ORDER BY order.
#pragma once

#include "sql/VTNode/SQLVTSingleChild.h"

class SQLVTSCSearchCond;

class SQLVTRetryFilter : public SQLVTSingleChild {
public:
    // Takes child; no condition, not active.
    explicit SQLVTRetryFilter(SQLVTNode *child) : SQLVTSingleChild(child) {}
    ~SQLVTRetryFilter() override;
    // Takes condition (built from resolved column numbers of the child).
    void SetFilter(SQLVTSCSearchCond *condition);
    const SQLVTSCSearchCond *GetFilter() const { return condition; }
    // Set for every execution tree: true for the retry form, false for ordinary execution.
    void SetActive(Bool on) { active = on; }
    Bool IsActive() const { return active; }
    void Log() const override;

    // Inserted after name resolution: nothing is left to resolve.
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *, SQLVTreeData *, int, SQLVTWhereUsedMgr *) override { return this; }
    // The child's, then the condition's.
    void ValidateArrayUsage() override;
    // Only the select list builds a RETRY filter.
    SQLVTRetryFilter *BuildRetryFilter(SQLVTreeData *treeData, SQLRetryClauseType type,
                                       SQLRetrySpecList *specs) override;
    void ValidateTypes() override;

protected:
    // Active: the child's rows under the retry condition; inactive: the child's rows.
    SQLRowSource *DoCreateRS(SQLStatementExecContext *context) override;

private:
    SQLVTSCSearchCond *condition = nullptr;
    Bool active = false;
};
