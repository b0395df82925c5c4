// Passes its child's rows through and sets a fixed set of columns NULL in every row for which
// its condition is not TRUE: what an outer join's filter becomes when the join merges into a
// driver fetch that cannot run derived tables.
#pragma once

#include <memory>
#include <vector>

#include "sql/RowSource/SC/SQLRSSCSearchCond.h"
#include "sql/RowSource/SQLRSOneChild.h"

class SQLRSNullify : public SQLRSOneChild {
public:
    // Takes the child, the column list (child numbering) and the condition.
    SQLRSNullify(SQLRowSource *child, intList *columns, SQLRSSCSearchCond *condition)
        : SQLRSOneChild(child), columns(columns), condition(condition) {}
    ~SQLRSNullify() override;
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    SQLRSNatCursorSpec *createNatSubquery(SQLColumnRef2NatValueExprMap *map) override;

    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override;
    // Nulling columns never removes a row.
    Bool RejectsAllOnNullifiedCols(int level, IntervalList *intervals) override {
        return child->RejectsAllOnNullifiedCols(level, intervals);
    }
    void CRefs2ParameterRefs(int level, intList *columnList, pSQLParameterList *parameters) override;
    SQLRowSource *SimplifyTree(SQLRSSimplifyInfo *info) override {
        child = child->SimplifyTree(info);
        return this;
    }
    SQLRowSource *OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *conditions) override {
        child = child->OptimizeTree(hints, conditions);
        return this;
    }
    void OptimizeNode() override;
    void PushHints(SQLHints *hints) override { child->PushHints(hints); }
    SQLRowSource *PushFilter(SQLRSSCSearchCond *offered, SQLRSSCSearchCond **rest) override;
    SQLRowSource *PullFilter(SQLRSSCSearchCond **) override;
    SQLRowSource *PullNullify(intList **columnList, SQLRSSCSearchCond **taken) override;
    Bool PushSort(SQLSortSpecList *specs, SQLTruthValue *nullsAfterData) override;
    SQLRowSource *PushGroup(List<SQLRSGroupCol> *groupColumns, List<SQLRSGroupSpec> *specs, Bool *pushed) override;
    SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) override;
    Bool RowSetIsPrepared() override { return child->RowSetIsPrepared(); }
    SQLRowSource *CombineJoin(SQLDatabaseInstance **, int *, List<const SQLRSSCSearchCond *> *, Bool *) override;

    const intList &Columns() const { return *columns; }
    const SQLRSSCSearchCond *GetCondition() const { return condition; }

protected:
    SQLRowSource *DoClone(const List<SQLParameter *> *) const override;
    void DoPrepare(SQLRSPrepareContext *context) override;
    const SQLValueStore *DoGetValueStoreAddr(int column) override;
    void DoSetMaxRows(int rows) override { child->SetMaxRows(rows); }
    void DoExec() override;
    int DoFetch() override;
    int DoSkipRows(int count) override { return child->SkipRows(count); }
    void DoBreak() override;
    void DoLog() override;
    void DoAcceptVisit(SQLVisitor &visitor) override;

private:
    // One flag per child column: whether the column is nulled.
    std::vector<bool> nulledFlags() const;

    intList *columns;
    SQLRSSCSearchCond *condition;
    std::unique_ptr<SQLValueStore[]> own;
    std::vector<int> dimensions;
    std::vector<const SQLValueStore *> nulledSources;
    std::vector<const SQLValueStore *> addresses;
    bool firstRow = false;
};
