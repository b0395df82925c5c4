// The dyadic string and array operators: || of two STRINGs or two RAWs, and an element of
// an array column by its number (counted from 1).
#pragma once

#include "sql/RowSource/SC/SQLRSSCDyadic.h"

class SQLRSSCConcatenate : public SQLRSSCDyadic {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_operand *createQPoperand(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                 MalId id) const override;
    SQLRSSCConcatenate(SQLRSSCValueExpr *left, SQLRSSCValueExpr *right) : SQLRSSCDyadic(left, right, 10) {}

    void AcceptVisit(SQLVisitor &visitor) override;
    SQLColumnDescriptor GetColumnDescriptor() const override;
    void Evaluate() override {
        if (evaluateOperands()) result.Concatenate(leftStore, rightStore);
    }
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameConcatenate(this); }
    Bool IsSameConcatenate(const SQLRSSCConcatenate *other) const override { return sameOperands(other); }
    void Log() const override { logAs("Concatenate(", false); }
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *parameters) const override {
        return new SQLRSSCConcatenate(left->Clone(parameters), right->Clone(parameters));
    }
};

// Left operand the array, right operand the index; the index is evaluated first.
class SQLRSSCIndexing : public SQLRSSCDyadic {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    SQLRSSCIndexing(SQLRSSCValueExpr *array, SQLRSSCValueExpr *index) : SQLRSSCDyadic(array, index, 10) {}

    void AcceptVisit(SQLVisitor &visitor) override;
    SQLColumnDescriptor GetColumnDescriptor() const override;
    SQLTruthValue NullValueOnNullifiedCols(int level, IntervalList *columns) override;
    // An index outside the array raises QP999 (308) before the array is read when below 1.
    void Evaluate() override;
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameIndexing(this); }
    Bool IsSameIndexing(const SQLRSSCIndexing *other) const override { return sameOperands(other); }
    Bool IsIndexing() const override { return true; }
    void Log() const override { logAs("Indexing(", false); }
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *parameters) const override {
        return new SQLRSSCIndexing(left->Clone(parameters), right->Clone(parameters));
    }
};
