// Delivers the rows of two branches of the same column count as one result: UNION ALL keeps
// every row, UNION each distinct row once (found again through the DISTINCT index). An ORDER
// BY above it is taken over by sorting both branches and merging them.
#pragma once

#include <memory>
#include <vector>

#include "sql/RowSource/SQLRSDistinctIndex.h"
#include "sql/RowSource/SQLRowSource.h"
#include "sql/Type/SQLColumnDescriptor.h"

// Holds two branch subtrees behind the row source interface and chooses the fetch path by one flag
// fixed at construction. The optimisation calls replace each branch by the root that the branch
// returns, and an accepted sort records the list, the NULL placement and the merge flag. The
// consumer addresses both branches by one set of column numbers, so simplification must leave them
// with equal counts and the same numbering.
class SQLRSUnion : public SQLRowSource {
public:
    // Takes both branches.
    SQLRSUnion(SQLRowSource *left, SQLRowSource *right, Bool all) : left(left), right(right), all(all) {}
    ~SQLRSUnion() override;
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    SQLRSNatCursorSpec *createNatSubquery(SQLColumnRef2NatValueExprMap *map) override;

    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override;
    Bool RejectsAllOnNullifiedCols(int level, IntervalList *columns) override;
    void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override;
    SQLRowSource *SimplifyTree(SQLRSSimplifyInfo *info) override;
    SQLRowSource *OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *conditions) override;
    void OptimizeNode() override;
    void PushHints(SQLHints *hints) override;
    SQLRowSource *PushFilter(SQLRSSCSearchCond *condition, SQLRSSCSearchCond **rest) override;
    SQLRowSource *PullFilter(SQLRSSCSearchCond **) override;
    SQLRowSource *PullNullify(intList **, SQLRSSCSearchCond **) override;
    Bool PushSort(SQLSortSpecList *specs, SQLTruthValue *nullsAfterData) override;
    // Leaves grouping to the caller, because one group can have rows from both branches and
    // neither branch could finish it alone.
    SQLRowSource *PushGroup(List<SQLRSGroupCol> *, List<SQLRSGroupSpec> *, Bool *pushed) override {
        *pushed = false;
        return this;
    }
    SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) override;
    Bool RowSetIsPrepared() override;
    SQLRowSource *CombineJoin(SQLDatabaseInstance **instance, int *tables, List<const SQLRSSCSearchCond *> *conditions,
                              Bool *combinable) override;
    SQLRowSource *CreateJoin(SQLJoinType type, SQLRowSource **other, SQLRSSCSearchCond *condition,
                             Bool *created) override;
    SQLRowSource *CreateJoin(SQLJoinType type, SQLRSFetch **fetch, SQLRSSCSearchCond *condition,
                             Bool *created) override;

    // The pointer can change with every optimisation pass, so do not keep it across one.
    SQLRowSource *Left() const { return left; }
    SQLRowSource *Right() const { return right; }
    Bool IsAll() const { return all; }
    Bool IsMerge() const { return merge; }
    Bool IsPrepared() const { return prepared; }
    const SQLRSDistinctIndex *DistinctRows() const { return distinctRows.get(); }

protected:
    SQLRowSource *DoClone(const List<SQLParameter *> *parameters) const override;
    void DoPrepare(SQLRSPrepareContext *context) override;
    // The left count stands for both branches; any change that narrows one branch must narrow the
    // other equally.
    int DoGetNumCols() override { return left->GetNumCols(); }
    const SQLColumnDescriptor *DoGetColumnDescriptor(int column) override;
    const SQLValueStore *DoGetValueStoreAddr(int column) override;
    void DoSetMaxRows(int rows) override;
    void DoExec() override;
    int DoFetch() override { return all ? fetchUnionAll() : fetchUnion(); }
    int DoSkipRows(int count) override;
    void DoBreak() override;
    void DoLog() override;
    void DoAcceptVisit(SQLVisitor &visitor) override;

private:
    enum BranchState { NoRow = 0, Held = 1, Exhausted = 2 };
    void createOutputColumnDescriptors();
    int fetchUnionAll();
    int fetchUnion();
    // Negative: the left branch's held row comes first in merge order.
    int compareHeld() const;
    int take(bool fromLeft);
    // Makes both branches answer with one renumbering of the consumer's columns.
    void reconcileMappings(SQLRSSimplifyInfo *info, int numCols, std::vector<int> leftMap, std::vector<int> rightMap);

    SQLRowSource *left;
    SQLRowSource *right;
    // Also decides whether columns may be dropped: without it SimplifyTree makes both branches
    // keep them all.
    Bool all;
    // Emptied by SimplifyTree, since entries built earlier would describe the old column numbers.
    std::vector<SQLColumnDescriptor> descriptors;
    std::unique_ptr<SQLValueStore[]> outputs;
    std::vector<const SQLValueStore *> outputAddresses;
    std::vector<const SQLValueStore *> leftValues;
    std::vector<const SQLValueStore *> rightValues;
    int numCols = 0;
    std::unique_ptr<SQLRSDistinctIndex> distinctRows;
    bool branchesDone = false;
    int leftState = NoRow;
    int rightState = NoRow;
    // Set by PushSort once both branches deliver the requested order, either by themselves or
    // under an added sort.
    Bool merge = false;
    // Owned here from the moment PushSort returns true; a later accepted sort deletes the former
    // list.
    SQLSortSpecList *sortSpecs = nullptr;
    // The placement both branches were brought to; a merge with another one would misplace NULL
    // rows.
    Bool nullsAfterData = true;
    // Keeps the last answer of RowSetIsPrepared, so it stays false until that has been asked.
    Bool prepared = false;
};
