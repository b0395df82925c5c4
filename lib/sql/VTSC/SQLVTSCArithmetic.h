// The two-operand operators: + - * / \ and concatenation (& or ||), each owning both operands.
#pragma once

#include "sql/VTSC/SQLVTSCValueExpr.h"

class SQLVTSCBinaryOperator : public SQLVTSCValueExpr {
public:
    ~SQLVTSCBinaryOperator() override;
    const SQLVTSCValueExpr *GetLeft() const { return left; }
    const SQLVTSCValueExpr *GetRight() const { return right; }
    virtual const char *GetClassName() const = 0;
    void Log() const override;
    // The same operator over copies of both operands, on line 0.
    SQLVTSCValueExpr *Copy() override;
    void MapColumnIds(int level, SQLColumnIdMappingList *mappings) override;
    // The run-time operator of this class over both operands' run-time forms.
    SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context) override;

protected:
    // Takes both operands; the line is the left operand's.
    SQLVTSCBinaryOperator(SQLVTSCValueExpr *left, SQLVTSCValueExpr *right);
    // Left operand the same as other's left, right as right (order matters).
    Bool sameOperands(const SQLVTSCBinaryOperator *other) const;
    // A new operator of this class over l and r (taken).
    virtual SQLVTSCBinaryOperator *create(SQLVTSCValueExpr *l, SQLVTSCValueExpr *r) const = 0;
    // The run-time operator of this class over l and r (taken once it is built).
    virtual SQLRSSCValueExpr *createRS(SQLRSSCValueExpr *l, SQLRSSCValueExpr *r) const = 0;

private:
    SQLVTSCValueExpr *left;
    SQLVTSCValueExpr *right;

public:
    // Type inference by the operator's rule tables (42T08, 42T18); both operands must be
    // single values (42I50).
    const char *GetOperatorSymbol() const;
    // Both operands, each a single value (42I10 for a combined column).
    SQLVTSCValueExpr *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                          SQLVTWhereUsedMgr *whereUsed, Bool inExpression) override;
    void ValidateTypes() const override;
    void ValidateArrayUsage() const override;
    void GetPossibleTypes(SQLTypeSet *types) const override;
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;
};

#define SQLVTSC_BINARY_OPERATOR(Kind)                                                                             \
    class SQLVTSC##Kind : public SQLVTSCBinaryOperator {                                                          \
    public:                                                                                                       \
        SQLVTSC##Kind(SQLVTSCValueExpr *l, SQLVTSCValueExpr *r) : SQLVTSCBinaryOperator(l, r) {}                  \
        const char *GetClassName() const override { return #Kind; }                                               \
        Bool IsSameValueExpr2(const SQLVTSCValueExpr *other) const override { return other->IsSame##Kind(this); } \
        Bool IsSame##Kind(const SQLVTSC##Kind *other) const override { return sameOperands(other); }              \
                                                                                                                  \
    protected:                                                                                                    \
        SQLVTSCBinaryOperator *create(SQLVTSCValueExpr *l, SQLVTSCValueExpr *r) const override {                  \
            return new SQLVTSC##Kind(l, r);                                                                       \
        }                                                                                                         \
        SQLRSSCValueExpr *createRS(SQLRSSCValueExpr *l, SQLRSSCValueExpr *r) const override;                      \
    }

SQLVTSC_BINARY_OPERATOR(Add);
SQLVTSC_BINARY_OPERATOR(Subtract);
SQLVTSC_BINARY_OPERATOR(Multiply);
SQLVTSC_BINARY_OPERATOR(Divide);
SQLVTSC_BINARY_OPERATOR(Modulo);
SQLVTSC_BINARY_OPERATOR(Concatenate);

#undef SQLVTSC_BINARY_OPERATOR
