// The outer join of one table against a single constant row: the child's rows that satisfy
// the condition, or, when there is none, one row with every column NULL.
#pragma once

#include <memory>
#include <vector>

#include "sql/RowSource/SC/SQLRSSCSearchCond.h"
#include "sql/RowSource/SQLRSOneChild.h"
#include "sql/Type/SQLColumnDescriptor.h"

class SQLRSConstLeftOuterJoin : public SQLRSOneChild {
public:
    // Takes the child and the condition (in the child's numbering).
    SQLRSConstLeftOuterJoin(SQLRowSource *child, SQLRSSCSearchCond *condition)
        : SQLRSOneChild(child), condition(condition) {}
    ~SQLRSConstLeftOuterJoin() override { delete condition; }
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    SQLRSNatCursorSpec *createNatSubquery(SQLColumnRef2NatValueExprMap *map) override;
    _qps_query *createQPsubquery(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params, MalId id) override;

    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override;
    // It always yields a row.
    Bool RejectsAllOnNullifiedCols(int, IntervalList *) override { return false; }
    void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override;
    SQLRowSource *SimplifyTree(SQLRSSimplifyInfo *info) override;
    SQLRowSource *OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *conditions) override;
    void OptimizeNode() override;
    void PushHints(SQLHints *hints) override { child->PushHints(hints); }
    SQLRowSource *PushFilter(SQLRSSCSearchCond *offered, SQLRSSCSearchCond **rest) override {
        *rest = offered;
        return this;
    }
    SQLRowSource *PullFilter(SQLRSSCSearchCond **) override;
    SQLRowSource *PullNullify(intList **, SQLRSSCSearchCond **) override;
    // The single NULL row is in any order.
    Bool PushSort(SQLSortSpecList *specs, SQLTruthValue *nullsAfterData) override {
        return child->PushSort(specs, nullsAfterData);
    }
    SQLRowSource *PushGroup(List<SQLRSGroupCol> *, List<SQLRSGroupSpec> *, Bool *pushed) override {
        *pushed = false;
        return this;
    }
    SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *list, Bool *distinct) override;
    Bool RowSetIsPrepared() override { return child->RowSetIsPrepared(); }
    SQLRowSource *CombineJoin(SQLDatabaseInstance **instance, int *tables, List<const SQLRSSCSearchCond *> *conditions,
                              Bool *combinable) override;

    // Moves the condition into the child; every child row matches afterwards.
    SQLRowSource *OptimizeJoin(SQLHints *hints);
    const SQLRSSCSearchCond *GetCondition() const { return condition; }

protected:
    SQLRowSource *DoClone(const List<SQLParameter *> *parameters) const override;
    void DoPrepare(SQLRSPrepareContext *context) override;
    const SQLColumnDescriptor *DoGetColumnDescriptor(int column) override;
    const SQLValueStore *DoGetValueStoreAddr(int column) override;
    // The limit does not reach the child: the NULL row depends on all of it.
    void DoSetMaxRows(int) override {}
    void DoExec() override;
    int DoFetch() override;
    int DoSkipRows(int) override { return -1; }
    void DoBreak() override;
    void DoLog() override;
    void DoAcceptVisit(SQLVisitor &visitor) override;

private:
    enum FetchState { Done = 0, NoRowYet = 1, Delivered = 2 };
    SQLRSSCSearchCond *condition;
    std::vector<SQLColumnDescriptor> descriptors;
    std::unique_ptr<SQLValueStore[]> own;
    std::vector<const SQLValueStore *> sources;
    int fetchState = Done;
};
