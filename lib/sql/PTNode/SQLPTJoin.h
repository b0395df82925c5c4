// An explicit JOIN of two FROM elements with its ON condition.
#pragma once

#include "sql/PTNode/SQLPTTableReference.h"

class SQLVTSCSearchCond;

class SQLPTJoin : public SQLPTTableReference {
public:
    // Takes both elements and the condition (may be null).
    SQLPTJoin(SQLJoinType type, SQLPTTableReference *left, SQLPTTableReference *right, SQLVTSCSearchCond *on);
    ~SQLPTJoin() override;
    SQLJoinType GetJoinType() const { return joinType; }

    void IterStart(Bool skipHidden) override;
    Bool IterAtEnd() const override { return current == nullptr; }
    void IterToNext() override;
    SQLPTTable *IterGetTable() override { return current->IterGetTable(); }
    SQLPTTable *GetFirstDuplicateTable() const override { return firstDuplicate; }
    int SetColumnIdOffset(int offset) override { return right->SetColumnIdOffset(left->SetColumnIdOffset(offset)); }
    int GetColumnIdOffset() const override { return left->GetColumnIdOffset(); }
    void Log() const override;
    // Resolves both sides and the ON condition under a pair level; the result is an
    // SQLVTJoin, or an SQLVTCompnrJoin when the condition joins company numbers.
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                   SQLVTWhereUsedMgr *whereUsed) override;

private:
    void startChild(SQLPTTableReference *child);
    SQLJoinType joinType;
    SQLPTTableReference *left;
    SQLPTTableReference *right;
    SQLVTSCSearchCond *on;
    SQLPTTable *firstDuplicate;
    Bool skipHidden = false;
    SQLPTTableReference *current = nullptr;
};
