// BETWEEN over row values: a lexicographic lower-bound test, then (unless that was FALSE)
// an upper-bound test, combined with AND.
#pragma once

#include "sql/RowSource/SC/SQLRSSCOperandArray.h"
#include "sql/RowSource/SC/SQLRSSCSearchCond.h"

// Holds a BETWEEN predicate in two forms: three owned expression lists, which serve cloning,
// rewriting, costing and logging, and three operand arrays, which serve evaluation. Prepare builds
// the arrays from the lists, so it has to run before Evaluate. Evaluate then tests position i of
// the tested row against position i of each limit.
class SQLRSSCBetween : public SQLRSSCSearchCond {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatSearchCond> createNatSearchCond(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_expr_node *createQPexprnode(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                    MalId id) const override;
    // Takes ownership of the three lists (of equal length) and their elements.
    SQLRSSCBetween(pSQLRSSCValueExprList *tested, pSQLRSSCValueExprList *lower, pSQLRSSCValueExprList *upper)
        : tested(tested), lower(lower), upper(upper) {}
    ~SQLRSSCBetween() override {
        DestroyValueExprList(tested);
        DestroyValueExprList(lower);
        DestroyValueExprList(upper);
    }

    // Deep copy: the new node owns its own expressions and shares none with this one. Its operand
    // arrays are not carried over, so the copy needs its own Prepare.
    SQLRSSCSearchCond *Clone(const List<SQLParameter *> *parameters) const override {
        return new SQLRSSCBetween(CloneValueExprList(tested, parameters), CloneValueExprList(lower, parameters),
                                  CloneValueExprList(upper, parameters));
    }
    void Prepare(SQLRSPrepareContext *context) override {
        testedOperands.Prepare(tested, context);
        lowerOperands.Prepare(lower, context);
        upperOperands.Prepare(upper, context);
    }
    SQLTruthValue Evaluate() override;
    void Reset() override;
    void Cost(double &subqueryCost, double &operationCost) const override;
    void AcceptVisit(SQLVisitor &visitor) override;
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override;
    SQLTruthValueSet PossibleValuesOnNullifiedCols(int level, IntervalList *columns) override;
    SQLRSSCSearchCond *Optimize() override;
    // Belongs before Prepare, so that the operand arrays are built from the rewritten lists.
    void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override {
        CRefs2ParameterRefsList(tested, level, columns, parameters);
        CRefs2ParameterRefsList(lower, level, columns, parameters);
        CRefs2ParameterRefsList(upper, level, columns, parameters);
    }
    void Log() const override;

private:
    // The loop runs over the tested operands, so limits must hold at least as many; op is the
    // inclusive comparison for that side, GE below and LE above.
    SQLTruthValue bound(const SQLRSSCOperandArray &limits, SQLCompOperator op) const;

    pSQLRSSCValueExprList *tested;
    pSQLRSSCValueExprList *lower;
    pSQLRSSCValueExprList *upper;
    SQLRSSCOperandArray testedOperands, lowerOperands, upperOperands;
};
