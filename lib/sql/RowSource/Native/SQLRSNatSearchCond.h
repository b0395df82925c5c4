// Native search conditions and their texts.
#pragma once

#include "sql/RowSource/Native/SQLRSNatValueExpr.h"

class SQLRSNatSearchCond {
public:
    SQLRSNatSearchCond() = default;
    SQLRSNatSearchCond(const SQLRSNatSearchCond &) = delete;
    SQLRSNatSearchCond &operator=(const SQLRSNatSearchCond &) = delete;
    virtual ~SQLRSNatSearchCond() = default;
    virtual Bool ContainsSubquery() const { return false; }
    virtual void print(Printer &, SQLRSNatPrintCtxt &) {}

    // Row comparison of the pairs the two lists give in step: "=" joins the pairs by AND;
    // "<>" by OR, in parentheses over several pairs so that an enclosing AND keeps its
    // meaning; the orderings lexicographically.
    void printComparison(Printer &printer, SQLRSNatPrintCtxt &ctxt, SQLRSNatValueExprList &left, SQLCompOperator op,
                         SQLRSNatValueExprList &right);
};

using SQLRSNatSearchCondList = List<RefPtr<SQLRSNatSearchCond>>;

// AND and OR over a list of operands, which they take.
class SQLRSNatConnective : public SQLRSNatSearchCond {
public:
    explicit SQLRSNatConnective(SQLRSNatSearchCondList *operands) : operands(operands) {}
    ~SQLRSNatConnective() override { delete operands; }
    Bool ContainsSubquery() const override;

    SQLRSNatSearchCondList *operands;
};

// Printed without parentheses.
class SQLRSNatAnd : public SQLRSNatConnective {
public:
    using SQLRSNatConnective::SQLRSNatConnective;
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override;
};

// Printed in parentheses.
class SQLRSNatOr : public SQLRSNatConnective {
public:
    using SQLRSNatConnective::SQLRSNatConnective;
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override;
};

class SQLRSNatComparison : public SQLRSNatSearchCond {
public:
    explicit SQLRSNatComparison(SQLCompOperator op) : op(op) {}
    Bool ContainsSubquery() const override {
        return SQLRSNatAnyContainsSubquery(left) || SQLRSNatAnyContainsSubquery(right);
    }
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override { printComparison(printer, ctxt, left, op, right); }

    SQLCompOperator op;
    SQLRSNatValueExprList left;
    SQLRSNatValueExprList right;
};

class SQLRSNatIsNull : public SQLRSNatSearchCond {
public:
    explicit SQLRSNatIsNull(RefPtr<SQLRSNatValueExpr> operand) : operand(std::move(operand)) {}
    Bool ContainsSubquery() const override { return operand->ContainsSubquery(); }
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override {
        operand->print(printer, ctxt);
        printer.Append(" is null");
    }

    RefPtr<SQLRSNatValueExpr> operand;
};

class SQLRSNatExistsSubquery : public SQLRSNatSearchCond {
public:
    explicit SQLRSNatExistsSubquery(RefPtr<SQLRSNatQuery> query);
    ~SQLRSNatExistsSubquery() override;
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override;

    RefPtr<SQLRSNatQuery> query;
};
