// Golden texts of the native nodes, tables, queries and whole statements.
#include <cmath>
#include <functional>

#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/RowSource/Native/tests/SQLRSNatTestSupport.h"

namespace {

using V = RefPtr<SQLRSNatValueExpr>;
using C = RefPtr<SQLRSNatSearchCond>;

// A depth above 1 makes an array column: with depth 3 the array rows expect three native columns,
// with the default 1 a plain scalar.
SQLColumnDescriptor describe(SQLType type = JSQL_INTEGER, int depth = 1) {
    return SQLColumnDescriptor("", type, TV_TRUE, depth);
}

// Declaration order matters: abc and xyz are initialised before the RefPtrs that take the nodes
// over. The raw pointers remain only as a way to reach the alias members, and are valid as long as
// first and second are.
struct Tables {
    SQLRSNatTableName *abc = new SQLRSNatTableName("abc001", SQLSchemaPtr(), nullptr);
    SQLRSNatTableName *xyz = new SQLRSNatTableName("xyz002", SQLSchemaPtr(), nullptr);
    RefPtr<SQLRSNatTable> first{abc}, second{xyz};
    // The column gets the address of the table's alias, so columns of one table print the same
    // number, and the Tables object has to outlive the printing. Without a table argument the
    // column belongs to abc001.
    V col(const char *name, SQLRSNatTableName *t = nullptr) {
        return V(new SQLRSNatColRef(&(t ? t : abc)->alias, name, describe()));
    }
};

V integer(int v) { return V(new SQLRSNatIntConst(v)); }
V real(double v) { return V(new SQLRSNatRealConst(v)); }

// The two sides are filled independently and may differ in length; the row empty_list relies on
// that, with nothing on the left and one column on the right.
C compare(SQLCompOperator op, std::initializer_list<V> left, std::initializer_list<V> right) {
    auto *c = new SQLRSNatComparison(op);
    for (const V &v : left) c->left.Append(v);
    for (const V &v : right) c->right.Append(v);
    return C(c);
}

// Node is the connective to build, SQLRSNatAnd or SQLRSNatOr. A single operand is allowed, so the
// rows can show that no stray keyword is printed for it.
template <class Node>
C list(std::initializer_list<C> operands) {
    auto *l = new SQLRSNatSearchCondList;
    for (const C &c : operands) l->Append(c);
    return C(new Node(l));
}

// No context is passed, so each call numbers its aliases from 1 again, whatever was printed
// before.
std::string text(const V &v) { return SQLRSNatPrinted(*v.Get()); }
std::string text(const C &c) { return SQLRSNatPrinted(*c.Get()); }

// The node tree is built inside print, not in the table of rows, because the rows are constants
// made before a test has its Tables. The result is a std::string, so no node has to survive the
// call.
struct Row {
    const char *name;
    std::function<std::string(Tables &)> print;
    const char *expected;
};

class SQLRSNatPrintTest : public SQLRSNatTest, public testing::WithParamInterface<Row> {};

TEST_P(SQLRSNatPrintTest, PrintsTheGoldenText) {
    // New tables for each row, so no alias state passes from one row to the next.
    Tables t;
    EXPECT_EQ(GetParam().print(t), GetParam().expected);
}

const Row kExpressionRows[] = {
    {"column", [](Tables &t) { return text(t.col("a")); }, "t1.a"},
    {"negative_integer_after_minus",
     [](Tables &t) { return text(V(new SQLRSNatBinaryExpr(t.col("a"), integer(-1), 1))); }, "(t1.a- -1)"},
    {"operators",
     [](Tables &t) {
         // Codes 0 to 4 give + - * / and ||. Code 5 has no text, so its operands meet directly:
         // (t1.a2).
         std::string s;
         for (int op = 0; op <= 5; ++op) s += text(V(new SQLRSNatBinaryExpr(t.col("a"), integer(2), op))) + ";";
         return s;
     },
     "(t1.a+2);(t1.a-2);(t1.a*2);(t1.a/2);(t1.a||2);(t1.a2);"},
    {"real_short", [](Tables &) { return text(real(0.1)); }, "0.1"},
    {"real_exponent", [](Tables &) { return text(real(1e20)); }, "1e+20"},
    // before: "%.16g" printed 0.3, another value
    {"real_needs_17_digits", [](Tables &) { return text(real(0.1 + 0.2)); }, "0.30000000000000004"},
    // before: 2 read back as an INTEGER
    {"real_integral_stays_real", [](Tables &) { return text(real(2.0)); }, "2.0"},
    // before: (t1.a--0.5) opened a comment
    {"negative_real_after_minus", [](Tables &t) { return text(V(new SQLRSNatBinaryExpr(t.col("a"), real(-0.5), 1))); },
     "(t1.a- -0.5)"},
    {"negative_zero_after_minus", [](Tables &t) { return text(V(new SQLRSNatBinaryExpr(t.col("a"), real(-0.0), 1))); },
     "(t1.a- -0.0)"},
    {"count_star", [](Tables &) { return text(V(new SQLRSNatSFCCountStar)); }, "COUNT(*)"},
    {"function",
     [](Tables &t) {
         auto *args = new SQLRSNatValueExprList;
         args->Append(t.col("a"));
         args->Append(integer(3));
         return text(V(new SQLRSNatPTFunc("ROUND", args)));
     },
     "ROUND(t1.a,3)"},
    {"alias_named", [](Tables &t) { return text(V(new SQLRSNatValueExprAlias(SQLRSNatText("x"), t.col("a")))); },
     "t1.a AS x"},
    {"alias_unnamed", [](Tables &t) { return text(V(new SQLRSNatValueExprAlias(RefPtr<char>(), t.col("a")))); },
     "t1.a"},
    {"array_three",
     [](Tables &t) {
         // With null records the names are derived from the base name and the depth: amt and 3
         // give amt_1, amt_2 and amt_3.
         return text(
             V(new SQLRSNatArrayColRef(&t.abc->alias, nullptr, SQLRSNatText("amt"), describe(JSQL_INTEGER, 3))));
     },
     "t1.amt_1,t1.amt_2,t1.amt_3"},
    {"or_single", [](Tables &t) { return text(list<SQLRSNatOr>({compare(SQL_COMP_EQ, {t.col("a")}, {integer(1)})})); },
     "(t1.a=1)"},
    {"and_single",
     [](Tables &t) { return text(list<SQLRSNatAnd>({compare(SQL_COMP_EQ, {t.col("a")}, {integer(1)})})); }, "t1.a=1"},
    {"and_two",
     [](Tables &t) {
         // The brackets around t1.b<2 come from the comparison, not from the AND: less_single
         // prints them on its own, while an equality prints none.
         return text(list<SQLRSNatAnd>(
             {compare(SQL_COMP_EQ, {t.col("a")}, {integer(1)}), compare(SQL_COMP_LT, {t.col("b")}, {integer(2)})}));
     },
     "t1.a=1 AND (t1.b<2)"},
    {"is_null", [](Tables &t) { return text(C(new SQLRSNatIsNull(t.col("a")))); }, "t1.a is null"},
    {"less_single", [](Tables &t) { return text(compare(SQL_COMP_LT, {t.col("a")}, {t.col("x")})); }, "(t1.a<t1.x)"},
    {"less_equal_single", [](Tables &t) { return text(compare(SQL_COMP_LE, {t.col("a")}, {t.col("x")})); },
     "(t1.a<=t1.x)"},
    {"equal_pairs",
     [](Tables &t) {
         // Columns are paired by position and the pairs joined by AND, which needs no brackets
         // inside a further AND.
         return text(compare(SQL_COMP_EQ, {t.col("a"), t.col("b")}, {t.col("x"), t.col("y")}));
     },
     "t1.a=t1.x AND t1.b=t1.y"},
    // before: p AND a<>x OR b<>y read as (p AND a<>x) OR b<>y
    {"not_equal_pairs_grouped",
     [](Tables &t) {
         // Two lists differ as soon as one pair differs, hence the OR. Only several pairs are
         // bracketed; not_equal_single shows that one pair stays bare.
         return text(list<SQLRSNatAnd>({compare(SQL_COMP_EQ, {t.col("p")}, {integer(1)}),
                                        compare(SQL_COMP_NE, {t.col("a"), t.col("b")}, {t.col("x"), t.col("y")})}));
     },
     "t1.p=1 AND (t1.a<>t1.x OR t1.b<>t1.y)"},
    {"not_equal_single", [](Tables &t) { return text(compare(SQL_COMP_NE, {t.col("a")}, {t.col("x")})); },
     "t1.a<>t1.x"},
    {"less_pairs",
     [](Tables &t) {
         // Lists compare column by column, the next pair counting only when the earlier one is
         // equal: (1,5)<(2,3) holds by the first pair, (1,2)<(1,3) by the second. AND binds
         // tighter than OR, so the equality branch needs no brackets of its own.
         return text(compare(SQL_COMP_LT, {t.col("a"), t.col("b")}, {t.col("x"), t.col("y")}));
     },
     "(t1.a<t1.x OR t1.a=t1.x AND (t1.b<t1.y))"},
    {"greater_equal_pairs",
     [](Tables &t) {
         // Only the last pair carries >=, the earlier one the strict >. With >= on the first pair
         // too, (1,1)>=(1,9) would hold on 1>=1 alone, though 1 is less than 9 in the second.
         return text(compare(SQL_COMP_GE, {t.col("a"), t.col("b")}, {t.col("x"), t.col("y")}));
     },
     "(t1.a>t1.x OR t1.a=t1.x AND (t1.b>=t1.y))"},
    {"empty_list", [](Tables &t) { return text(compare(SQL_COMP_EQ, {}, {t.col("x")})); }, ""},
    {"unknown_operator", [](Tables &t) { return text(compare(SQLCompOperator(6), {t.col("a")}, {t.col("x")})); }, ""},
    {"aliases_in_first_print_order",
     [](Tables &t) {
         // Two separate prints of the same tables: xyz002 is t1 in the first and t2 in the second.
         // The number follows the first appearance in the text, not the order in which the tables
         // were made.
         return text(V(new SQLRSNatBinaryExpr(t.col("a", t.xyz), t.col("b", t.abc), 0))) + "|" +
                text(V(new SQLRSNatBinaryExpr(t.col("a", t.abc), t.col("b", t.xyz), 0)));
     },
     "(t1.a+t2.b)|(t1.a+t2.b)"},
};

// The row name becomes part of the test name, so it must be unique and limited to letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Expressions, SQLRSNatPrintTest, testing::ValuesIn(kExpressionRows),
                         [](const testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

TEST_F(SQLRSNatTest, ANonFiniteRealIsRefused) {
    // The constructor itself throws, so no node with an infinite or undefined value ever reaches a
    // printer.
    EXPECT_THROW(SQLRSNatRealConst(1.0 / 0.0), SQLExUnsupported);
    EXPECT_THROW(SQLRSNatRealConst(std::nan("")), SQLExUnsupported);
}

TEST_F(SQLRSNatTest, ParametersAreCollectedInPrintOrderAndTypedByTheirSource) {
    SQLParameter parameter;
    parameter.SetType(JSQL_STRING, 10, 1);
    // The three references differ in where their type comes from: p from its SQLParameter, outer
    // from the value it holds, local from its column descriptor.
    V p(new SQLRSNatParameterRef(&parameter, 0, nullptr));
    auto *outer = new SQLRSNatParameterRef(nullptr, -1, nullptr);
    outer->value.SetReal(1.5);
    V o(outer);
    V local(new SQLRSNatParameterRef(nullptr, 0, new SQLColumnDescriptor("", JSQL_DATE, TV_TRUE, 1)));
    SQLRSNatPrintCtxt ctxt;
    EXPECT_EQ(SQLRSNatPrinted(*V(new SQLRSNatBinaryExpr(p, V(new SQLRSNatBinaryExpr(o, p, 0)), 0)).Get(), &ctxt),
              "(?+(?+?))");
    // One entry per printed question mark, not per distinct parameter: p occurs twice and is
    // recorded at 0 and 2. So entry i belongs to the i-th marker of the text.
    ASSERT_EQ(ctxt.parameterRefs.NrElements(), 3);
    EXPECT_EQ(ctxt.parameterRefs[0], p.Get());
    EXPECT_EQ(ctxt.parameterRefs[1], o.Get());
    EXPECT_EQ(ctxt.parameterRefs[2], p.Get());
    auto *typed = static_cast<SQLRSNatParameterRef *>(p.Get());
    EXPECT_EQ(typed->GetType(), JSQL_STRING);
    EXPECT_EQ(outer->GetType(), JSQL_REAL);
    EXPECT_EQ(static_cast<SQLRSNatParameterRef *>(local.Get())->GetType(), JSQL_DATE);
}

TEST_F(SQLRSNatTest, AliasNumbersAreSharedByAllKindsAndContinueInOneContext) {
    SQLRSNatTableNameAlias table;
    SQLRSNatDerivedTableAlias derived;
    SQLRSNatAlias plain;
    SQLRSNatPrintCtxt ctxt;
    // One counter serves the three kinds and only the letter differs, so d1 is followed by t2 and
    // not t1. An alias that already has a number in this context keeps it, as the second print of
    // derived shows.
    EXPECT_EQ(SQLRSNatPrinted(derived, &ctxt), "d1");
    EXPECT_EQ(SQLRSNatPrinted(table, &ctxt), "t2");
    EXPECT_EQ(SQLRSNatPrinted(plain, &ctxt), "a3");
    EXPECT_EQ(SQLRSNatPrinted(derived, &ctxt), "d1");
    EXPECT_EQ(SQLRSNatPrinted(table), "t1");  // a fresh context starts again
}

TEST_F(SQLRSNatTest, ArrayColumnNamesAndTheirRange) {
    SQLRSNatTableNameAlias alias;
    SQLRSNatArrayColRef plain(&alias, nullptr, SQLRSNatText("amt"), describe(JSQL_INTEGER, 3));
    EXPECT_STREQ(plain.GetColName(3).Get(), "amt_3");
    try {
        // Indexes run from 1 to the number of native columns, so 4 is one too many for depth 3 and
        // 0 is refused as well. FAIL is reached only if the call returns.
        plain.GetColName(4);
        FAIL();
    } catch (const SQLExUnsupported &e) {
        EXPECT_STREQ(e.GetMessageText()->GetString(), "Index 4 out of range for column amt");
    }
    EXPECT_THROW(plain.GetColName(0), SQLExUnsupported);
    // DBSC_CONTINUES links a record to the next one, and the first record without it ends the
    // chain. These two records therefore give two columns, overriding both the depth 5 and the
    // name passed below.
    const _dbs_column records[] = {{.name = "amtA", .flags = DBSC_CONTINUES}, {.name = "amtB"}};
    SQLRSNatArrayColRef recorded(&alias, records, SQLRSNatText("ignored"), describe(JSQL_INTEGER, 5));
    EXPECT_EQ(recorded.NumNativeCols(), 2);
    EXPECT_STREQ(recorded.GetColName(2).Get(), "amtB");
    EXPECT_EQ(SQLRSNatPrinted(recorded), "t1.amtA,t1.amtB");
    try {
        recorded.GetColName(3);
        FAIL();
    } catch (const SQLExUnsupported &e) {
        // With records the message names the column after the first record, not after the name
        // given to the constructor.
        EXPECT_STREQ(e.GetMessageText()->GetString(), "Index 3 out of range for column amtA");
    }
}

// One multi-language column c (indicator c_ind) of a table with the languages en_US and
// nl_NL; the second one joined when its bit is set.
struct MLColumn {
    // data and splitData store the address of this member, and column() hands out the addresses of
    // alias and used. An MLColumn must therefore not be copied or moved, and must outlive the
    // columns made from it.
    _dbs_column indicator{.name = "c_ind"};
    _dbs_column data[2] = {{.name = "c", .indicator = &indicator}, {.name = ""}};
    _dbs_column splitData[2] = {{.name = "c1", .flags = DBSC_CONTINUES, .indicator = &indicator}, {.name = "c2"}};
    // Bit i stands for language i, so 3 means both. Columns read it through its address: a change
    // after column() shows in their next print.
    uint64_t used = 3;
    SQLRSNatTableNameAlias alias;
    RefPtr<SQLRSNatValueExpr> column(const _dbs_column *base, RefPtr<char> substitute = RefPtr<char>()) {
        return RefPtr<SQLRSNatValueExpr>(new SQLRSNatMLFColRef(&alias, &used, base, substitute,
                                                               SQLColumnDescriptor("", JSQL_ML_STRING, TV_TRUE, 2)));
    }
};

TEST_F(SQLRSNatTest, MultiLanguageColumnTexts) {
    MLColumn ml;
    auto *c = static_cast<SQLRSNatMLFColRef *>(ml.column(ml.data).Get());
    RefPtr<SQLRSNatValueExpr> held = ml.column(ml.data);
    c = static_cast<SQLRSNatMLFColRef *>(held.Get());
    // Two languages, each with an indicator and one data column: 2 * 2 = 4.
    EXPECT_EQ(c->NumNativeCols(), 4);
    EXPECT_EQ(SQLRSNatPrinted(*c), "t1.c_ind,t1.c, s_nl_NL_t1.c_ind, s_nl_NL_t1.c");
    SQLRSNatTestPrinter printer;
    SQLRSNatPrintCtxt ctxt;
    // Each native column gets its own alias, built from x, the language and, for an indicator, the
    // infix trin; a bare x would name four columns alike.
    c->printWithOptionalAliases(printer, ctxt, SQLRSNatText("x"));
    EXPECT_EQ(printer.out,
              "t1.c_ind AS x_trin_en_US,t1.c AS x_en_US, s_nl_NL_t1.c_ind AS x_trin_nl_NL, s_nl_NL_t1.c AS x_nl_NL");
    // A single language prints its data column only, without the indicator.
    EXPECT_EQ(SQLRSNatPrinted(*RefPtr<SQLRSNatValueExpr>(new SQLRSNatMLOneLang(held, 0)).Get()), "t1.c");
    EXPECT_EQ(SQLRSNatPrinted(*RefPtr<SQLRSNatValueExpr>(new SQLRSNatMLOneLang(held, 1)).Get()), " s_nl_NL_t1.c");
    ml.used = 1;  // language 1 not joined: no prefix
    EXPECT_EQ(SQLRSNatPrinted(*RefPtr<SQLRSNatValueExpr>(new SQLRSNatMLOneLang(held, 1)).Get()), "t1.c");

    // A substitute replaces the record names and is combined with the language instead. All four
    // columns print with the plain t1 here, although used is still 1.
    RefPtr<SQLRSNatValueExpr> derived = ml.column(ml.data, SQLRSNatText("x"));
    EXPECT_EQ(SQLRSNatPrinted(*derived.Get()), "t1.x_trin_en_US,t1.x_en_US,t1.x_trin_nl_NL,t1.x_nl_NL");

    RefPtr<SQLRSNatValueExpr> split = ml.column(ml.splitData);
    // Each language has one indicator and two pieces, so 2 * 3 = 6; one language alone leaves out
    // the indicator and counts 2.
    EXPECT_EQ(split->NumNativeCols(), 6);
    EXPECT_EQ(RefPtr<SQLRSNatValueExpr>(new SQLRSNatMLOneLang(split, 0))->NumNativeCols(), 2);
    SQLRSNatTestPrinter one;
    SQLRSNatPrintCtxt oneCtxt;
    // The alias takes the language first and then the number of the piece, which keeps the pieces
    // of one value apart.
    static_cast<SQLRSNatMLFColRef *>(split.Get())->printOneLangWithOptionalAlias(one, oneCtxt, SQLRSNatText("y"), 0);
    EXPECT_EQ(one.out, "t1.c1 AS y_en_US_1,t1.c2 AS y_en_US_2");
}

TEST_F(SQLRSNatTest, SubqueryFlags) {
    RefPtr<SQLRSNatQuery> query(new SQLRSNatQuerySpec);
    // A scalar subquery reports itself and an EXISTS does not. Binary expressions, null tests and
    // comparisons pass on the answer of their operands; the alias node answers false even around
    // the same scalar.
    EXPECT_TRUE(SQLRSNatScalarSubquery(query).ContainsSubquery());
    EXPECT_FALSE(SQLRSNatExistsSubquery(query).ContainsSubquery());
    V scalar(new SQLRSNatScalarSubquery(query));
    EXPECT_TRUE(SQLRSNatBinaryExpr(integer(1), scalar, 0).ContainsSubquery());
    EXPECT_TRUE(SQLRSNatIsNull(scalar).ContainsSubquery());
    EXPECT_TRUE(compare(SQL_COMP_EQ, {integer(1)}, {scalar})->ContainsSubquery());
    EXPECT_FALSE(SQLRSNatValueExprAlias(RefPtr<char>(), scalar).ContainsSubquery());
}

}  // namespace
