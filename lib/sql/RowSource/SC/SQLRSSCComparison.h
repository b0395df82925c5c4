// Comparison of two row values of equal length (one element for a scalar comparison):
// element-wise for = and <>, lexicographic for the orderings.
#pragma once

#include "sql/RowSource/SC/SQLRSSCOperandArray.h"
#include "sql/RowSource/SC/SQLRSSCSearchCond.h"

// Holds a comparison as two owned expression lists and an operator, plus two operand arrays that
// Prepare derives from the lists for Evaluate to read. Rewrites such as CRefs2ParameterRefs change
// the lists only, so they belong before Prepare. Evaluate then runs for each row.
class SQLRSSCComparison : public SQLRSSCSearchCond {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatSearchCond> createNatSearchCond(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_expr_node *createQPexprnode(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                    MalId id) const override;
    // Takes ownership of both lists and their elements.
    SQLRSSCComparison(pSQLRSSCValueExprList *left, SQLCompOperator op, pSQLRSSCValueExprList *right)
        : left(left), right(right), op(op) {}
    ~SQLRSSCComparison() override {
        DestroyValueExprList(left);
        DestroyValueExprList(right);
    }

    // Copies the expressions but not the prepared operands, so the clone needs its own Prepare
    // before it can be evaluated.
    SQLRSSCSearchCond *Clone(const List<SQLParameter *> *parameters) const override {
        return new SQLRSSCComparison(CloneValueExprList(left, parameters), op, CloneValueExprList(right, parameters));
    }
    void Prepare(SQLRSPrepareContext *context) override {
        leftOperands.Prepare(left, context);
        rightOperands.Prepare(right, context);
    }
    SQLTruthValue Evaluate() override;
    void Reset() override;
    void Cost(double &subqueryCost, double &operationCost) const override;
    void AcceptVisit(SQLVisitor &visitor) override;
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override;
    SQLTruthValueSet PossibleValuesOnNullifiedCols(int level, IntervalList *columns) override;
    SQLRSSCSearchCond *Optimize() override;
    // Replacing a column reference deletes the old node. Operand arrays prepared earlier are not
    // refreshed here, so Prepare has to follow.
    void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override {
        CRefs2ParameterRefsList(left, level, columns, parameters);
        CRefs2ParameterRefsList(right, level, columns, parameters);
    }
    void Log() const override;
    Bool IsEqSearchCondition(int n) const override;
    SQLCompOperator GetOperator() const { return op; }
    // The list stays owned by the comparison, whose destructor destroys it; callers must not free
    // it.
    pSQLRSSCValueExprList *Left() const { return left; }
    pSQLRSSCValueExprList *Right() const { return right; }

private:
    pSQLRSSCValueExprList *left;
    pSQLRSSCValueExprList *right;
    SQLCompOperator op;
    // Filled by Prepare and left empty by the constructor, which makes Evaluate on an unprepared
    // comparison see no pairs.
    SQLRSSCOperandArray leftOperands;
    SQLRSSCOperandArray rightOperands;
};
