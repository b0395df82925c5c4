// Native value expressions: the nodes a native statement's values are made of, shared
// through RefPtr, each printing its exact text.
#pragma once

#include "sql/RowSource/Native/SQLRSNatPrint.h"
#include "sql/Templates/Instances/List.h"
#include "sql/Templates/Instances/RefPtr.h"
#include "sql/Type/SQLColumnDescriptor.h"
#include "sql/ValueStore/SQLValueStore.h"

struct _dbs_column;
class SQLParameter;
class SQLRSNatQuery;

class SQLRSNatValueExpr {
public:
    SQLRSNatValueExpr() = default;
    SQLRSNatValueExpr(const SQLRSNatValueExpr &) = delete;
    SQLRSNatValueExpr &operator=(const SQLRSNatValueExpr &) = delete;
    virtual ~SQLRSNatValueExpr() = default;
    virtual int NumNativeCols() const { return 1; }
    virtual Bool IsSplitOrCompressedColRef() const { return false; }
    virtual const _dbs_column *GetDbsBaseColumn() const { return nullptr; }
    virtual Bool IsColumnRef() const { return false; }
    virtual Bool IsArrayColumnRef() const { return false; }
    virtual Bool IsMLFColumnRef() const { return false; }
    virtual Bool IsMLOneLang() const { return false; }
    virtual Bool IsParameterRef() const { return false; }
    virtual Bool IsOuterColumnRef() const { return false; }
    virtual Bool ContainsSubquery() const { return false; }
    virtual void print(Printer &, SQLRSNatPrintCtxt &) {}
};

using SQLRSNatValueExprList = List<RefPtr<SQLRSNatValueExpr>>;

// True when some node of the list has a subquery.
template <class L>
Bool SQLRSNatAnyContainsSubquery(const L &list) {
    auto &walk = const_cast<L &>(list);
    for (Bool more = walk.First(); more; more = walk.Next())
        if (walk.GetCurrent()->ContainsSubquery()) return true;
    return false;
}
// The nodes of a list printed with separator between them.
template <class L>
void SQLRSNatPrintSeparated(Printer &printer, SQLRSNatPrintCtxt &ctxt, L &list, const char *separator) {
    Bool first = true;
    for (Bool more = list.First(); more; more = list.Next()) {
        if (!first) printer.Append(separator);
        first = false;
        list.GetCurrent()->print(printer, ctxt);
    }
}

// A select item: the expression, with its output name when it has one.
class SQLRSNatValueExprAlias : public SQLRSNatValueExpr {
public:
    SQLRSNatValueExprAlias(RefPtr<char> name, RefPtr<SQLRSNatValueExpr> expression)
        : name(std::move(name)), expression(std::move(expression)) {}
    int NumNativeCols() const override { return expression->NumNativeCols(); }
    Bool IsSplitOrCompressedColRef() const override { return expression->IsSplitOrCompressedColRef(); }
    const _dbs_column *GetDbsBaseColumn() const override { return expression->GetDbsBaseColumn(); }
    Bool IsArrayColumnRef() const override { return expression->IsArrayColumnRef(); }
    Bool IsMLFColumnRef() const override { return expression->IsMLFColumnRef(); }
    Bool IsMLOneLang() const override { return expression->IsMLOneLang(); }
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override;

    RefPtr<char> name;
    RefPtr<SQLRSNatValueExpr> expression;
};

using SQLRSNatSelectList = List<RefPtr<SQLRSNatValueExprAlias>>;

// 0 add, 1 subtract, 2 multiply, 3 divide, 4 concatenate.
class SQLRSNatBinaryExpr : public SQLRSNatValueExpr {
public:
    SQLRSNatBinaryExpr(RefPtr<SQLRSNatValueExpr> left, RefPtr<SQLRSNatValueExpr> right, int op)
        : left(std::move(left)), right(std::move(right)), op(op) {}
    Bool ContainsSubquery() const override { return left->ContainsSubquery() || right->ContainsSubquery(); }
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override;

    RefPtr<SQLRSNatValueExpr> left;
    RefPtr<SQLRSNatValueExpr> right;
    int op;
};

// A function of the database, printed by name; takes the argument list.
class SQLRSNatPTFunc : public SQLRSNatValueExpr {
public:
    SQLRSNatPTFunc(const char *name, SQLRSNatValueExprList *arguments);
    ~SQLRSNatPTFunc() override;
    Bool ContainsSubquery() const override { return SQLRSNatAnyContainsSubquery(*arguments); }
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override;

    char *name;
    SQLRSNatValueExprList *arguments;
};

class SQLRSNatSFCCountStar : public SQLRSNatValueExpr {
public:
    void print(Printer &printer, SQLRSNatPrintCtxt &) override { printer.Append("COUNT(*)"); }
};

class SQLRSNatScalarSubquery : public SQLRSNatValueExpr {
public:
    explicit SQLRSNatScalarSubquery(RefPtr<SQLRSNatQuery> query);
    ~SQLRSNatScalarSubquery() override;
    Bool ContainsSubquery() const override { return true; }
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override;

    RefPtr<SQLRSNatQuery> query;
};

class SQLRSNatIntConst : public SQLRSNatValueExpr {
public:
    explicit SQLRSNatIntConst(int value) : value(value) {}
    void print(Printer &printer, SQLRSNatPrintCtxt &) override;

    int value;
};

// Refuses a value that is not finite: SQL has no literal for it.
class SQLRSNatRealConst : public SQLRSNatValueExpr {
public:
    explicit SQLRSNatRealConst(double value);
    void print(Printer &printer, SQLRSNatPrintCtxt &) override;

    double value;
};

// A "?" marker: a statement parameter, a value of an enclosing query outside the
// statement (negative scope level) or a constant sent as a bound value.
class SQLRSNatParameterRef : public SQLRSNatValueExpr {
public:
    // Takes descriptor (may be null).
    SQLRSNatParameterRef(SQLParameter *parameter, int scopeLevel, SQLColumnDescriptor *descriptor);
    ~SQLRSNatParameterRef() override { delete descriptor; }
    Bool IsParameterRef() const override { return true; }
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override;
    SQLType GetType() const;

    SQLParameter *parameter;
    int scopeLevel;
    SQLColumnDescriptor *descriptor;
    SQLValueStore value;
};
