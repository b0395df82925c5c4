// Carries a node's optimiser hints until the tree is optimised: merges them into the hints
// in force, optimises its child with them, hands them to the fetch leaves and goes.
#pragma once

#include "sql/Common/SQLHints.h"
#include "sql/RowSource/SQLRSOneChild.h"

// Wraps one child row source and keeps its own copy of the hints given for it. Column reference
// queries and the prepare, execute and fetch steps go straight to the child, so the node adds no
// columns or rows and has no execution state. Simplifying, optimising and combining replace the
// child pointer with the returned tree; the rewrites that abort must not reach this node.
class SQLRSHints : public SQLRSOneChild {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    SQLRSNatCursorSpec *createNatSubquery(SQLColumnRef2NatValueExprMap *map) override;
    _qps_query *createQPsubquery(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params, MalId id) override;
    // Takes the child; copies the hints.
    SQLRSHints(SQLRowSource *child, const SQLHints *hints) : SQLRSOneChild(child), hints(*hints) {}

    SQLRowSource *SimplifyTree(SQLRSSimplifyInfo *info) override;
    SQLRowSource *OptimizeTree(SQLHints *enclosing, List<const SQLRSSCSearchCond *> *conditions) override;
    void OptimizeNode() override;
    void PushHints(SQLHints *) override;
    SQLRowSource *PushFilter(SQLRSSCSearchCond *, SQLRSSCSearchCond **) override;
    SQLRowSource *PullFilter(SQLRSSCSearchCond **) override;
    SQLRowSource *PullNullify(intList **, SQLRSSCSearchCond **) override;
    Bool PushSort(SQLSortSpecList *, SQLTruthValue *) override;
    SQLRowSource *PushGroup(List<SQLRSGroupCol> *, List<SQLRSGroupSpec> *, Bool *) override;
    SQLRowSource *PushProject(SQLRSSCValueExprRefPtrList *, Bool *) override;
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override {
        child->GetColumnRefs(level, type, list);
    }
    void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override {
        child->CRefs2ParameterRefs(level, columns, parameters);
    }
    Bool RejectsAllOnNullifiedCols(int level, IntervalList *columns) override {
        return child->RejectsAllOnNullifiedCols(level, columns);
    }
    Bool RowSetIsPrepared() override { return child->RowSetIsPrepared(); }
    SQLRowSource *CombineJoin(SQLDatabaseInstance **instance, int *tables, List<const SQLRSSCSearchCond *> *conditions,
                              Bool *combinable) override {
        // The child may be replaced by another tree, so the returned pointer has to be stored; the
        // hints node stays above it.
        child = child->CombineJoin(instance, tables, conditions, combinable);
        return this;
    }
    // Refers to the member, so it must not be used after the node is deleted.
    const SQLHints &GetHints() const { return hints; }

protected:
    SQLRowSource *DoClone(const List<SQLParameter *> *parameters) const override {
        // The constructor copies the hints, so the clone does not depend on this node's lifetime.
        return new SQLRSHints(child->Clone(parameters), &hints);
    }
    void DoPrepare(SQLRSPrepareContext *context) override { child->Prepare(context); }
    void DoSetMaxRows(int rows) override { child->SetMaxRows(rows); }
    void DoExec() override { child->Exec(); }
    int DoFetch() override { return child->Fetch(); }
    int DoSkipRows(int count) override { return child->SkipRows(count); }
    void DoBreak() override { child->Break(); }
    void DoLog() override;
    void DoAcceptVisit(SQLVisitor &visitor) override;

private:
    // Held by value because OptimizeTree passes its address down and needs it until the child has
    // been optimised.
    SQLHints hints;
};
