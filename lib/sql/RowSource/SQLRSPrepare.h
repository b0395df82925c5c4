// Materialises its child's result: at the first fetch or skip after each execution it reads
// every child row into a row buffer, so that all work below, driver cursors included, is
// done before the first row reaches the caller.
#pragma once

#include <memory>
#include <vector>

#include "sql/RowSource/SQLRSOneChild.h"
#include "sql/ValueStore/SQLVSBuffer.h"

class SQLRSPrepare : public SQLRSOneChild {
public:
    // Takes the child.
    explicit SQLRSPrepare(SQLRowSource *child) : SQLRSOneChild(child) {}
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    SQLRSNatCursorSpec *createNatSubquery(SQLColumnRef2NatValueExprMap *map) override;
    _qps_query *createQPsubquery(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params, MalId id) override;

    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override {
        child->GetColumnRefs(level, type, list);
    }
    void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override {
        child->CRefs2ParameterRefs(level, columns, parameters);
    }
    Bool RejectsAllOnNullifiedCols(int level, IntervalList *columns) override {
        return child->RejectsAllOnNullifiedCols(level, columns);
    }
    SQLRowSource *SimplifyTree(SQLRSSimplifyInfo *info) override {
        child = child->SimplifyTree(info);
        return this;
    }
    // Dissolves over a child that already delivers a prepared set.
    SQLRowSource *OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *conditions) override;
    void OptimizeNode() override { child->OptimizeNode(); }
    void PushHints(SQLHints *hints) override { child->PushHints(hints); }
    SQLRowSource *PushFilter(SQLRSSCSearchCond *, SQLRSSCSearchCond **) override;
    SQLRowSource *PullFilter(SQLRSSCSearchCond **) override;
    SQLRowSource *PullNullify(intList **, SQLRSSCSearchCond **) override;
    Bool PushSort(SQLSortSpecList *, SQLTruthValue *) override;
    SQLRowSource *PushGroup(List<SQLRSGroupCol> *, List<SQLRSGroupSpec> *, Bool *) override;
    SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *, Bool *) override;
    Bool RowSetIsPrepared() override;
    SQLRowSource *CombineJoin(SQLDatabaseInstance **, int *, List<const SQLRSSCSearchCond *> *, Bool *) override;

    const SQLVSBuffer *Buffer() const { return buffer.get(); }

protected:
    SQLRowSource *DoClone(const List<SQLParameter *> *parameters) const override {
        return new SQLRSPrepare(child->Clone(parameters));
    }
    void DoPrepare(SQLRSPrepareContext *context) override;
    const SQLValueStore *DoGetValueStoreAddr(int column) override;
    // Buffering stops where the child's maximum stops it.
    void DoSetMaxRows(int rows) override { child->SetMaxRows(rows); }
    void DoExec() override;
    int DoFetch() override;
    int DoSkipRows(int count) override;
    void DoBreak() override;
    void DoLog() override;
    void DoAcceptVisit(SQLVisitor &visitor) override;

private:
    void bufferRows();
    // Moves to the next buffered row (the first after an execution); false at the end.
    bool advance();

    std::unique_ptr<SQLValueStore[]> outputs;
    std::vector<const SQLValueStore *> childValues;
    std::unique_ptr<SQLVSBuffer> buffer;
    // The buffered rows in input order; rows skipped after buffering are marked dropped.
    std::vector<SQLVSBufferId> rowIds;
    std::size_t current = 0;
    bool restart = false;
    bool buffered = false;
    int numCols = 0;
};
