// Two-way joins of the semantic tree: an inner or outer join with an optional ON condition,
// and the company-number join whose right side is read once per company of the left row.
#pragma once

#include <vector>

#include "sql/VTNode/SQLVTNode.h"

class SQLVTSCSearchCond;
class SQLParameter;
class SQLLanguageParameter;

class SQLVTJoin : public SQLVTNode {
public:
    // Takes both children and the condition (null for a join without ON).
    SQLVTJoin(SQLJoinType type, SQLVTNode *left, SQLVTNode *right, SQLVTSCSearchCond *condition);
    ~SQLVTJoin() override;
    SQLJoinType GetJoinType() const { return joinType; }
    const SQLVTNode *GetLeft() const { return left; }
    const SQLVTNode *GetRight() const { return right; }
    const SQLVTSCSearchCond *GetCondition() const { return condition; }

    // Left columns first, then the right ones.
    int GetNumCols() const override { return left->GetNumCols() + right->GetNumCols(); }
    const SQLColumnDescriptor *GetColumnDescriptor(int column) const override;
    // Never asked of a join: FOR UPDATE and hints are settled on the FROM list.
    Bool IsForUpdate() const override;
    void SetIndexHintsOnTables(List<SQLVTIndexHint> *hints) override;
    // Never asked of a join: a RETRY filter goes below the select list, not into the FROM list.
    SQLVTRetryFilter *BuildRetryFilter(SQLVTreeData *treeData, SQLRetryClauseType type,
                                       SQLRetrySpecList *specs) override;
    Bool IsGroupByQuery() const override { return false; }
    void Log() const override;

    // A join is built already resolved; resolving it again is a design fault.
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                   SQLVTWhereUsedMgr *whereUsed) override;
    // Left, right, then the condition.
    void ValidateArrayUsage() override;
    void ValidateTypes() override;
    // Left, right and the condition at run time under a join of the same type.
    SQLRowSource *DoCreateRS(SQLStatementExecContext *context) override;

protected:
    void logChildren() const;
    SQLVTNode *GetLeftNode() { return left; }
    SQLVTNode *GetRightNode() { return right; }
    SQLVTSCSearchCond *GetConditionNode() { return condition; }

private:
    SQLJoinType joinType;
    SQLVTNode *left;
    SQLVTNode *right;
    SQLVTSCSearchCond *condition;
};

class SQLVTCompnrJoin : public SQLVTJoin {
public:
    // Takes children and condition; copies both lists (the parameters are not owned, they
    // belong to the tree data), in the same order: left column id i feeds parameter i.
    SQLVTCompnrJoin(SQLJoinType type, SQLVTNode *left, SQLVTNode *right, SQLVTSCSearchCond *condition,
                    const std::vector<int> &compnrColumnIds, const std::vector<SQLParameter *> &compnrParameters,
                    SQLLanguageParameter *dataLanguage);
    const std::vector<int> &GetCompnrColumnIds() const { return columnIds; }
    const std::vector<SQLParameter *> &GetCompnrParameters() const { return parameters; }
    SQLLanguageParameter *GetDataLanguageParameter() const { return dataLanguage; }
    void Log() const override;
    // The right side and the condition are built without the in-process driver's fetch: the
    // right side is read once per company of the left row.
    SQLRowSource *DoCreateRS(SQLStatementExecContext *context) override;

private:
    std::vector<int> columnIds;
    std::vector<SQLParameter *> parameters;
    SQLLanguageParameter *dataLanguage;
};
