// IN with a list of values: OR of equality tests, stopping at the first TRUE.
#pragma once

#include "sql/RowSource/SC/SQLRSSCOperandArray.h"
#include "sql/RowSource/SC/SQLRSSCSearchCond.h"

// Holds the tested expression and the value list of an IN condition and owns both. Prepare fetches
// the store of the tested value and readies the list's operands, so it has to run before Evaluate,
// which reads through them. The tree walks go to the tested expression and to each list element.
class SQLRSSCInSet : public SQLRSSCSearchCond {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatSearchCond> createNatSearchCond(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_expr_node *createQPexprnode(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                    MalId id) const override;
    // Takes ownership of the tested value, the list and its elements.
    SQLRSSCInSet(SQLRSSCValueExpr *tested, pSQLRSSCValueExprList *set) : tested(tested), set(set) {}
    ~SQLRSSCInSet() override {
        delete tested;
        DestroyValueExprList(set);
    }

    // The copy is deep, because both conditions delete their expressions. It starts without stores
    // and needs its own Prepare.
    SQLRSSCSearchCond *Clone(const List<SQLParameter *> *parameters) const override {
        return new SQLRSSCInSet(tested->Clone(parameters), CloneValueExprList(set, parameters));
    }
    void Prepare(SQLRSPrepareContext *context) override {
        testedStore = tested->Prepare(context);
        elements.Prepare(set, context);
    }
    SQLTruthValue Evaluate() override;
    void Reset() override;
    void Cost(double &subqueryCost, double &operationCost) const override;
    void AcceptVisit(SQLVisitor &visitor) override;
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override;
    SQLTruthValueSet PossibleValuesOnNullifiedCols(int level, IntervalList *columns) override;
    SQLRSSCSearchCond *Optimize() override;
    void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override {
        // The rewrite may return another expression, and the returned pointer is the one this
        // condition owns from then on.
        tested = tested->CRefs2ParameterRefs(level, columns, parameters);
        CRefs2ParameterRefsList(set, level, columns, parameters);
    }
    void Log() const override;

private:
    SQLRSSCValueExpr *tested;
    pSQLRSSCValueExprList *set;
    // Null until Prepare; the store is handed out by tested and is not deleted here.
    const SQLValueStore *testedStore = nullptr;
    SQLRSSCOperandArray elements;
};
