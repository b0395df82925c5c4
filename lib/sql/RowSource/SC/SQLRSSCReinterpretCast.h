// Reinterprets an INTEGER or REAL as a DATE, TIMESTAMP or interval without converting units.
#pragma once

#include "sql/RowSource/SC/SQLRSSCValueExpr.h"
#include "sql/ValueStore/SQLValueStore.h"

// Wraps one numeric expression, which it owns, and presents its value under another type. Column
// references, optimizing and the nullability question go straight to the operand; the cast adds
// its target type and a result store of its own. Prepare must run before Evaluate, since it
// supplies the operand's store.
class SQLRSSCReinterpretCast : public SQLRSSCValueExpr {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_operand *createQPoperand(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                 MalId id) const override;
    // Takes ownership of the operand.
    SQLRSSCReinterpretCast(SQLRSSCValueExpr *operand, SQLType target) : operand(operand), target(target) {}
    ~SQLRSSCReinterpretCast() override { delete operand; }

    void Cost(double &subqueryCost, double &operationCost) const override;
    void AcceptVisit(SQLVisitor &visitor) override;
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override {
        operand->GetColumnRefs(level, type, list);
    }
    SQLColumnDescriptor GetColumnDescriptor() const override;
    // The cast yields NULL exactly when its operand does, so the operand's answer holds for both.
    SQLTruthValue NullValueOnNullifiedCols(int level, IntervalList *columns) override {
        return operand->NullValueOnNullifiedCols(level, columns);
    }
    void Optimize() override { operand->Optimize(); }
    const SQLValueStore *Prepare(SQLRSPrepareContext *context) override;
    // Out of range for the target: 22008 (DATE, INTERVAL_DAYS) or 22003 (the rest).
    void Evaluate() override;
    void Reset() override {}
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameReinterpretCast(this); }
    // The target counts as well as the operand: the same number cast to DATE and to TIMESTAMP
    // gives different values.
    Bool IsSameReinterpretCast(const SQLRSSCReinterpretCast *other) const override {
        return other->target == target && operand->IsSameValueExpr(other->operand);
    }
    SQLRSSCValueExpr *CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override {
        // The call may return another node in place of a column reference, so the member has to
        // take the result.
        operand = operand->CRefs2ParameterRefs(level, columns, parameters);
        return this;
    }
    void Log() const override;
    // The clone gets its own operand but no operand store, so it needs a Prepare of its own.
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *parameters) const override {
        return new SQLRSSCReinterpretCast(operand->Clone(parameters), target);
    }

private:
    SQLRSSCValueExpr *operand;
    // Points to a store handed out by the operand's Prepare, null until then, and is not deleted
    // here.
    const SQLValueStore *operandStore = nullptr;
    SQLType target;
    SQLValueStore result;
};
