// One row per run-time condition and expression class: its native text through the test
// factory, or its exact refusal.
#include <cstring>
#include <functional>

#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/RowSource/Native/tests/SQLRSNatBuilderSupport.h"
#include "sql/RowSource/SC/SQLRSSCArithmetic.h"
#include "sql/RowSource/SC/SQLRSSCBetween.h"
#include "sql/RowSource/SC/SQLRSSCCase.h"
#include "sql/RowSource/SC/SQLRSSCFunction.h"
#include "sql/RowSource/SC/SQLRSSCInSet.h"
#include "sql/RowSource/SC/SQLRSSCIsNull.h"
#include "sql/RowSource/SC/SQLRSSCMLFunctions.h"
#include "sql/RowSource/SC/SQLRSSCNot.h"
#include "sql/RowSource/SC/SQLRSSCPTFunc.h"
#include "sql/RowSource/SC/SQLRSSCParameterRef.h"
#include "sql/RowSource/SC/SQLRSSCReinterpretCast.h"
#include "sql/RowSource/SC/SQLRSSCScalarSubquery.h"
#include "sql/RowSource/SC/SQLRSSCStringOperators.h"
#include "sql/RowSource/SC/SQLRSSCSubqueryPredicates.h"
#include "sql/RowSource/SC/SQLRSSCSubstr.h"
#include "sql/RowSource/SC/SQLRSSCTextContent.h"
#include "sql/RowSource/SC/SQLRSSCTrim.h"
#include "sql/Type/SQLDataType.h"

