// NOT over one condition; IS NOT NULL is a NOT over an IS NULL.
#pragma once

#include "sql/RowSource/SC/SQLRSSCSearchCond.h"

// Negates one search condition that it owns, and otherwise hands each request on to that operand.
// Only the truth value, the set of possible truth values and the cost are changed on the way back.
// The operand is used without a null check throughout, so it must be a real condition from
// construction on.
class SQLRSSCNot : public SQLRSSCSearchCond {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatSearchCond> createNatSearchCond(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_expr_node *createQPexprnode(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                    MalId id) const override;
    // Takes ownership of the operand.
    explicit SQLRSSCNot(SQLRSSCSearchCond *operand) : operand(operand) {}
    ~SQLRSSCNot() override { delete operand; }

    // The operand is cloned too, since both nodes delete theirs.
    SQLRSSCSearchCond *Clone(const List<SQLParameter *> *parameters) const override {
        return new SQLRSSCNot(operand->Clone(parameters));
    }
    void Prepare(SQLRSPrepareContext *context) override { operand->Prepare(context); }
    SQLTruthValue Evaluate() override;
    void Reset() override { operand->Reset(); }
    // The operand writes both figures before 1 is added for the negation: an operation cost of 4
    // becomes 5.
    void Cost(double &subqueryCost, double &operationCost) const override {
        operand->Cost(subqueryCost, operationCost);
        operationCost += 1;
    }
    void AcceptVisit(SQLVisitor &visitor) override;
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override {
        operand->GetColumnRefs(level, type, list);
    }
    // The operand answers for its own value, so its set goes through Not() to describe the negated
    // one.
    SQLTruthValueSet PossibleValuesOnNullifiedCols(int level, IntervalList *columns) override {
        return operand->PossibleValuesOnNullifiedCols(level, columns).Not();
    }
    SQLRSSCSearchCond *Optimize() override {
        // Optimizing may hand back a different node, so the member must take the returned pointer;
        // the NOT itself stays in place.
        operand = operand->Optimize();
        return this;
    }
    void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override {
        operand->CRefs2ParameterRefs(level, columns, parameters);
    }
    void Log() const override;

private:
    SQLRSSCSearchCond *operand;
};
