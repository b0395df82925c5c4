// The five arithmetic operators: NULL when either operand is (the right one is then not
// evaluated when the left is), otherwise the typed helper of the left value's type.
#pragma once

#include "sql/RowSource/SC/SQLRSSCArithmeticHelpers.h"
#include "sql/RowSource/SC/SQLRSSCDyadic.h"

// Holds the code that the five operators share and reaches each operator's own part through the
// template parameter. Derived supplies the static constants kHelpers, kLogName, kNetworkToken and
// kLineBetween, which are bound at compile time without virtual calls. Evaluate first has the
// dyadic base evaluate both operands, then lets the helper table compute into result. What stays
// in each operator is its visit, its result type and its comparison with another expression.
template <class Derived>
class SQLRSSCArithmeticOperator : public SQLRSSCDyadic {
public:
    // The operators differ on the network only by their token; the operands are written the same
    // way for all five.
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override {
        writeOperands(target, Derived::kNetworkToken, level, outer);
    }
    SQLRSSCArithmeticOperator(SQLRSSCValueExpr *left, SQLRSSCValueExpr *right) : SQLRSSCDyadic(left, right, 1) {}
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_operand *createQPoperand(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                 MalId id) const override;

    void Evaluate() override {
        // When evaluateOperands returns false no helper runs, so the helpers need no test for
        // NULL.
        if (evaluateOperands()) Derived::kHelpers.Apply(leftStore, rightStore, &result);
    }
    void Log() const override { logAs(Derived::kLogName, Derived::kLineBetween); }
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *parameters) const override {
        // Builds the concrete operator over cloned operands, so the copy shares no operand node
        // with this one. Derived must have a constructor from two operands, which each operator
        // gets by its using declaration.
        return new Derived(left->Clone(parameters), right->Clone(parameters));
    }

protected:
    // The result has no name, and its nullability comes from the operands, so an operator only has
    // to choose the type.
    SQLColumnDescriptor describe(SQLType type) const { return SQLColumnDescriptor("", type, operandsNullable(), 1); }
};

// Addition. Either operand may decide the result type, as an interval can stand before or after
// the date it is added to.
class SQLRSSCAdd : public SQLRSSCArithmeticOperator<SQLRSSCAdd> {
public:
    using SQLRSSCArithmeticOperator::SQLRSSCArithmeticOperator;
    static RefPtr<SQLRSNatValueExpr> createNative(SQLColumnRef2NatValueExprMap *map, SQLRSSCValueExpr *left,
                                                  SQLRSSCValueExpr *right);
    // Must be defined for each operator, since Evaluate in the base template reads it through
    // Derived.
    static const SQLArithmeticHelpers kHelpers;
    static constexpr const char *kLogName = "Add(";
    static constexpr SQLNWToken kNetworkToken = SQLNWTVEAdd;
    static constexpr bool kLineBetween = true;

    void AcceptVisit(SQLVisitor &visitor) override;
    SQLColumnDescriptor GetColumnDescriptor() const override;
    // Double dispatch: the other expression is asked through the method made for this class, so
    // both concrete classes are known without a cast. The other four operators compare the same
    // way, each through its own method.
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameAdd(this); }
    Bool IsSameAdd(const SQLRSSCAdd *other) const override { return sameOperands(other); }
};

// Subtraction. The order of the operands matters for the type as well: a date minus days is a
// date, while days minus a date has no result type of its own.
class SQLRSSCSubtract : public SQLRSSCArithmeticOperator<SQLRSSCSubtract> {
public:
    using SQLRSSCArithmeticOperator::SQLRSSCArithmeticOperator;
    static RefPtr<SQLRSNatValueExpr> createNative(SQLColumnRef2NatValueExprMap *map, SQLRSSCValueExpr *left,
                                                  SQLRSSCValueExpr *right);
    static const SQLArithmeticHelpers kHelpers;
    static constexpr const char *kLogName = "Subtract(";
    static constexpr SQLNWToken kNetworkToken = SQLNWTVESubtract;
    static constexpr bool kLineBetween = true;

    void AcceptVisit(SQLVisitor &visitor) override;
    SQLColumnDescriptor GetColumnDescriptor() const override;
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameSubtract(this); }
    Bool IsSameSubtract(const SQLRSSCSubtract *other) const override { return sameOperands(other); }
};

// Multiplication. An interval may stand on either side of a number, but its helpers accept no date
// or timestamp as a factor.
class SQLRSSCMultiply : public SQLRSSCArithmeticOperator<SQLRSSCMultiply> {
public:
    using SQLRSSCArithmeticOperator::SQLRSSCArithmeticOperator;
    static RefPtr<SQLRSNatValueExpr> createNative(SQLColumnRef2NatValueExprMap *map, SQLRSSCValueExpr *left,
                                                  SQLRSSCValueExpr *right);
    static const SQLArithmeticHelpers kHelpers;
    static constexpr const char *kLogName = "Multiply(";
    static constexpr SQLNWToken kNetworkToken = SQLNWTVEMultiply;
    static constexpr bool kLineBetween = false;

    void AcceptVisit(SQLVisitor &visitor) override;
    SQLColumnDescriptor GetColumnDescriptor() const override;
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameMultiply(this); }
    Bool IsSameMultiply(const SQLRSSCMultiply *other) const override { return sameOperands(other); }
};

// Division. Two integers are divided as REAL, so 7 by 2 gives 3.5, and a zero divisor throws.
class SQLRSSCDivide : public SQLRSSCArithmeticOperator<SQLRSSCDivide> {
public:
    using SQLRSSCArithmeticOperator::SQLRSSCArithmeticOperator;
    static RefPtr<SQLRSNatValueExpr> createNative(SQLColumnRef2NatValueExprMap *map, SQLRSSCValueExpr *left,
                                                  SQLRSSCValueExpr *right);
    static const SQLArithmeticHelpers kHelpers;
    static constexpr const char *kLogName = "Divide(";
    static constexpr SQLNWToken kNetworkToken = SQLNWTVEDivide;
    static constexpr bool kLineBetween = false;

    void AcceptVisit(SQLVisitor &visitor) override;
    SQLColumnDescriptor GetColumnDescriptor() const override { return describe(JSQL_REAL); }
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameDivide(this); }
    Bool IsSameDivide(const SQLRSSCDivide *other) const override { return sameOperands(other); }
};

// Remainder of two integers, the only operator here with a single helper.
class SQLRSSCModulo : public SQLRSSCArithmeticOperator<SQLRSSCModulo> {
public:
    using SQLRSSCArithmeticOperator::SQLRSSCArithmeticOperator;
    static RefPtr<SQLRSNatValueExpr> createNative(SQLColumnRef2NatValueExprMap *map, SQLRSSCValueExpr *left,
                                                  SQLRSSCValueExpr *right);
    static const SQLArithmeticHelpers kHelpers;
    static constexpr const char *kLogName = "Modulo(";
    static constexpr SQLNWToken kNetworkToken = SQLNWTVEModulo;
    static constexpr bool kLineBetween = false;

    void AcceptVisit(SQLVisitor &visitor) override;
    // Constant, because that one helper stores nothing but an INTEGER.
    SQLColumnDescriptor GetColumnDescriptor() const override { return describe(JSQL_INTEGER); }
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameModulo(this); }
    Bool IsSameModulo(const SQLRSSCModulo *other) const override { return sameOperands(other); }
};
