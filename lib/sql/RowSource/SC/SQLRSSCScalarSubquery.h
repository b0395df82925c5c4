// A subquery used as a value: the first column of its one row, NULL (or an array of NULLs)
// without a row, 21000 with more. A subquery that reads no column of the current or an
// outer row runs once per execution and keeps its value or its failure until Reset.
#pragma once

#include "sql/RowSource/SC/SQLRSSCValueExpr.h"
#include "sql/ValueStore/SQLValueStore.h"

class SQLRowSource;

class SQLRSSCScalarSubquery : public SQLRSSCValueExpr {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_operand *createQPoperand(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                 MalId id) const override;
    // Takes ownership of the subquery.
    explicit SQLRSSCScalarSubquery(SQLRowSource *subquery) : subquery(subquery) {}
    ~SQLRSSCScalarSubquery() override;

    void Cost(double &subqueryCost, double &operationCost) const override;
    void AcceptVisit(SQLVisitor &visitor) override;
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override;
    SQLColumnDescriptor GetColumnDescriptor() const override;
    SQLTruthValue NullValueOnNullifiedCols(int level, IntervalList *columns) override;
    void Optimize() override;
    const SQLValueStore *Prepare(SQLRSPrepareContext *context) override;
    void Evaluate() override;
    void Reset() override { state = 0; }
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameScalarSubquery(this); }
    Bool IsSameScalarSubquery(const SQLRSSCScalarSubquery *other) const override { return other == this; }
    Bool IsScalarSubquery() const override { return true; }
    SQLRSSCValueExpr *CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override;
    void Log() const override;
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *parameters) const override;
    void SimplifyTree();

    SQLRowSource *Subquery() const { return subquery; }
    // 0 not evaluated, 1 the result holds the value, 2 the last run found a second row.
    int State() const { return state; }
    Bool IsConstantSubquery() const { return constant; }

private:
    SQLRowSource *subquery;
    SQLValueStore result;
    Bool constant = false;
    int state = 0;
};
