// IS NULL: TRUE when the operand's value counts as NULL (an ARRAY never does); never UNKNOWN.
#pragma once

#include "sql/RowSource/SC/SQLRSSCSearchCond.h"

// Wraps one operand expression, which it owns, and forwards the tree walks to it. Prepare keeps
// the pointer to the operand's store, so it has to come before evaluation. Rewriting can exchange
// the operand, but the condition object itself stays in place.
class SQLRSSCIsNull : public SQLRSSCSearchCond {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatSearchCond> createNatSearchCond(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_expr_node *createQPexprnode(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                    MalId id) const override;
    // Takes ownership of the operand.
    explicit SQLRSSCIsNull(SQLRSSCValueExpr *operand) : operand(operand) {}
    ~SQLRSSCIsNull() override { delete operand; }

    // The operand is cloned too, because each condition deletes its own.
    SQLRSSCSearchCond *Clone(const List<SQLParameter *> *parameters) const override {
        return new SQLRSSCIsNull(operand->Clone(parameters));
    }
    void Prepare(SQLRSPrepareContext *context) override { store = operand->Prepare(context); }
    SQLTruthValue Evaluate() override;
    void Reset() override { operand->Reset(); }
    // The operand's cost is passed on unchanged; the NULL test adds nothing to it.
    void Cost(double &subqueryCost, double &operationCost) const override {
        operand->Cost(subqueryCost, operationCost);
    }
    void AcceptVisit(SQLVisitor &visitor) override;
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override {
        operand->GetColumnRefs(level, type, list);
    }
    SQLTruthValueSet PossibleValuesOnNullifiedCols(int level, IntervalList *columns) override;
    SQLRSSCSearchCond *Optimize() override {
        operand->Optimize();
        return this;
    }
    void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override {
        // The call may return a different expression, so the member has to take the result.
        operand = operand->CRefs2ParameterRefs(level, columns, parameters);
    }
    void Log() const override;

private:
    SQLRSSCValueExpr *operand;
    // Null until Prepare; it points at a store handed out by the operand and is not deleted here.
    const SQLValueStore *store = nullptr;
};
