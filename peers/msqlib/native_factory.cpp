// The factory's renderings and refusals.
#include "native_factory.h"

#include <string>
#include <vector>

#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/RowSource/Native/SQLRSNatColumnRefs.h"
#include "sql/RowSource/Native/SQLRSNatCursorSpec.h"
#include "sql/RowSource/Native/SQLRSNatPrint.h"
#include "sql/RowSource/Native/SQLRSNatTable.h"
#include "sql/RowSource/SC/SQLRSSCSearchCond.h"
#include "sql/RowSource/SC/SQLRSSCValueExpr.h"
#include "sql/RowSource/SQLRowSource.h"
#include "sql_expr.h"

namespace msqlib {

namespace {

using ValueRef = RefPtr<SQLRSNatValueExpr>;
using CondRef = RefPtr<SQLRSNatSearchCond>;

// Fixed texts around value operands: text[0] v[0] text[1] v[1] ... text[n].
class Rendered : public SQLRSNatValueExpr {
public:
    // Needs one more text than values, and one more again when a query is given, because print
    // walks the texts and fills the gap after each. A value with no text at its index would never
    // be printed.
    Rendered(std::vector<std::string> texts, std::vector<ValueRef> values, RefPtr<SQLRSNatQuery> query = {})
        : texts(std::move(texts)), values(std::move(values)), query(std::move(query)) {}
    Bool ContainsSubquery() const override {
        // The query is not among the values, so it is tested apart; otherwise a subquery nested in
        // an operand counts as well.
        if (query.Get()) return true;
        for (const ValueRef &v : values)
            if (v->ContainsSubquery()) return true;
        return false;
    }
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override {
        for (size_t i = 0; i < texts.size(); ++i) {
            printer.Append(texts[i].c_str());
            if (i < values.size()) values[i]->print(printer, ctxt);
            // The query takes the gap after the last value. CreateInSubquery passes three texts
            // and one value, so the output runs "(" value, " IN (" query, "))".
            if (i == values.size() && query.Get()) query->print(printer, ctxt);
        }
    }

private:
    std::vector<std::string> texts;
    std::vector<ValueRef> values;
    RefPtr<SQLRSNatQuery> query;  // printed after the last value
};

// The same for a condition over values and conditions.
class RenderedCondition : public SQLRSNatSearchCond {
public:
    // Texts, values and query go into one Rendered node, so the gap rule of that class holds here
    // too. Only the conditions are kept apart, since they are of another node type.
    RenderedCondition(std::vector<std::string> texts, std::vector<ValueRef> values, std::vector<CondRef> conditions,
                      RefPtr<SQLRSNatQuery> query = {})
        : value(new Rendered(std::move(texts), std::move(values), std::move(query))),
          conditions(std::move(conditions)) {}
    Bool ContainsSubquery() const override {
        for (const CondRef &c : conditions)
            if (c->ContainsSubquery()) return true;
        return value->ContainsSubquery();
    }
    void print(Printer &printer, SQLRSNatPrintCtxt &ctxt) override {
        value->print(printer, ctxt);
        // Conditions follow the whole text, and nothing is printed between them. The text must
        // therefore end with the opening parenthesis that the ")" here closes, and a second
        // condition would need a separator that this loop does not write.
        for (const CondRef &c : conditions) {
            c->print(printer, ctxt);
            printer.Append(")");
        }
    }

private:
    ValueRef value;
    std::vector<CondRef> conditions;  // each printed then closed: "NOT(" c ")"
};

// Keeps the text as given and quotes it only when printed, so it must be handed over unquoted.
class Literal : public SQLRSNatValueExpr {
public:
    explicit Literal(std::string text) : text(std::move(text)) {}
    void print(Printer &printer, SQLRSNatPrintCtxt &) override {
        SQLRSNatAppendQuoted(printer, text.data(), static_cast<int>(text.size()));
    }

private:
    std::string text;
};

// Being noreturn, it lets functions that return a node end in a refusal without a return
// statement. As it throws, whatever a caller has allocated by then must already have an owner or
// be freed in a catch.
[[noreturn]] void refuse(const std::string &what) { throw SQLExUnsupported((what + " not run by msqlib").c_str()); }

// The expression builds its own node against the map, which resolves its column references. The
// result carries no collation; operands whose string order matters go through compared instead.
ValueRef translated(SQLColumnRef2NatValueExprMap *map, const SQLRSSCValueExpr *e) {
    return e->createNatValueExpr(map, nullptr);
}

// Besides giving the type, this is where array operands are turned away, so callers ask for the
// type before they translate an operand.
SQLType typeOf(const SQLRSSCValueExpr *e) {
    SQLColumnDescriptor d = e->GetColumnDescriptor();
    if (d.depth > 1) refuse("An array operand");
    return d.type;
}

bool number(SQLType t) { return t == JSQL_INTEGER || t == JSQL_REAL; }

// Values the engine compares with each other in SQLite's order: numbers with numbers,
// strings blank-padded (the collation), dates and the rest with their own type.
void requireComparable(SQLType a, SQLType b) {
    // Mixed numbers pass before the equality test below, so INTEGER against REAL is accepted while
    // DATE against TIMESTAMP is refused.
    if (number(a) && number(b)) return;
    if (a != b) refuse("A comparison of types " + std::to_string(a) + " and " + std::to_string(b));
    // Equal types are not enough: a type outside this list is refused even against itself.
    if (a != JSQL_STRING && a != JSQL_DATE && a != JSQL_TIMESTAMP && a != JSQL_INTERVAL_DAYS &&
        a != JSQL_INTERVAL_SECONDS)
        refuse("A comparison of type " + std::to_string(a));
}

// The leading blank lets the clause be appended directly to an operand's text.
std::string collation() { return std::string(" COLLATE ") + msqlite::kStringCollation; }

// A string operand carries the string collation (blank-padded, in the engine's order), the one
// of the string key indexes, so that SQLite searches them.
ValueRef compared(SQLColumnRef2NatValueExprMap *map, const SQLRSSCValueExpr *e, SQLType type) {
    ValueRef v = translated(map, e);
    if (type != JSQL_STRING) return v;
    return ValueRef(new Rendered({"(", collation() + ")"}, {v}));
}

void translatePairs(SQLRSNatComparison &node, SQLColumnRef2NatValueExprMap *map, pSQLRSSCValueExprList *left,
                    pSQLRSSCValueExprList *right) {
    // Equal lengths are what keep rs[i] in range in the loop below.
    if (left->NrElements() == 0 || left->NrElements() != right->NrElements()) refuse("An empty comparison");
    std::vector<SQLRSSCValueExpr *> rs;
    // The lists are walked through a cursor of their own (First, Next, GetCurrent), so the right
    // side is copied out first and then indexed in step with the left.
    for (Bool more = right->First(); more; more = right->Next()) rs.push_back(right->GetCurrent());
    size_t i = 0;
    for (Bool more = left->First(); more; more = left->Next(), ++i) {
        SQLType a = typeOf(left->GetCurrent()), b = typeOf(rs[i]);
        // Checked for each pair before either side is translated, so a row comparison is refused
        // as a whole if one pair does not fit.
        requireComparable(a, b);
        node.left.Append(compared(map, left->GetCurrent(), a));
        node.right.Append(compared(map, rs[i], b));
    }
}

CondRef comparison(SQLColumnRef2NatValueExprMap *map, SQLCompOperator op, pSQLRSSCValueExprList *left,
                   pSQLRSSCValueExprList *right) {
    // A range test on the enumeration: it relies on the six plain comparison operators lying
    // between SQL_COMP_EQ and SQL_COMP_GE.
    if (op < SQL_COMP_EQ || op > SQL_COMP_GE) refuse("Comparison operator " + std::to_string(op));
    auto *node = new SQLRSNatComparison(op);
    // The reference takes the node before the pairs are translated, so a refusal thrown from
    // translatePairs releases it.
    CondRef result(node);
    translatePairs(*node, map, left, right);
    return result;
}

// op64 0 add, 1 subtract, 2 multiply: integers wrap in 32 bits, other numbers through eng_real.
ValueRef arithmetic(SQLColumnRef2NatValueExprMap *map, SQLRSSCValueExpr *l, SQLRSSCValueExpr *r, int op) {
    static const char *const ops[] = {"+", "-", "*"};
    SQLType a = typeOf(l), b = typeOf(r);
    if (!number(a) || !number(b)) refuse("Arithmetic on types " + std::to_string(a) + " and " + std::to_string(b));
    ValueRef lv = translated(map, l), rv = translated(map, r);
    // SQLite computes integers in 64 bits, so the wrap is written into the text: shift up by 2^31,
    // keep the low 32 bits, shift back. For 2147483647 + 1 the sum 2147483648 becomes 4294967296,
    // the mask leaves 0, and the result is -2147483648. Even the largest product of two 32-bit
    // operands, 2^62, fits in 64 bits before the mask. The parentheses around each operand keep
    // its own operators from binding to the outer one.
    if (a == JSQL_INTEGER && b == JSQL_INTEGER)
        return ValueRef(new Rendered(
            {"(((((", std::string(")") + ops[op] + "(", ")) + 2147483648) & 4294967295) - 2147483648)"}, {lv, rv}));
    // Reached when at least one side is REAL. The operation travels as the first argument, so a
    // multiplication prints as eng_real(2,l,r).
    return ValueRef(new Rendered({"eng_real(" + std::to_string(op) + ",", ",", ")"}, {lv, rv}));
}

SQLRSNatSearchCondList *conditionsOf(SQLColumnRef2NatValueExprMap *map, pSQLRSSCSearchCondList *operands) {
    auto *list = new SQLRSNatSearchCondList;
    try {
        for (Bool more = operands->First(); more; more = operands->Next())
            list->Append(operands->GetCurrent()->createNatSearchCond(map, nullptr));
    } catch (...) {
        // An operand may refuse after earlier ones were appended. The list is still a bare pointer
        // at this point, so it is freed before the exception goes on; on success it passes to the
        // And or Or node built by the caller.
        delete list;
        throw;
    }
    return list;
}

}  // namespace

NativeFactory &NativeFactory::Instance() {
    // The local static is initialised once even if several threads make the first call together.
    static NativeFactory *factory = new NativeFactory;  // lives as long as the library
    return *factory;
}

SQLRSNatDerivedTable *NativeFactory::CreateDerivedTable() { return new SQLRSNatDerivedTable; }

// The text is taken by length, not up to a terminating zero, so length must not be negative.
SQLRSNatValueExpr *NativeFactory::CreateStringConst(const char *text, int length) {
    return new Literal(std::string(text, static_cast<size_t>(length)));
}

ValueRef NativeFactory::CreateAdd(Map *map, SQLRSSCValueExpr *l, SQLRSSCValueExpr *r) {
    return arithmetic(map, l, r, 0);
}
ValueRef NativeFactory::CreateSubtract(Map *map, SQLRSSCValueExpr *l, SQLRSSCValueExpr *r) {
    return arithmetic(map, l, r, 1);
}
ValueRef NativeFactory::CreateMultiply(Map *map, SQLRSSCValueExpr *l, SQLRSSCValueExpr *r) {
    return arithmetic(map, l, r, 2);
}

ValueRef NativeFactory::CreateDivide(Map *map, SQLRSSCValueExpr *l, SQLRSSCValueExpr *r) {
    // INTEGER and REAL may be mixed here, unlike in CreateModulo. The operands stand between
    // commas of a function call and so need no parentheses of their own.
    if (!number(typeOf(l)) || !number(typeOf(r))) refuse("A quotient of other than numbers");
    return ValueRef(new Rendered({"eng_div(", ",", ")"}, {translated(map, l), translated(map, r)}));
}

ValueRef NativeFactory::CreateModulo(Map *map, SQLRSSCValueExpr *l, SQLRSSCValueExpr *r) {
    if (typeOf(l) != JSQL_INTEGER || typeOf(r) != JSQL_INTEGER) refuse("A modulo of other than integers");
    return ValueRef(new Rendered({"eng_mod(", ",", ")"}, {translated(map, l), translated(map, r)}));
}

// Kept in the engine: their engine meaning (trailing blanks of fixed strings, UXS
// characters, the engine's conversions) has no rendering here yet.
ValueRef NativeFactory::CreateConcatenate(Map *, SQLRSSCValueExpr *, SQLRSSCValueExpr *) { refuse("Concatenation"); }
ValueRef NativeFactory::CreateCast(Map *, SQLRSSCValueExpr *, const SQLDataType *) { refuse("CAST"); }
ValueRef NativeFactory::CreateExtract(Map *, SQLRSSCValueExpr *, int) { refuse("EXTRACT"); }
ValueRef NativeFactory::CreateFold(Map *, SQLRSSCValueExpr *, int) { refuse("UPPER/LOWER"); }
ValueRef NativeFactory::CreateSubstr(Map *, SQLRSSCValueExpr *, SQLRSSCValueExpr *, SQLRSSCValueExpr *) {
    refuse("SUBSTRING");
}
ValueRef NativeFactory::CreateSimpleCase(Map *, SQLRSSCValueExpr *, const SQLRSSCCase::WhenClauseList *,
                                         SQLRSSCValueExpr *) {
    refuse("CASE");
}
ValueRef NativeFactory::CreateSearchedCase(Map *, const SQLRSSCCase::WhenClauseList *, SQLRSSCValueExpr *) {
    refuse("CASE");
}
ValueRef NativeFactory::CreateCoalesce(Map *, const SQLRSSCCase::WhenClauseList *) { refuse("COALESCE"); }
ValueRef NativeFactory::CreateTrim(Map *, int, RefPtr<SQLRSSCValueExpr> *, RefPtr<SQLRSSCValueExpr> *) {
    refuse("TRIM");
}
// Only constants are refused: operands of the two interval types still pass requireComparable.
ValueRef NativeFactory::CreateIntervalDaysConst(Map *, int) { refuse("An interval constant"); }
ValueRef NativeFactory::CreateIntervalSecondsConst(Map *, int) { refuse("An interval constant"); }
ValueRef NativeFactory::CreateRawConst(Map *, const void *, int) { refuse("A raw constant"); }

// Printed as a bare integer, so 5 gives "5" and -5 gives " -5". Without the blank, a minus sign in
// front would form "--", which starts a comment in SQL.
ValueRef NativeFactory::CreateTimestampConst(Map *, int64_t value) {
    // A negative value follows an operator only after a blank.
    return ValueRef(new Rendered({(value < 0 ? " " : "") + std::to_string(value)}, {}));
}

ValueRef NativeFactory::CreateSetFunction(DynamicArray<ValueRef> *inputs, int function,
                                          RefPtr<SQLRSSCValueExpr> argument) {
    // Taken for every function, COUNT included, so an array argument is refused whatever the
    // function.
    SQLType type = typeOf(argument.Get());
    std::string open;
    switch (function) {
        case 0:
        case 1:
            // Strings are admitted because the collation added below gives them the engine's
            // order; types not named here are refused.
            if (!number(type) && type != JSQL_STRING && type != JSQL_DATE && type != JSQL_TIMESTAMP)
                refuse("MIN/MAX of type " + std::to_string(type));
            open = function == 0 ? "MIN(" : "MAX(";
            break;
        case 2:
            if (!number(type)) refuse("SUM of type " + std::to_string(type));
            open = type == JSQL_INTEGER ? "eng_isum(" : "SUM(";  // the engine's INTEGER sum stops at 32 bits
            break;
        case 3:
            if (!number(type)) refuse("AVG of type " + std::to_string(type));
            open = "AVG(";
            break;
        case 4:
            // No type test: counting needs neither an order nor arithmetic.
            open = "COUNT(";
            break;
        default:
            refuse("Set function " + std::to_string(function));
    }
    // The argument's level-0 columns are the inputs.
    struct Inputs {
        SQLColumnRef2NatValueExprMap map;
        explicit Inputs(DynamicArray<ValueRef> *level) { map.Push(level); }
        // Popping in the destructor keeps the map balanced when translating the argument throws.
        ~Inputs() { map.Pop(); }
    } scope(inputs);
    // Translated with the map of this scope and not the caller's, so the argument's columns
    // resolve to the inputs of the aggregation.
    std::vector<ValueRef> operands{translated(&scope.map, argument.Get())};
    // Only MIN and MAX depend on order. For a string, MAX prints as "MAX(" argument, then the
    // COLLATE clause and ")", since SQLite's aggregate compares by the collation of its argument.
    const bool ordered = function <= 1 && type == JSQL_STRING;
    return ValueRef(new Rendered({open, ordered ? collation() + ")" : ")"}, std::move(operands)));
}

ValueRef NativeFactory::CreateParameterRef(Map *, SQLParameter *parameter) {
    if (parameter->GetDimension() > 1) refuse("An array parameter");
    return ValueRef(new SQLRSNatParameterRef(parameter, 0, nullptr));
}

ValueRef NativeFactory::CreateOuterColumnRef(Map *, int level, int columnId, const SQLColumnDescriptor *descriptor) {
    if (descriptor->depth > 1) refuse("An outer array column");
    return ValueRef(new NativeOuterColumn(level, columnId, *descriptor));
}

ValueRef NativeFactory::CreateValueParameter(Map *, const SQLValueStore *value) {
    if (value->type == JSQL_ARRAY || value->type == JSQL_ML_STRING)
        refuse("A constant of type " + std::to_string(value->type));
    // The constant is held in the node's own value store and not printed as text. Null parameter
    // and level -1 set it apart from the nodes of CreateParameterRef (level 0) and
    // CreateOuterColumnRef.
    auto *node = new SQLRSNatParameterRef(nullptr, -1, nullptr);
    ValueRef result(node);
    node->value.Copy(value);
    return result;
}

CondRef NativeFactory::CreateAnd(Map *map, pSQLRSSCSearchCondList *operands) {
    return CondRef(new SQLRSNatAnd(conditionsOf(map, operands)));
}

CondRef NativeFactory::CreateOr(Map *map, pSQLRSSCSearchCondList *operands) {
    return CondRef(new SQLRSNatOr(conditionsOf(map, operands)));
}

CondRef NativeFactory::CreateNot(Map *map, SQLRSSCSearchCond *operand) {
    // The single text "NOT(" leaves the closing parenthesis to RenderedCondition::print.
    return CondRef(new RenderedCondition({"NOT("}, {}, {operand->createNatSearchCond(map, nullptr)}));
}

CondRef NativeFactory::CreateComparison(Map *map, SQLCompOperator op, pSQLRSSCValueExprList *left,
                                        pSQLRSSCValueExprList *right) {
    return comparison(map, op, left, right);
}

CondRef NativeFactory::CreateBetween(Map *map, pSQLRSSCValueExprList *values, pSQLRSSCValueExprList *low,
                                     pSQLRSSCValueExprList *high) {
    auto *both = new SQLRSNatSearchCondList;
    // The And node is built around the still empty list, so both parts already have an owner if
    // either comparison refuses.
    CondRef result(new SQLRSNatAnd(both));
    // The values are translated once for each bound, so they appear twice in the statement: 5
    // BETWEEN 1 AND 9 becomes 5 >= 1 AND 5 <= 9.
    both->Append(comparison(map, SQL_COMP_GE, values, low));
    both->Append(comparison(map, SQL_COMP_LE, values, high));
    return result;
}

CondRef NativeFactory::CreateInSet(Map *map, SQLRSSCValueExpr *value, pSQLRSSCValueExprList *set) {
    // With no elements, the replacement of the last text below would overwrite " IN (" itself.
    if (set->NrElements() == 0) refuse("An empty IN list");
    SQLType type = typeOf(value);
    std::vector<std::string> texts{"("};
    // Only the tested value gets the collation, as SQLite compares an IN list by the collation of
    // its left operand.
    std::vector<ValueRef> values{compared(map, value, type)};
    texts.push_back(" IN (");
    for (Bool more = set->First(); more; more = set->Next()) {
        requireComparable(type, typeOf(set->GetCurrent()));
        values.push_back(translated(map, set->GetCurrent()));
        texts.push_back(",");
    }
    // Each element has pushed a comma after itself, and the last one becomes the closing text. For
    // x IN (1,2) the texts are "(", " IN (", "," and "))" around x, 1 and 2.
    texts.back() = "))";
    return CondRef(new RenderedCondition(std::move(texts), std::move(values), {}));
}

CondRef NativeFactory::CreateInSubquery(Map *map, SQLRSSCValueExpr *value, SQLRowSource *subquery) {
    SQLType type = typeOf(value);
    // The spec belongs to this function and is deleted on both paths below; null means the
    // subquery has no native form.
    SQLRSNatCursorSpec *spec = subquery->createNatSubquery(map);
    if (!spec) refuse("An IN subquery");
    RefPtr<SQLRSNatQuery> query;
    try {
        if (spec->columns.NrElements() != 1 || spec->select.NrElements() != 1)
            refuse("An IN subquery of several columns");
        requireComparable(type, spec->columns[0].type);
        if (spec->tables) spec->CreateQuerySpec();
        // The counted reference keeps the query alive once the spec is deleted, so it must be
        // taken first, and after CreateQuerySpec where that is called.
        query = spec->query;
    } catch (...) {
        delete spec;
        throw;
    }
    delete spec;
    return CondRef(new RenderedCondition({"(", " IN (", "))"}, {compared(map, value, type)}, {}, query));
}

CondRef NativeFactory::CreateLike(Map *, SQLRSSCValueExpr *, SQLRSSCValueExpr *, SQLRSSCValueExpr *) { refuse("LIKE"); }

}  // namespace msqlib
