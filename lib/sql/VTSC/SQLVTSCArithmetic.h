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

protected:
    // Takes both operands; the line is the left operand's.
    SQLVTSCBinaryOperator(SQLVTSCValueExpr *left, SQLVTSCValueExpr *right);
    // A new operator of this class over l and r (taken).
    virtual SQLVTSCBinaryOperator *create(SQLVTSCValueExpr *l, SQLVTSCValueExpr *r) const = 0;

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

#define SQLVTSC_BINARY_OPERATOR(Class, Name)                                                     \
    class Class : public SQLVTSCBinaryOperator {                                                 \
    public:                                                                                      \
        Class(SQLVTSCValueExpr *l, SQLVTSCValueExpr *r) : SQLVTSCBinaryOperator(l, r) {}         \
        const char *GetClassName() const override { return Name; }                               \
                                                                                                 \
    protected:                                                                                   \
        SQLVTSCBinaryOperator *create(SQLVTSCValueExpr *l, SQLVTSCValueExpr *r) const override { \
            return new Class(l, r);                                                              \
        }                                                                                        \
    }

SQLVTSC_BINARY_OPERATOR(SQLVTSCAdd, "Add");
SQLVTSC_BINARY_OPERATOR(SQLVTSCSubtract, "Subtract");
SQLVTSC_BINARY_OPERATOR(SQLVTSCMultiply, "Multiply");
SQLVTSC_BINARY_OPERATOR(SQLVTSCDivide, "Divide");
SQLVTSC_BINARY_OPERATOR(SQLVTSCModulo, "Modulo");
SQLVTSC_BINARY_OPERATOR(SQLVTSCConcatenate, "Concatenate");

#undef SQLVTSC_BINARY_OPERATOR
