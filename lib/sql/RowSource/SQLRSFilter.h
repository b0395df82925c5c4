// Delivers the rows of its child for which its condition is TRUE; during optimisation it
// hands its condition down and keeps only what the child gives back.
#pragma once

#include "sql/RowSource/SC/SQLRSSCSearchCond.h"
#include "sql/RowSource/SQLRSOneChild.h"

class SQLRSFilter : public SQLRSOneChild {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    SQLRSNatCursorSpec *createNatSubquery(SQLColumnRef2NatValueExprMap *map) override;
    _qps_query *createQPsubquery(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params, MalId id) override;
    // Takes the child and the condition.
    SQLRSFilter(SQLRowSource *child, SQLRSSCSearchCond *condition) : SQLRSOneChild(child), condition(condition) {}
    ~SQLRSFilter() override;

    SQLRowSource *SimplifyTree(SQLRSSimplifyInfo *info) override;
    SQLRowSource *OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *conditions) override;
    void OptimizeNode() override;
    void PushHints(SQLHints *hints) override { child->PushHints(hints); }
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override;
    void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override;
    Bool RejectsAllOnNullifiedCols(int level, IntervalList *columns) override;
    SQLRowSource *PushFilter(SQLRSSCSearchCond *offered, SQLRSSCSearchCond **rest) override;
    SQLRowSource *PullFilter(SQLRSSCSearchCond **taken) override;
    SQLRowSource *PullNullify(intList **columns, SQLRSSCSearchCond **taken) override;
    Bool PushSort(SQLSortSpecList *specs, SQLTruthValue *nullsAfterData) override {
        return child->PushSort(specs, nullsAfterData);
    }
    // A grouping passes below when the condition reads only what the grouping keeps; the
    // filter then filters groups.
    SQLRowSource *PushGroup(List<SQLRSGroupCol> *groupColumns, List<SQLRSGroupSpec> *specs, Bool *pushed) override;
    SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) override;
    Bool RowSetIsPrepared() override { return child->RowSetIsPrepared(); }
    SQLRowSource *CombineJoin(SQLDatabaseInstance **instance, int *tables, List<const SQLRSSCSearchCond *> *conditions,
                              Bool *combinable) override;
    SQLRowSource *CreateJoin(SQLJoinType type, SQLRowSource **other, SQLRSSCSearchCond *joinCondition,
                             Bool *created) override;
    SQLRowSource *CreateJoin(SQLJoinType type, SQLRSFetch **fetch, SQLRSSCSearchCond *joinCondition,
                             Bool *created) override;
    SQLRSFetch *CreateConstLeftOuterJoin(SQLRSSCSearchCond *joinCondition) override;
    const SQLRSSCSearchCond *GetCondition() const { return condition; }

protected:
    SQLRowSource *DoClone(const List<SQLParameter *> *parameters) const override {
        return new SQLRSFilter(child->Clone(parameters), condition->Clone(parameters));
    }
    void DoPrepare(SQLRSPrepareContext *context) override;
    // The child must not stop early: the filter may reject rows.
    void DoSetMaxRows(int) override {}
    void DoExec() override { child->Exec(); }
    int DoFetch() override;
    int DoSkipRows(int) override { return -1; }
    void DoBreak() override;
    void DoLog() override;
    void DoAcceptVisit(SQLVisitor &visitor) override;

private:
    // Offers the condition to the child; true when nothing came back.
    bool pushOwnCondition();

    SQLRSSCSearchCond *condition;
};
