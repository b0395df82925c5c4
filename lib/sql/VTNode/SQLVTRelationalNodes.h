// The relational nodes the grammar builds above a FROM list: filter, group, union, PREPARE,
// the clear/unref wrapper and the per-company union of a table.
#pragma once

#include <memory>
#include <vector>

#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/VTNode/SQLVTGroupSpec.h"
#include "sql/VTNode/SQLVTScopeInfo.h"
#include "sql/VTNode/SQLVTSingleChild.h"

class SQLVTSCSearchCond;
class SQLVTTable;
class pSQLVTSCIdentifierDelArray;

class SQLVTFilter : public SQLVTSingleChild {
public:
    // Takes both.
    SQLVTFilter(SQLVTNode *child, SQLVTSCSearchCond *condition);
    ~SQLVTFilter() override;
    Bool IsGroupByQuery() const override { return GetChild()->IsGroupByQuery(); }
    void Log() const override;

private:
    SQLVTSCSearchCond *condition;

public:
    // The child, then the condition (multi-language columns reduced, no BLOB columns).
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                   SQLVTWhereUsedMgr *whereUsed) override;
    void ValidateArrayUsage() override;
    void ValidateTypes() override;

protected:
    SQLRowSource *DoCreateRS(SQLStatementExecContext *context) override;
};

class SQLVTGroup : public SQLVTSingleChild {
public:
    // Takes child and the grouping identifiers (may be null).
    SQLVTGroup(SQLVTNode *child, pSQLVTSCIdentifierDelArray *groupColumns, Bool definitive);
    Bool IsGroupByQuery() const override { return true; }
    ~SQLVTGroup() override;
    Bool IsDefinitive() const { return definitive; }
    // Set once an aggregate is resolved through the group's scope level.
    void SetDefinitive() { definitive = true; }
    // The group's outputs: one per group specification.
    int GetNumCols() const override { return static_cast<int>(specs.size()); }
    const SQLColumnDescriptor *GetColumnDescriptor(int column) const override;
    void Log() const override;

private:
    pSQLVTSCIdentifierDelArray *groupColumns;
    Bool definitive;

public:
    // Resolves the child and the GROUP BY columns (42I03, 42I94), then replaces the child's
    // scope level by a group level over it.
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                   SQLVTWhereUsedMgr *whereUsed) override;
    // Output position of an equal specification, added when there is none; a set function
    // gets its descriptor here (42T31, 42T20). childDescriptor: the FROM clause's descriptor
    // of a grouping column (the group keeps the pointer), null for an aggregate.
    int FindOrAddGroupSpec(const SQLVTGroupSpec &spec, const SQLColumnDescriptor *childDescriptor);
    // True when column (child numbering) is a GROUP BY column.
    Bool IsGroupCol(int column) const;
    // The child when no aggregate made the group definitive (this node is deleted), else this.
    SQLVTNode *RemoveNotDefinitiveGroupNode() override;
    void ValidateArrayUsage() override;
    void ValidateTypes() override;
    const std::vector<SQLVTGroupCol> &GetGroupCols() const { return groupCols; }
    // Groups the child's rows by the group columns in the data language bound now; one
    // COUNT(*) when the node has no specification.
    SQLRowSource *DoCreateRS(SQLStatementExecContext *context) override;
    const std::vector<SQLVTGroupSpec> &GetGroupSpecs() const { return specs; }

private:
    SQLVTreeData *treeData = nullptr;
    std::vector<SQLVTGroupCol> groupCols;
    std::vector<SQLVTGroupSpec> specs;
    // Parallel to specs: the output descriptors, owned where the group made them.
    std::vector<const SQLColumnDescriptor *> outputs;
    std::vector<std::unique_ptr<SQLColumnDescriptor>> owned;
};