namespace {

// Columns of the map's level: 0 t1.a, 1 t1.s, 2 array amt of 3, 3 split p1,p2, 4 a
// multi-language column c.
struct Inputs {
    // The nodes in level hold the addresses of this alias, the column arrays and used. Members are
    // destroyed in reverse order, so the map and the level go before the things their nodes point
    // to; keep those two declared last.
    SQLRSNatTableNameAlias alias;
    // The flag on p1 says that another part follows; p2 has no flag and ends the column.
    _dbs_column split[2] = {{.name = "p1", .flags = DBSC_CONTINUES}, {.name = "p2"}};
    _dbs_column indicator{.name = "c_ind"};
    _dbs_column ml{.name = "c", .indicator = &indicator};
    // Backs column 5, a multi-language column that is also split into two parts, for the row that
    // expects MLOneLang to refuse it.
    _dbs_column mlSplit[2] = {{.name = "c1", .flags = DBSC_CONTINUES, .indicator = &indicator}, {.name = "c2"}};
    uint64_t used = 3;
    SQLColumnRef2NatValueExprMap::Level level{8};
    SQLColumnRef2NatValueExprMap map;
    // The order of the add calls gives the column numbers that col() uses, so a new column belongs
    // at the end; inserting one earlier would shift the numbers in the rows below.
    Inputs() {
        add(new SQLRSNatColRef(&alias, "a", SQLColumnDescriptor("", JSQL_INTEGER, TV_TRUE, 1)));
        add(new SQLRSNatColRef(&alias, "s", SQLColumnDescriptor("", JSQL_STRING, TV_TRUE, 1)));
        // The descriptor gives the array three elements. Index 2 therefore prints t1.amt_2, while
        // index 4 is refused as out of range.
        add(new SQLRSNatArrayColRef(&alias, nullptr, SQLRSNatText("amt"),
                                    SQLColumnDescriptor("", JSQL_INTEGER, TV_TRUE, 3)));
        add(new SQLRSNatSplitOrCompressedColRef(&alias, split, SQLColumnDescriptor("", JSQL_STRING, TV_TRUE, 1)));
        add(new SQLRSNatMLFColRef(&alias, &used, &ml, RefPtr<char>(),
                                  SQLColumnDescriptor("", JSQL_ML_STRING, TV_TRUE, 2)));
        add(new SQLRSNatMLFColRef(&alias, &used, mlSplit, RefPtr<char>(),
                                  SQLColumnDescriptor("", JSQL_ML_STRING, TV_TRUE, 2)));
        map.Push(&level);
    }
    // Takes over a newly allocated node; the reference stored in the level keeps it alive.
    void add(SQLRSNatValueExpr *e) { level.Insert(RefPtr<SQLRSNatValueExpr>(e)); }
};

using Make = std::function<SQLRSSCValueExpr *()>;
using MakeCondition = std::function<SQLRSSCSearchCond *()>;

// Returns the printed text, or "refused: " and the message if the translation is not supported. It
// takes ownership of node and deletes it, so the caller must not use the pointer afterwards. Node
// has to be named in the call, since it cannot be deduced from a lambda. Other exceptions are not
// caught and fail the test.
template <class Node, class Runtime>
std::string translatedText(Runtime *node, const std::function<RefPtr<Node>(SQLColumnRef2NatValueExprMap *)> &translate,
                           Inputs &inputs) {
    std::string out;
    try {
        // Translation and printing share one try block, so a refusal raised as late as printing is
        // reported in the same way.
        RefPtr<Node> native = translate(&inputs.map);
        SQLRSNatTestPrinter printer;
        SQLRSNatPrintCtxt ctxt;
        native->print(printer, ctxt);
        out = printer.out;
    } catch (const SQLExUnsupported &e) {
        out = std::string("refused: ") + e.GetMessageText()->GetString();
    }
    // The native tree went out of scope with the try block, so it is released before the run-time
    // node it was made from.
    delete node;
    return out;
}

// Level 0 is the top of the map, -1 the scope around it and -2 one further out. Inputs pushes a
// single level, so in the rows both negative levels lie outside the map. The helper called here
// takes the level second, unlike this function.
SQLRSSCValueExpr *col(int c, SQLType type = JSQL_INTEGER, int depth = 1, int level = 0) {
    return SQLRSNatTestColumnRef(c, level, type, depth);
}
SQLRSSCValueExpr *integer(int v) { return new SQLRSSCIntegerConst(v); }
// The length comes from strlen, so a text with an embedded zero byte would be cut short.
SQLRSSCValueExpr *text(const char *t) {
    return new SQLRSSCStringConst(reinterpret_cast<const unsigned char *>(t), static_cast<unsigned>(strlen(t)));
}
// Appends the argument and returns the node as its base type, so that a row can build a function
// call in one expression.
template <class F>
SQLRSSCValueExpr *function(F *f, SQLRSSCValueExpr *argument) {
    f->AppendArgument(argument);
    return f;
}
pSQLRSSCValueExprList *values(std::initializer_list<SQLRSSCValueExpr *> items) {
    auto *list = new pSQLRSSCValueExprList;
    for (SQLRSSCValueExpr *e : items) list->Append(e);
    return list;
}
// The clauses carry just an integer, i, and null for the other two arguments. That is enough
// because the test factory either counts the clauses or ignores them: whens(2) leads to
// SEARCHEDCASE(2).
SQLRSSCCase::WhenClauseList *whens(int n) {
    auto *list = new SQLRSSCCase::WhenClauseList;
    for (int i = 0; i < n; ++i) list->Append(new SQLRSSCCase::WhenClause(nullptr, nullptr, integer(i)));
    return list;
}

// make is a function, so the nodes are built inside the running test, after SetUp, and not while
// the table is initialized. expected holds either the native text or "refused: " followed by the
// exact message. name becomes part of the test name and must be unique, with letters, digits and
// underscores only.
struct ValueRow {
    const char *name;
    Make make;
    const char *expected;
};

// Deriving from SQLRSNatTest makes each row a test of its own, with SetUp and TearDown around it.
class SQLRSNatValueTranslationTest : public SQLRSNatTest, public testing::WithParamInterface<ValueRow> {};

TEST_P(SQLRSNatValueTranslationTest, TranslatesOrRefuses) {
    // Made anew for each row, because a translation can mark the shared column nodes, as the outer
    // column test below shows.
    Inputs inputs;
    SQLRSSCValueExpr *e = GetParam().make();
    // translatedText deletes e, so nothing after this statement may touch it.
    EXPECT_EQ((translatedText<SQLRSNatValueExpr>(
                  e, [e](SQLColumnRef2NatValueExprMap *map) { return e->createNatValueExpr(map, nullptr); }, inputs)),
              GetParam().expected);
}

// Has static storage, so the rows can take its address without a capture and it outlives the nodes
// that point to it.
SQLParameter gParameter;

// Several rows pin down a boundary. A negative constant prints with a leading space, so t1.a- -1
// does not turn into --, which starts a comment in SQL. A date, a string of 256 bytes and a string
// with a tab all print as ? instead of a literal. A plain column beyond the map also becomes ?,
// but the same column as an array of 3 is refused. Reinterpreting works on an integer constant and
// is refused on a column.
const ValueRow kValueRows[] = {
    {"add", [] { return new SQLRSSCAdd(col(0), integer(1)); }, "(t1.a+1)"},
    {"subtract", [] { return new SQLRSSCSubtract(col(0), integer(-1)); }, "(t1.a- -1)"},
    {"multiply", [] { return new SQLRSSCMultiply(col(0), integer(2)); }, "(t1.a*2)"},
    {"divide", [] { return new SQLRSSCDivide(col(0), integer(2)); }, "(t1.a/2)"},
    {"modulo", [] { return new SQLRSSCModulo(col(0), integer(2)); }, "MOD(t1.a,2)"},
    {"concatenate", [] { return new SQLRSSCConcatenate(col(1, JSQL_STRING), text("x")); }, "(t1.s||'x')"},
    {"concatenate_split_left", [] { return new SQLRSSCConcatenate(col(3, JSQL_STRING), text("x")); },
     "refused: Concatenation of split or compressed column not supported"},
    {"concatenate_split_right", [] { return new SQLRSSCConcatenate(text("x"), col(3, JSQL_STRING)); },
     "refused: Concatenation of split or compressed column not supported"},
    {"substr",
     [] {
         // The empty third reference stands for a missing length, so the text ends after the start
         // position.
         return new SQLRSSCSubstr(RefPtr<SQLRSSCValueExpr>(col(1, JSQL_STRING)), RefPtr<SQLRSSCValueExpr>(integer(2)),
                                  RefPtr<SQLRSSCValueExpr>());
     },
     "SUBSTR(t1.s,2)"},
    {"substr_split",
     [] {
         // Same call as the row above but on column 3, which is stored as p1 and p2; that alone
         // makes the difference between text and refusal.
         return new SQLRSSCSubstr(RefPtr<SQLRSSCValueExpr>(col(3, JSQL_STRING)), RefPtr<SQLRSSCValueExpr>(integer(2)),
                                  RefPtr<SQLRSSCValueExpr>());
     },
     "refused: Substring on split or compressed column not supported"},
    {"cast",
     [] {
         // The target must be real here, since that is the type the test factory shows in the
         // function name.
         SQLDataType t;
         t.type = JSQL_REAL;
         return function(new SQLRSSCCast(t), col(0));
     },
     "CAST_REAL(t1.a)"},
    {"cast_split", [] { return function(new SQLRSSCCast(SQLDataType()), col(3)); },
     "refused: Cast on split or compressed column not supported"},
    {"extract", [] { return function(new SQLRSSCExtract(SQL_DTF_MONTH), col(0)); }, "EXTRACT(1,t1.a)"},
    {"extract_split", [] { return function(new SQLRSSCExtract(SQL_DTF_DAY), col(3)); },
     "refused: Extract on split or compressed column not supported"},
    {"fold", [] { return function(new SQLRSSCFold(true), col(1, JSQL_STRING)); }, "UPPER(t1.s)"},
    {"fold_split", [] { return function(new SQLRSSCFold(false), col(3)); },
     "refused: Upper/Lower on split or compressed column not supported"},
    {"convert_tz", [] { return function(new SQLRSSCConvertTZ, col(0)); }, "refused: CONVERT_TZ not supported"},
    {"trim",
     [] {
         // The empty first reference means that no trim character is given; the 2 in the text is
         // the value of SQL_TRIM_BOTH.
         return new SQLRSSCTrim(SQL_TRIM_BOTH, RefPtr<SQLRSSCValueExpr>(),
                                RefPtr<SQLRSSCValueExpr>(col(1, JSQL_STRING)));
     },
     "TRIM(2,t1.s)"},
    {"simple_case", [] { return new SQLRSSCSimpleCase(col(0), whens(1), nullptr); }, "SIMPLECASE(t1.a)"},
    {"simple_case_array", [] { return new SQLRSSCSimpleCase(col(2, JSQL_INTEGER, 3), whens(1), nullptr); },
     "refused: Array expression is not supported in simple case expression"},
    {"searched_case", [] { return new SQLRSSCSearchedCase(whens(2), nullptr); }, "SEARCHEDCASE(2)"},
    {"coalesce", [] { return new SQLRSSCCoalesce(whens(3)); }, "COALESCE(3)"},
    {"ml_one_lang", [] { return function(new SQLRSSCMLOneLang(1), col(4, JSQL_ML_STRING)); }, " s_nl_NL_t1.c"},
    {"ml_one_lang_outer", [] { return function(new SQLRSSCMLOneLang(1), col(4, JSQL_ML_STRING, 1, -1)); },
     "refused: MLOneLang on outer column reference/parameter"},
    {"ml_one_lang_split", [] { return function(new SQLRSSCMLOneLang(0), col(5, JSQL_ML_STRING)); },
     "refused: MLOneLang on split column"},
    {"ml_lang_of", [] { return function(new SQLRSSCMLLangOf(0), col(4)); },
     "refused: LangOf function not yet natively supported"},
    {"ml_check_in_lang", [] { return function(new SQLRSSCMLCheckInLang(0), col(4)); },
     "refused: CheckInLang function not yet natively supported"},
    {"text_content", [] { return new SQLRSSCTextContent(integer(1), integer(0), 0); },
     "refused: text_content function is not supported"},
    {"pass_through",
     [] {
         // The function name reaches the text unchanged and the arguments keep their order: column
         // 0 and the constant 1 give ROUND(t1.a,1).
         return new SQLRSSCPTFunc("ROUND", values({col(0), integer(1)}));
     },
     "ROUND(t1.a,1)"},
    {"indexing", [] { return new SQLRSSCIndexing(col(2, JSQL_INTEGER, 3), integer(2)); }, "t1.amt_2"},
    {"indexing_split", [] { return new SQLRSSCIndexing(col(3, JSQL_INTEGER, 3), integer(2)); },
     "refused: Index on compressed column not supported"},
    {"indexing_not_column", [] { return new SQLRSSCIndexing(integer(1), integer(2)); },
     "refused: Array expression is not a column reference"},
    {"indexing_variable_index", [] { return new SQLRSSCIndexing(col(2, JSQL_INTEGER, 3), col(0)); },
     "refused: Index of array expression is not an integer constant"},
    {"indexing_outer", [] { return new SQLRSSCIndexing(col(2, JSQL_INTEGER, 3, -1), integer(1)); },
     "refused: Outer array column reference used"},
    {"indexing_out_of_range", [] { return new SQLRSSCIndexing(col(2, JSQL_INTEGER, 3), integer(4)); },
     "refused: Index 4 out of range for column amt"},
    {"column", [] { return col(0); }, "t1.a"},
    {"column_outside_map", [] { return col(0, JSQL_INTEGER, 1, -2); }, "?"},
    {"column_outside_map_array", [] { return col(0, JSQL_INTEGER, 3, -2); }, "refused: Array parameter not supported"},
    {"integer", [] { return integer(7); }, "7"},
    {"real", [] { return new SQLRSSCRealConst(2.5); }, "2.5"},
    {"date", [] { return new SQLRSSCDateConst(10); }, "?"},
    {"timestamp", [] { return new SQLRSSCTimestampConst(86400); }, "TS(86400)"},
    {"string_256", [] { return text(std::string(256, 'x').c_str()); }, "?"},
    {"string_tab", [] { return text("a\tb"); }, "?"},
    {"string_quote", [] { return text("it's"); }, "'it''s'"},
    {"raw", [] { return new SQLRSSCRawConst(reinterpret_cast<const unsigned char *>("ab"), 2); }, "RAW(2)"},
    {"parameter", [] { return new SQLRSSCParameterRef(&gParameter); }, "?"},
    {"reinterpret_date", [] { return new SQLRSSCReinterpretCast(integer(3), JSQL_DATE); }, "?"},
    {"reinterpret_timestamp", [] { return new SQLRSSCReinterpretCast(integer(-3), JSQL_TIMESTAMP); }, "TS( -3)"},
    {"reinterpret_days", [] { return new SQLRSSCReinterpretCast(integer(3), JSQL_INTERVAL_DAYS); }, "DAYS(3)"},
    {"reinterpret_seconds", [] { return new SQLRSSCReinterpretCast(integer(3), JSQL_INTERVAL_SECONDS); }, "SECONDS(3)"},
    {"reinterpret_column", [] { return new SQLRSSCReinterpretCast(col(0), JSQL_DATE); },
     "refused: unsupported expression in reinterpret cast"},
};

// Uses the row's name instead of an index, so a failing row can be found and run by name.
INSTANTIATE_TEST_SUITE_P(Classes, SQLRSNatValueTranslationTest, testing::ValuesIn(kValueRows),
                         [](const testing::TestParamInfo<ValueRow> &info) { return std::string(info.param.name); });

// Together with the row string_256 this fixes the limit: 255 bytes still give a quoted literal,
// one more gives a parameter.
TEST_F(SQLRSNatTest, AStringOf255PrintableBytesIsALiteral) {
    Inputs inputs;
    SQLRSSCValueExpr *e = text(std::string(255, 'x').c_str());
    EXPECT_EQ((translatedText<SQLRSNatValueExpr>(
                  e, [e](SQLColumnRef2NatValueExprMap *map) { return e->createNatValueExpr(map, nullptr); }, inputs)),
              "'" + std::string(255, 'x') + "'");
}

// A second level goes on top of the one in Inputs, so level -1 now means a scope inside the map.
// The translation must return the very node stored there, not a copy, and mark it as an outer
// reference.
TEST_F(SQLRSNatTest, AnEnclosingColumnIsSharedAndMarkedOuter) {
    Inputs inputs;
    SQLColumnRef2NatValueExprMap::Level inner(1);
    inputs.map.Push(&inner);
    SQLRSSCValueExpr *e = col(0, JSQL_INTEGER, 1, -1);
    RefPtr<SQLRSNatValueExpr> native = e->createNatValueExpr(&inputs.map, nullptr);
    // Compares addresses and not text, which is why this test does not go through translatedText
    // and has to delete e itself.
    EXPECT_EQ(native.Get(), inputs.level[0].Get());
    EXPECT_TRUE(native->IsOuterColumnRef());
    delete e;
}

// Works like ValueRow, except that the name has a second role: a name containing columns_only also
// switches on a capability for that row.
struct ConditionRow {
    const char *name;
    MakeCondition make;
    const char *expected;
};

class SQLRSNatConditionTranslationTest : public SQLRSNatTest, public testing::WithParamInterface<ConditionRow> {};

TEST_P(SQLRSNatConditionTranslationTest, TranslatesOrRefuses) {
    // Has to run after SetUp, which zeroes the block, and before the translation that reads it.
    if (std::string(GetParam().name).find("columns_only") != std::string::npos)
        SQLRSNatTestCapabilities::ColumnRefsOnlyInIsNull();
    Inputs inputs;
    SQLRSSCSearchCond *c = GetParam().make();
    EXPECT_EQ((translatedText<SQLRSNatSearchCond>(
                  c, [c](SQLColumnRef2NatValueExprMap *map) { return c->createNatSearchCond(map, nullptr); }, inputs)),
              GetParam().expected);
}

// Builds column > value: above(0, 1) prints as (t1.a>1).
SQLRSSCSearchCond *above(int column, int value) {
    return SQLRSNatTestCompare(col(column), SQL_COMP_GT, integer(value));
}

pSQLRSSCSearchCondList *conditions(std::initializer_list<SQLRSSCSearchCond *> items) {
    auto *list = new pSQLRSSCSearchCondList;
    for (SQLRSSCSearchCond *c : items) list->Append(c);
    return list;
}

// A fetch of the single column k, which can be translated; printed on its own for table sub it
// gives SELECT t1.k FROM sub t1.
SQLRowSource *fetchOf(const char *table) { return new SQLRSNatTestFetch(SQLRSNatFetchSpec(table, {{"k"}})); }

const ConditionRow kConditionRows[] = {
    {"and",
     [] {
         return new SQLRSSCAnd(conditions({above(0, 1), above(0, 2)}));
     },
     "(t1.a>1) AND (t1.a>2)"},
    {"or",
     [] {
         return new SQLRSSCOr(conditions({above(0, 1), above(0, 2)}));
     },
     "((t1.a>1) OR (t1.a>2))"},
    {"not", [] { return new SQLRSSCNot(above(0, 1)); }, "NOT((t1.a>1))"},
    {"comparison", [] { return SQLRSNatTestCompare(col(0), SQL_COMP_LE, integer(3)); }, "(t1.a<=3)"},
    {"comparison_engine_operator", [] { return SQLRSNatTestCompare(col(0), SQLCompOperator(6), integer(3)); },
     "refused: Comparison operator not supported"},
    {"between", [] { return new SQLRSSCBetween(values({col(0)}), values({integer(1)}), values({integer(2)})); },
     "BETWEEN(t1.a,1,2)"},
    {"in_set",
     [] {
         // The tested value and the set share one separator, so the value appears as the first
         // item: IN(t1.a,1,2).
         return new SQLRSSCInSet(col(0), values({integer(1), integer(2)}));
     },
     "IN(t1.a,1,2)"},
    {"in_subquery", [] { return new SQLRSSCInSubquery(col(0), fetchOf("sub")); }, "INQ(t1.aSELECT t2.k FROM sub t2)"},
    {"like", [] { return new SQLRSSCLike(col(1, JSQL_STRING), text("a%"), nullptr, true); }, "LIKE(t1.s,'a%')"},
    {"like_regular_expression", [] { return SQLRSNatTestRefused(1); },
     "refused: Regular expression like not supported"},
    {"exists", [] { return new SQLRSSCExists(fetchOf("sub")); }, "EXISTS(SELECT t1.k FROM sub t1)"},
    {"exists_untranslatable", [] { return new SQLRSSCExists(new SQLRSNatTestFetch(nullptr)); },
     "refused: Exists-subquery not supported"},
    {"is_null_constant", [] { return new SQLRSSCIsNull(integer(1)); }, "0=1"},
    {"is_null_column", [] { return new SQLRSSCIsNull(col(0)); }, "(t1.a is null)"},
    {"is_null_sum", [] { return new SQLRSSCIsNull(new SQLRSSCAdd(col(0), col(1))); }, "(t1.a is null OR t1.s is null)"},
    {"is_null_parameter_columns_only", [] { return new SQLRSSCIsNull(new SQLRSSCParameterRef(&gParameter)); },
     "refused: Only column references are supported in an IS NULL predicate"},
    {"is_null_column_columns_only", [] { return new SQLRSSCIsNull(col(0)); }, "(t1.a is null)"},
};

INSTANTIATE_TEST_SUITE_P(Classes, SQLRSNatConditionTranslationTest, testing::ValuesIn(kConditionRows),
                         [](const testing::TestParamInfo<ConditionRow> &info) { return std::string(info.param.name); });

// A type outside the reinterpret rows above ends the process and is not refused with an exception,
// so a row in the table could not express it. EXPECT_DEATH runs the call in a child process and
// matches its error output; the 4 in the message is the number of JSQL_REAL.
TEST_F(SQLRSNatTest, AReinterpretCastToAnotherTypeStopsTheEngine) {
    SQLRSSCReinterpretCast cast(integer(1), JSQL_REAL);
    // The null map is no problem here, as the call is expected to end on the type and a constant
    // operand needs no column lookup.
    EXPECT_DEATH(cast.createNatValueExpr(nullptr, nullptr),
                 "Unexpected type 4 in SQLRSSCReinterpretCast::createNatValueExpr");
}

}  // namespace
