// A reference to a statement parameter: copies the value bound at each evaluation.
#pragma once

#include "sql/RowSource/SC/SQLRSSCValueExpr.h"
#include "sql/ValueStore/SQLValueStore.h"

// Stands for a statement parameter inside a value expression, as a leaf with no operands. Prepare
// hands out the address of the node's own store, and each Evaluate fills that store from the
// parameter, so a value bound later is seen at the next evaluation. The parameter must outlive the
// reference and its clones.
class SQLRSSCParameterRef : public SQLRSSCValueExpr {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_operand *createQPoperand(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                 MalId id) const override;
    // The parameter is not owned and is shared by every clone.
    explicit SQLRSSCParameterRef(const SQLParameter *parameter) : parameter(parameter) {}

    void Cost(double &subqueryCost, double &operationCost) const override {
        subqueryCost = 0;
        operationCost = 1;
    }
    void AcceptVisit(SQLVisitor &visitor) override;
    void GetColumnRefs(int, SQLRSSCColumnRefType, pSQLRSSCColumnRefList *) override {}
    SQLColumnDescriptor GetColumnDescriptor() const override;
    SQLTruthValue NullValueOnNullifiedCols(int, IntervalList *) override { return TV_UNKNOWN; }
    void Optimize() override {}
    // The address stays the same for the life of the node, so the caller may keep it; the value is
    // there only after Evaluate.
    const SQLValueStore *Prepare(SQLRSPrepareContext *) override { return &result; }
    void Evaluate() override;
    void Reset() override {}
    // The other expression's override does the comparing, which settles both types without a cast.
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameParameterRef(this); }
    // Identity of the parameter object decides, not the bound value: two parameters that both hold
    // 5 are different.
    Bool IsSameParameterRef(const SQLRSSCParameterRef *other) const override { return other->parameter == parameter; }
    Bool IsParameterRef() const override { return true; }
    // It is no column reference, so there is nothing to replace.
    SQLRSSCValueExpr *CRefs2ParameterRefs(int, intList *, pSQLParameterList *) override { return this; }
    void Log() const override;
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *) const override { return new SQLRSSCParameterRef(parameter); }

    const SQLParameter *GetParameter() const { return parameter; }

protected:
    const SQLParameter *parameter;
    SQLValueStore result;
};

// The reference to the company-number parameter.
class SQLRSSCCompnrParameterRef : public SQLRSSCParameterRef {
public:
    using SQLRSSCParameterRef::SQLRSSCParameterRef;
    Bool IsCompnrParameterRef() const override { return true; }
    void Log() const override;
    // Without this override a clone would be a plain SQLRSSCParameterRef and would lose the
    // company-number mark.
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *) const override {
        return new SQLRSSCCompnrParameterRef(parameter);
    }
};
