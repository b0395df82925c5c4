// Computes a list of value expressions per row of its child (optionally removing duplicate
// rows); the extension keeps its child's first columns and appends expressions after them.
#pragma once

#include <memory>
#include <vector>

#include "sql/RowSource/SQLRSDistinctIndex.h"
#include "sql/RowSource/SQLRSOneChild.h"

class SQLRSProject : public SQLRSOneChild {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    SQLRSNatCursorSpec *createNatSubquery(SQLColumnRef2NatValueExprMap *map) override;
    _qps_query *createQPsubquery(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params, MalId id) override;
    // Takes the child and the list.
    SQLRSProject(SQLRowSource *child, SQLRSSCValueExprRefPtrList *list, Bool distinct);
    ~SQLRSProject() override;

    SQLRowSource *SimplifyTree(SQLRSSimplifyInfo *info) override;
    SQLRowSource *OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *conditions) override;
    void OptimizeNode() override;
    void PushHints(SQLHints *hints) override { child->PushHints(hints); }
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override;
    void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override;
    Bool RejectsAllOnNullifiedCols(int level, IntervalList *columns) override {
        return child->RejectsAllOnNullifiedCols(level, columns);
    }
    SQLRowSource *PushFilter(SQLRSSCSearchCond *offered, SQLRSSCSearchCond **rest) override {
        *rest = offered;
        return this;
    }
    SQLRowSource *PullFilter(SQLRSSCSearchCond **) override;
    SQLRowSource *PullNullify(intList **, SQLRSSCSearchCond **) override;
    Bool PushSort(SQLSortSpecList *specs, SQLTruthValue *nullsAfterData) override;
    SQLRowSource *PushGroup(List<SQLRSGroupCol> *, List<SQLRSGroupSpec> *, Bool *pushed) override {
        *pushed = false;
        return this;
    }
    SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *offered, Bool *distinctWanted) override;
    Bool RowSetIsPrepared() override { return child->RowSetIsPrepared(); }
    SQLRowSource *CombineJoin(SQLDatabaseInstance **instance, int *tables, List<const SQLRSSCSearchCond *> *conditions,
                              Bool *combinable) override;
    SQLRowSource *CreateJoin(SQLJoinType type, SQLRowSource **other, SQLRSSCSearchCond *condition,
                             Bool *created) override;
    SQLRowSource *CreateJoin(SQLJoinType type, SQLRSFetch **fetch, SQLRSSCSearchCond *condition,
                             Bool *created) override;

    Bool IsDistinct() const { return distinct; }
    SQLRSSCValueExprRefPtrList *GetList() const { return list; }
    // The keys of the rows DISTINCT has delivered; null without DISTINCT or before Prepare.
    const SQLRSDistinctIndex *DistinctRows() const { return distinctRows.get(); }

protected:
    SQLRowSource *DoClone(const List<SQLParameter *> *parameters) const override;
    void DoPrepare(SQLRSPrepareContext *context) override;
    int DoGetNumCols() override { return list->NrElements(); }
    const SQLColumnDescriptor *DoGetColumnDescriptor(int column) override;
    const SQLValueStore *DoGetValueStoreAddr(int column) override;
    // Not passed below duplicate removal: the child would stop before enough distinct rows.
    void DoSetMaxRows(int rows) override {
        if (!distinct) child->SetMaxRows(rows);
    }
    void DoExec() override;
    int DoFetch() override;
    int DoSkipRows(int count) override { return distinct ? -1 : child->SkipRows(count); }
    void DoBreak() override;
    void DoLog() override;
    void DoAcceptVisit(SQLVisitor &visitor) override;

    // The list as an array, in output order.
    std::vector<SQLRSSCValueExpr *> expressions() const;
    void buildDescriptors();
    void simplifyChild(SQLRSSimplifyInfo *childInfo);

    SQLRSSCValueExprRefPtrList *list;
    Bool distinct;
    std::vector<SQLRSSCValueExpr *> prepared;      // the expressions whose Evaluate does something
    std::vector<const SQLValueStore *> results;    // of the expressions
    std::vector<const SQLValueStore *> addresses;  // of the output columns
    std::unique_ptr<SQLValueStore[]> distinctOutput;
    bool childDone = false;
    std::vector<std::unique_ptr<SQLColumnDescriptor>> descriptors;
    std::unique_ptr<SQLRSDistinctIndex> distinctRows;
};

class SQLRSProjectExtension : public SQLRSProject {
public:
    // Puts references to the child's columns 0 to kept-1 in front of list.
    SQLRSProjectExtension(SQLRowSource *child, int kept, SQLRSSCValueExprRefPtrList *list);

    SQLRowSource *SimplifyTree(SQLRSSimplifyInfo *info) override;
    // A condition on the kept columns alone goes on to the child: they have its numbers.
    SQLRowSource *PushFilter(SQLRSSCSearchCond *offered, SQLRSSCSearchCond **rest) override;
    int GetKept() const { return kept; }

protected:
    void DoLog() override;

private:
    int kept;
};
