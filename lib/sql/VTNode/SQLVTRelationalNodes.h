// The relational nodes the grammar builds above a FROM list: filter, group, union, PREPARE,
// the clear/unref wrapper and the per-company union of a table.
#pragma once

#include "sql/VTNode/SQLVTSingleChild.h"

class SQLVTSCSearchCond;
class SQLVTTable;
class pSQLVTSCIdentifierDelArray;

class SQLVTFilter : public SQLVTSingleChild {
public:
    // Takes both.
    SQLVTFilter(SQLVTNode *child, SQLVTSCSearchCond *condition);
    ~SQLVTFilter() override;
    void Log() const override;

private:
    SQLVTSCSearchCond *condition;

public:
    // The child, then the condition (multi-language columns reduced, no BLOB columns).
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                   SQLVTWhereUsedMgr *whereUsed) override;
    void ValidateArrayUsage() override;
    void ValidateTypes() override;
};

class SQLVTGroup : public SQLVTSingleChild {
public:
    // Takes child and the grouping identifiers (may be null).
    SQLVTGroup(SQLVTNode *child, pSQLVTSCIdentifierDelArray *groupColumns, Bool definitive);
    ~SQLVTGroup() override;
    Bool IsDefinitive() const { return definitive; }
    void Log() const override;

private:
    pSQLVTSCIdentifierDelArray *groupColumns;
    Bool definitive;
};

class SQLVTUnion : public SQLVTNode {
public:
    // Takes both sides; the line is the left side's.
    SQLVTUnion(SQLVTNode *left, SQLVTNode *right, Bool all);
    ~SQLVTUnion() override;
    int GetNumCols() const override { return left->GetNumCols(); }
    const SQLColumnDescriptor *GetColumnDescriptor(int column) const override {
        return left->GetColumnDescriptor(column);
    }
    Bool IsForUpdate() const override { return false; }
    // Any hint raises 42I76; an empty list does nothing.
    void SetIndexHintsOnTables(List<SQLVTIndexHint> *hints) override;
    void Log() const override;

private:
    SQLVTNode *left;
    SQLVTNode *right;
    Bool all;
};

class SQLVTPrepare : public SQLVTSingleChild {
public:
    explicit SQLVTPrepare(SQLVTNode *child) : SQLVTSingleChild(child) {}
    void Log() const override;

public:
    // A prepared row set changes nothing in resolution: the child is the statement's query.
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                   SQLVTWhereUsedMgr *whereUsed) override {
        mapChild(scope, treeData, flags, whereUsed);
        return this;
    }
    void ValidateArrayUsage() override { GetChild()->ValidateArrayUsage(); }
    void ValidateTypes() override { GetChild()->ValidateTypes(); }
    void DoValidate() override { GetChild()->DoValidate(); }
};

class SQLVTClearUnref : public SQLVTSingleChild {
public:
    explicit SQLVTClearUnref(SQLVTNode *child) : SQLVTSingleChild(child) {}
    void Log() const override;
};

// A table over several companies: one fetch per company, joined by UNION ALL.
class SQLVTMultiCompnrUnion : public SQLVTSingleChild {
public:
    explicit SQLVTMultiCompnrUnion(SQLVTTable *table);
    void Log() const override;
    // Resolves the table, which pushes its scope level; returns this node.
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                   SQLVTWhereUsedMgr *whereUsed) override;
    SQLVTTable *GetTable() { return table; }

private:
    SQLVTTable *table;
};
