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
