// EXISTS and IN with a subquery. A subquery that reads no column of the current or an outer
// row is run once per execution: EXISTS keeps its answer, IN its column's values (with
// whether the column was empty or held a NULL); both forget them at Reset, which the row
// source owning them calls at its Break.
#pragma once

#include <memory>

#include "sql/RowSource/SC/SQLRSSCSearchCond.h"
#include "sql/RowSource/SC/SQLRSSCInValues.h"

class SQLRowSource;

class SQLRSSCExists : public SQLRSSCSearchCond {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatSearchCond> createNatSearchCond(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_expr_node *createQPexprnode(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                    MalId id) const override;
    // Takes ownership of the subquery.
    explicit SQLRSSCExists(SQLRowSource *subquery) : subquery(subquery) {}
    ~SQLRSSCExists() override;

    SQLRSSCSearchCond *Clone(const List<SQLParameter *> *parameters) const override;
    void Prepare(SQLRSPrepareContext *context) override;
    SQLTruthValue Evaluate() override;
    void Reset() override { evaluated = false; }
    void Cost(double &subqueryCost, double &operationCost) const override;
    void AcceptVisit(SQLVisitor &visitor) override;
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override;
    SQLTruthValueSet PossibleValuesOnNullifiedCols(int level, IntervalList *columns) override;
    SQLRSSCSearchCond *Optimize() override;
    void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override;
    void Log() const override;
    // Replaces the subquery by its simplified tree (all its columns in every language used).
    void SimplifyTree();

    SQLRowSource *Subquery() const { return subquery; }
    Bool IsConstantPredicate() const { return constant; }

private:
    SQLRowSource *subquery;
    Bool constant = false;
    Bool evaluated = false;
    SQLTruthValue answer = TV_FALSE;
};

class SQLRSSCInSubquery : public SQLRSSCSearchCond {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatSearchCond> createNatSearchCond(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_expr_node *createQPexprnode(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                    MalId id) const override;
    // Takes ownership of the tested value and the subquery (whose first column is compared).
    SQLRSSCInSubquery(SQLRSSCValueExpr *tested, SQLRowSource *subquery) : tested(tested), subquery(subquery) {}
    ~SQLRSSCInSubquery() override;

    SQLRSSCSearchCond *Clone(const List<SQLParameter *> *parameters) const override;
    void Prepare(SQLRSPrepareContext *context) override;
    SQLTruthValue Evaluate() override;
    void Reset() override;
    void Cost(double &subqueryCost, double &operationCost) const override;
    void AcceptVisit(SQLVisitor &visitor) override;
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override;
    SQLTruthValueSet PossibleValuesOnNullifiedCols(int level, IntervalList *columns) override;
    SQLRSSCSearchCond *Optimize() override;
    void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override;
    void Log() const override;
    void SimplifyTree();

    SQLRowSource *Subquery() const { return subquery; }
    const SQLRSSCValueExpr *Tested() const { return tested; }
    Bool IsUncorrelated() const { return uncorrelated; }
    // Null until an uncorrelated subquery was read.
    const SQLRSSCInValues *Kept() const { return kept.get(); }

private:
    // Runs the subquery and compares every row until one is equal.
    SQLTruthValue walkSubquery();
    // Reads the subquery's column into the kept values, once per execution.
    void keepValues();

    SQLRSSCValueExpr *tested;
    SQLRowSource *subquery;
    const SQLValueStore *testedStore = nullptr;
    const SQLValueStore *columnStore = nullptr;
    Bool uncorrelated = false;
    // The uncorrelated subquery's column, read once per execution.
    std::unique_ptr<SQLRSSCInValues> kept;
    bool keptValid = false;
};