class SQLVTUnion : public SQLVTNode {
public:
    // Takes both sides; the line is the left side's.
    SQLVTUnion(SQLVTNode *left, SQLVTNode *right, Bool all);
    ~SQLVTUnion() override;
    int GetNumCols() const override { return left->GetNumCols(); }
    // The union's own descriptors once names are resolved; the left side's before.
    const SQLColumnDescriptor *GetColumnDescriptor(int column) const override {
        return descriptors.empty() ? left->GetColumnDescriptor(column) : descriptors[column].get();
    }
    Bool IsForUpdate() const override { return false; }
    // Any hint raises 42I76; an empty list does nothing.
    void SetIndexHintsOnTables(List<SQLVTIndexHint> *hints) override;
    void Log() const override;

private:
    SQLVTNode *left;
    SQLVTNode *right;
    Bool all;
    std::vector<std::unique_ptr<SQLColumnDescriptor>> descriptors;

public:
    // Resolves both queries (42I71 for different column counts), types the union's columns
    // (42T21, 42T22) and pushes a column level over them.
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                   SQLVTWhereUsedMgr *whereUsed) override;
    void ValidateArrayUsage() override;
    void ValidateTypes() override;
    void DoValidate() override;
    Bool IsGroupByQuery() const override { return false; }
    // Raises 42I74: a union cannot be resumed.
    SQLVTRetryFilter *BuildRetryFilter(SQLVTreeData *treeData, SQLRetryClauseType type,
                                       SQLRetrySpecList *specs) override;
    // Both queries' rows under a union with the node's ALL flag.
    SQLRowSource *DoCreateRS(SQLStatementExecContext *context) override;

private:
    void createColumnDescriptors();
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
    // Only the select list builds a RETRY filter.
    SQLVTRetryFilter *BuildRetryFilter(SQLVTreeData *treeData, SQLRetryClauseType type,
                                       SQLRetrySpecList *specs) override;
    // The child's whole result, read before its first row is delivered.
    SQLRowSource *DoCreateRS(SQLStatementExecContext *context) override;
};

class SQLVTClearUnref : public SQLVTSingleChild {
public:
    explicit SQLVTClearUnref(SQLVTNode *child) : SQLVTSingleChild(child) {}
    int GetNumCols() const override { return numCols; }
    void Log() const override;

    // The output columns that one run-time operation treats; a clear/unref operation also
    // has the key that identifies the referenced row.
    struct Spec {
        enum Mode : int { Clear = 0, Unref = 1, ClearUnref = 2 };
        Mode mode;
        std::vector<int> columns;
        RefPtr<SQLVTClearUnrefKey> key;
        void Log() const;
    };
    // Resolves the child under the clear/unref flag and collects, per output column, what
    // its null specification asks for.
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                   SQLVTWhereUsedMgr *whereUsed) override;
    void ValidateArrayUsage() override { GetChild()->ValidateArrayUsage(); }
    void ValidateTypes() override { GetChild()->ValidateTypes(); }
    void DoValidate() override { GetChild()->DoValidate(); }
    // Null when no column needs that treatment.
    const Spec *GetClearSpec() const { return clear.get(); }
    const Spec *GetUnrefSpec() const { return unref.get(); }
    // One per key, in the order the keys were first met.
    const std::vector<Spec> &GetClearUnrefSpecs() const { return clearUnref; }
    // Only the select list builds a RETRY filter.
    SQLVTRetryFilter *BuildRetryFilter(SQLVTreeData *treeData, SQLRetryClauseType type,
                                       SQLRetrySpecList *specs) override;
    // The child's rows with the unref, the clear and then each clear/unref operation, under
    // the user's no-reference character ("*" when it is unset).
    SQLRowSource *DoCreateRS(SQLStatementExecContext *context) override;

private:
    std::unique_ptr<Spec> clear;
    std::unique_ptr<Spec> unref;
    std::vector<Spec> clearUnref;
    int numCols = 0;
};

// A table over several companies: one fetch per company, joined by UNION ALL.
class SQLVTMultiCompnrUnion : public SQLVTSingleChild {
public:
    explicit SQLVTMultiCompnrUnion(SQLVTTable *table);
    Bool IsGroupByQuery() const override { return false; }
    void Log() const override;
    // Resolves the table, which pushes its scope level; returns this node.
    SQLVTNode *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                   SQLVTWhereUsedMgr *whereUsed) override;
    SQLVTTable *GetTable() { return table; }

protected:
    // The table's row source in each company of its set, in ascending order.
    SQLRowSource *DoCreateRS(SQLStatementExecContext *context) override;

private:
    SQLVTTable *table;
};
