// The shape shared by the dyadic operators (arithmetic, ||, indexing): two owned operands,
// their stores resolved by Prepare and a result store of the operator's own.
#pragma once

#include "sql/NetWork/SQLNWToken.h"
#include "sql/RowSource/SC/SQLRSSCValueExpr.h"
#include "sql/ValueStore/SQLValueStore.h"

class SQLRSSCDyadic : public SQLRSSCValueExpr {
public:
    // Takes ownership of both operands; ownCost is what the operation adds to their cost.
    SQLRSSCDyadic(SQLRSSCValueExpr *left, SQLRSSCValueExpr *right, double ownCost)
        : left(left), right(right), ownCost(ownCost) {}
    ~SQLRSSCDyadic() override {
        delete left;
        delete right;
    }

    void Cost(double &subqueryCost, double &operationCost) const override;
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override {
        left->GetColumnRefs(level, type, list);
        right->GetColumnRefs(level, type, list);
    }
    SQLTruthValue NullValueOnNullifiedCols(int level, IntervalList *columns) override;
    void Optimize() override {
        left->Optimize();
        right->Optimize();
    }
    const SQLValueStore *Prepare(SQLRSPrepareContext *context) override {
        leftStore = left->Prepare(context);
        rightStore = right->Prepare(context);
        return &result;
    }
    void Reset() override {
        left->Reset();
        right->Reset();
    }
    SQLRSSCValueExpr *CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override {
        left = left->CRefs2ParameterRefs(level, columns, parameters);
        right = right->CRefs2ParameterRefs(level, columns, parameters);
        return this;
    }

    const SQLRSSCValueExpr *Left() const { return left; }
    const SQLRSSCValueExpr *Right() const { return right; }

protected:
    // The token, then the left and the right operand.
    void writeOperands(SQLTokenString *target, SQLNWToken token, int level, SQLRSNetFetchParams *outer);
    // Evaluates left, then right unless left is NULL; false (result NULL) when either is.
    bool evaluateOperands();
    // Left then right operand of the same kind of node are the same.
    bool sameOperands(const SQLRSSCDyadic *other) const {
        return left->IsSameValueExpr(other->left) && right->IsSameValueExpr(other->right);
    }
    void acceptOperands(SQLVisitor &visitor) {
        left->AcceptVisit(visitor);
        right->AcceptVisit(visitor);
    }
    // name, the operands (a line between them when asked) and ")".
    void logAs(const char *name, bool lineBetween) const;
    SQLTruthValue operandsNullable() const;

    SQLRSSCValueExpr *left;
    SQLRSSCValueExpr *right;
    const SQLValueStore *leftStore = nullptr;
    const SQLValueStore *rightStore = nullptr;
    SQLValueStore result;

private:
    double ownCost;
};
