// Golden texts of tables, queries and whole statements.
#include "sql/Parameter/SQLParameter.h"
#include "sql/RowSource/Native/tests/SQLRSNatBuilderSupport.h"
#include "sql/RowSource/SQLRSSimplifyInfo.h"
#include "sql/Schema/SQLSchema.h"
#include "sql/Schema/tests/SQLDictionaryDouble.h"

namespace {

using V = RefPtr<SQLRSNatValueExpr>;
using T = RefPtr<SQLRSNatTable>;

// The table with the language texts and its two join columns: rid is matched with the rid of the
// main table, lng with the language name.
const _dbs_table kLanguages{"abc001_l", "rid", "lng"};

// Takes the common alias type, so a column can refer to a named table as well as to a derived one.
V column(SQLRSNatAlias *alias, const char *name) {
    return V(new SQLRSNatColRef(alias, name, SQLColumnDescriptor("", JSQL_INTEGER, TV_TRUE, 1)));
}

// Without a name the item gets a null RefPtr and prints as the bare expression, with no AS.
RefPtr<SQLRSNatValueExprAlias> item(V e, const char *name = nullptr) {
    return RefPtr<SQLRSNatValueExprAlias>(new SQLRSNatValueExprAlias(name ? SQLRSNatText(name) : RefPtr<char>(), e));
}

RefPtr<SQLRSNatSearchCond> equal(V l, V r) {
    auto *c = new SQLRSNatComparison(SQL_COMP_EQ);
    c->left.Append(l);
    c->right.Append(r);
    return RefPtr<SQLRSNatSearchCond>(c);
}

class SQLRSNatTableTest : public SQLRSNatTest {};

TEST_F(SQLRSNatTableTest, NamedTablesJoinTheirUsedLanguages) {
    SQLRSNatTableName plain("abc001", SQLSchemaPtr(), nullptr);
    // Both bits are set on purpose: without a language description there is nothing to join,
    // whatever the set says.
    plain.usedLangs = 3;
    EXPECT_EQ(SQLRSNatPrinted(plain), "abc001 t1");
    SQLRSNatTableName ml("abc001", SQLSchemaPtr(), &kLanguages);
    // The set starts with both languages. Bit 0 needs no join because its texts are in the main
    // table; bit 1 adds the join for nl_NL, under an alias made of the language prefix and the
    // table's own alias.
    EXPECT_EQ(ml.usedLangs, 3u);
    EXPECT_EQ(SQLRSNatPrinted(ml),
              "abc001 t1 INNER JOIN abc001_l s_nl_NL_t1 ON s_nl_NL_t1.rid = t1.rid AND s_nl_NL_t1.lng = 'nl_NL'");
    ml.usedLangs = 1;
    EXPECT_EQ(SQLRSNatPrinted(ml), "abc001 t1");
    ml.usedLangs = 0;
    EXPECT_EQ(SQLRSNatPrinted(ml), "abc001 t1");
}

// A table of one integer and two multi-language columns (type 6 with flag 0x200).
const SQLDDColumn kId{"id", 1, 4, 1, 0, 0, nullptr};
const SQLDDColumn kTitle{"title", 6, 20, 1, 0x200, 4, nullptr};
const SQLDDColumn kNote{"note", 6, 20, 1, 0x200, 24, nullptr};
const SQLDDColumn *const kMlColumns[] = {&kId, &kTitle, &kNote};
const SQLDDTable kMlTable{"abc001", kMlColumns, 3, {nullptr, nullptr}, nullptr};

// The used languages become those the consumers read of the multi-language columns; a
// column without usage adds none, other columns never count, a table without
// multi-language description keeps its set.
TEST_F(SQLRSNatTableTest, SimplifyTreeJoinsOnlyTheLanguagesConsumersRead) {
    SQLDictionaryDouble dictionary;
    dictionary.Table(kMlTable);
    SQLSchemaPtr schema(new SQLSchema("abc001"));
    // Stops here if title is not seen as multi-language: usage of other columns does not count, so
    // the rows below would then fail for a misleading reason.
    ASSERT_EQ(schema->GetColumnDescriptor(schema->GetColumnId("title"))->type, JSQL_ML_STRING);
    struct Row {
        // Pairs of column name and language bits. The bits of the multi-language columns are
        // united: title 1 and note 2 give 1|2 = 3, while id 2 adds nothing and leaves 0.
        std::vector<std::pair<const char *, uint64_t>> usage;
        uint64_t expected;
        const char *text;
    } rows[] = {
        {{{"title", 2}},
         2,
         "abc001 t1 INNER JOIN abc001_l s_nl_NL_t1 ON s_nl_NL_t1.rid = t1.rid AND s_nl_NL_t1.lng = 'nl_NL'"},
        {{{"title", 1}}, 1, "abc001 t1"},
        {{{"title", 1}, {"note", 2}},
         3,
         "abc001 t1 INNER JOIN abc001_l s_nl_NL_t1 ON s_nl_NL_t1.rid = t1.rid AND s_nl_NL_t1.lng = 'nl_NL'"},
        {{{"id", 2}}, 0, "abc001 t1"},
        {{}, 0, "abc001 t1"},
    };
    for (const Row &row : rows) {
        // Usage accumulates in the info, so each row needs its own.
        SQLRSSimplifyInfo info;
        for (const auto &[column, langs] : row.usage) {
            SQLRSSimplifyInfo::ColumnUsage usage;
            usage.usedLangs = langs;
            info.columnUsageInfo->Add(schema->GetColumnId(column), usage);
        }
        SQLRSNatTableName ml("abc001", schema, &kLanguages);
        // The set is replaced, not extended: it starts as 3, and the first row expects exactly 2.
        ml.SimplifyTree(&info);
        EXPECT_EQ(ml.usedLangs, row.expected) << row.text;
        EXPECT_EQ(SQLRSNatPrinted(ml), row.text);
        // The same usage, but no language description: the set stays 3 even where the row expects
        // 0.
        SQLRSNatTableName plain("abc001", schema, nullptr);
        plain.SimplifyTree(&info);
        EXPECT_EQ(plain.usedLangs, 3u);
    }
}

TEST_F(SQLRSNatTableTest, AQuotedLiteralDoublesEachQuote) {
    SQLRSNatTestPrinter printer;
    // The length is passed separately and covers all five characters. The one quote after a
    // becomes two, the two at the end become four, and one more closes the literal.
    SQLRSNatAppendQuoted(printer, "a'b''", 5);
    EXPECT_EQ(printer.out, "'a''b'''''");
}

TEST_F(SQLRSNatTableTest, JoinKeywordsAndConditions) {
    // condition tells whether the join has one, crossJoin whether the database knows CROSS JOIN.
    // The keyword is used only for an inner join without condition; where it is not available, ON
    // 1=1 says the same. Join type 7 has no keyword, so the tables meet directly.
    struct Row {
        SQLJoinType type;
        Bool condition;
        Bool crossJoin;
        const char *expected;
    } rows[] = {
        {SQL_INNER_JOIN, false, true, "a t1 CROSS JOIN b t2"},
        {SQL_INNER_JOIN, false, false, "a t1 INNER JOIN b t2 ON 1=1"},
        {SQL_INNER_JOIN, true, true, "a t1 INNER JOIN b t2 ON t1.x=t2.y"},
        {SQL_LEFT_OUTER_JOIN, true, true, "a t1 LEFT JOIN b t2 ON t1.x=t2.y"},
        {SQL_RIGHT_OUTER_JOIN, true, true, "a t1 RIGHT JOIN b t2 ON t1.x=t2.y"},
        {SQL_FULL_OUTER_JOIN, true, false, "a t1 FULL JOIN b t2 ON t1.x=t2.y"},
        {SQLJoinType(7), true, true, "a t1b t2 ON t1.x=t2.y"},
    };
    for (const Row &row : rows) {
        // Capabilities outlast an iteration. Without the reset, NoCrossJoin from one row would
        // still hold for the rows after it.
        SQLRSNatTestCapabilities::Reset();
        if (!row.crossJoin) SQLRSNatTestCapabilities::NoCrossJoin();
        // The raw pointers are needed for the alias addresses in the condition; the RefPtrs left
        // and right take over the nodes.
        auto *a = new SQLRSNatTableName("a", SQLSchemaPtr(), nullptr);
        auto *b = new SQLRSNatTableName("b", SQLSchemaPtr(), nullptr);
        T left(a), right(b);
        SQLRSNatJoinedTable join(
            row.type, left, right,
            row.condition ? equal(column(&a->alias, "x"), column(&b->alias, "y")) : RefPtr<SQLRSNatSearchCond>());
        EXPECT_EQ(SQLRSNatPrinted(join), row.expected) << row.type;
    }
}

TEST_F(SQLRSNatTableTest, ARightOperandWithLanguageJoinsIsParenthesised) {
    auto *a = new SQLRSNatTableName("a", SQLSchemaPtr(), nullptr);
    auto *ml = new SQLRSNatTableName("abc001", SQLSchemaPtr(), &kLanguages);
    T left(a), right(ml);
    // The brackets keep the language join inside the right operand, so a row of a without a match
    // still survives the outer join. The language alias follows the table's number, here t2.
    SQLRSNatJoinedTable join(SQL_LEFT_OUTER_JOIN, left, right, equal(column(&a->alias, "x"), column(&ml->alias, "y")));
    EXPECT_EQ(SQLRSNatPrinted(join),
              "a t1 LEFT JOIN (abc001 t2 INNER JOIN abc001_l s_nl_NL_t2 ON s_nl_NL_t2.rid = "
              "t2.rid AND s_nl_NL_t2.lng = 'nl_NL') ON t1.x=t2.y");
}

TEST_F(SQLRSNatTableTest, SimplifyingJoinedOrDerivedTablesStopsTheEngine) {
    SQLRSNatJoinedTable join(SQL_INNER_JOIN, T(), T(), RefPtr<SQLRSNatSearchCond>());
    // EXPECT_DEATH runs the call in a child process and matches its error output, so the test
    // itself goes on to the second table. Null operands and a null info are enough, since the call
    // is expected to stop with its message.
    EXPECT_DEATH(join.SimplifyTree(nullptr), "SQLRSNatJoinedTable::SimplifyTree called");
    SQLRSNatDerivedTable derived;
    EXPECT_DEATH(derived.SimplifyTree(nullptr), "SQLRSNatDerivedTable::SimplifyTree called");
}

TEST_F(SQLRSNatTableTest, TheCompleteExample) {
    SQLParameter parameter;
    auto *table = new SQLRSNatTableName("abc001", SQLSchemaPtr(), nullptr);
    auto *querySpec = new SQLRSNatQuerySpec;
    querySpec->from->Append(T(table));
    querySpec->select->Append(item(column(&table->alias, "a")));
    querySpec->select->Append(item(column(&table->alias, "b")));
    auto *above = new SQLRSNatComparison(SQL_COMP_GT);
    above->left.Append(column(&table->alias, "a"));
    // Prints as a question mark and is recorded in the context, which is why one reference is
    // expected after the print.
    above->right.Append(V(new SQLRSNatParameterRef(&parameter, 0, nullptr)));
    querySpec->PushFilter(RefPtr<SQLRSNatSearchCond>(above));
    SQLRSNatCursorSpec cursor;
    // A new cursor specification already holds a tables object. This statement is described by
    // query instead, so the object is freed and the pointer cleared, leaving nothing dangling for
    // print or the destructor.
    delete cursor.tables;
    cursor.tables = nullptr;
    cursor.query = RefPtr<SQLRSNatQuery>(querySpec);
    cursor.orderBy = new List<SQLSortSpec>;
    // The sort key prints as a position in the select list: ORDER BY 1 means the first item, t1.a.
    cursor.orderBy->Append(SQLSortSpec(1, -1, 1));
    SQLRSNatTestPrinter printer;
    SQLRSNatPrintCtxt ctxt;
    cursor.print(printer, ctxt);
    EXPECT_EQ(printer.out, "SELECT t1.a,t1.b FROM abc001 t1 WHERE (t1.a>?) ORDER BY 1 DESC");
    EXPECT_EQ(ctxt.parameterRefs.NrElements(), 1);
}

TEST_F(SQLRSNatTableTest, SelectItemsExpandToTheirNativeColumns) {
    auto *table = new SQLRSNatTableName("abc001", SQLSchemaPtr(), nullptr);
    SQLRSNatQuerySpec querySpec;
    querySpec.from->Append(T(table));
    // With three elements the item name gets the element number, x_1 to x_3, since one name cannot
    // serve three columns.
    querySpec.select->Append(item(V(new SQLRSNatArrayColRef(&table->alias, nullptr, SQLRSNatText("amt"),
                                                            SQLColumnDescriptor("", JSQL_INTEGER, TV_TRUE, 3))),
                                  "x"));
    // With a single element the column is still called one_1, but the item name y stays without a
    // number.
    querySpec.select->Append(item(V(new SQLRSNatArrayColRef(&table->alias, nullptr, SQLRSNatText("one"),
                                                            SQLColumnDescriptor("", JSQL_INTEGER, TV_TRUE, 1))),
                                  "y"));
    // The flag ties p1 to p2, so one select item yields two native columns. They print under their
    // own names; z does not appear in the text.
    _dbs_column parts[2] = {{.name = "p1", .flags = DBSC_CONTINUES}, {.name = "p2"}};
    querySpec.select->Append(item(
        V(new SQLRSNatSplitOrCompressedColRef(&table->alias, parts, SQLColumnDescriptor("", JSQL_STRING, TV_TRUE, 1))),
        "z"));
    EXPECT_EQ(SQLRSNatPrinted(querySpec),
              "SELECT t1.amt_1 AS x_1,t1.amt_2 AS x_2,t1.amt_3 AS x_3,t1.one_1 AS y,t1.p1,t1.p2 FROM abc001 t1");
}

TEST_F(SQLRSNatTableTest, UnionsPrintFlatAndAreDistinctWhenEitherSideIs) {
    // Each side has a table node of its own and so an alias of its own, which is why the second
    // select continues with t2: both sides print in one context.
    auto side = [](const char *name, Bool distinct) {
        auto *table = new SQLRSNatTableName(name, SQLSchemaPtr(), nullptr);
        auto *querySpec = new SQLRSNatQuerySpec;
        querySpec->distinct = distinct;
        querySpec->from->Append(T(table));
        querySpec->select->Append(item(column(&table->alias, "a")));
        return RefPtr<SQLRSNatQuery>(querySpec);
    };
    // The first argument selects the keyword: 1 gives UNION ALL, 0 gives UNION, and 5 has none, so
    // the two selects follow each other without even a space.
    SQLRSNatQueryExpr all(1, side("p", false), side("q", false));
    EXPECT_EQ(SQLRSNatPrinted(all), "SELECT t1.a FROM p t1 UNION ALL SELECT t2.a FROM q t2");
    EXPECT_FALSE(all.IsDistinctQuery());
    // Only the right side is distinct here. Its DISTINCT stays within its own select, and the
    // union as a whole reports itself distinct.
    SQLRSNatQueryExpr distinct(0, side("p", false), side("q", true));
    EXPECT_EQ(SQLRSNatPrinted(distinct), "SELECT t1.a FROM p t1 UNION SELECT DISTINCT t2.a FROM q t2");
    EXPECT_TRUE(distinct.IsDistinctQuery());
    SQLRSNatQueryExpr other(5, side("p", false), side("q", false));
    EXPECT_EQ(SQLRSNatPrinted(other), "SELECT t1.a FROM p t1SELECT t2.a FROM q t2");
}

TEST_F(SQLRSNatTableTest, DerivedTablesAndSharedAliases) {
    auto *table = new SQLRSNatTableName("abc001", SQLSchemaPtr(), nullptr);
    auto *inner = new SQLRSNatQuerySpec;
    inner->from->Append(T(table));
    // The name c000 is what the outer query refers to; the inner column name a is not visible
    // outside the derived table.
    inner->select->Append(item(column(&table->alias, "a"), "c000"));
    auto *derived = new SQLRSNatDerivedTable;
    derived->query = RefPtr<SQLRSNatQuery>(inner);
    SQLRSNatQuerySpec outer;
    outer.from->Append(T(derived));
    // The outer select list prints before the derived table's own text, so that table is numbered
    // first as d1 and the inner abc001 becomes t2. The alias after the closing bracket is the same
    // object and repeats d1.
    outer.select->Append(item(column(&derived->alias, "c000")));
    EXPECT_EQ(SQLRSNatPrinted(outer), "SELECT d1.c000 FROM (SELECT t2.a AS c000 FROM abc001 t2) d1");
}

}  // namespace
