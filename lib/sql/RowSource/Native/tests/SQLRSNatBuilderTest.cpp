// The builder: forms, filters, projections, groups, sorts, joins and unions, with their
// texts, select lists and descriptors.
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/NetWork/tests/SQLTestServerSpecs.h"
#include "sql/RowSource/Native/tests/SQLRSNatBuilderSupport.h"
#include "sql/RowSource/SC/SQLRSSCScalarSubquery.h"
#include "sql/RowSource/SC/SQLRSSCSubqueryPredicates.h"

namespace {

using Spec = std::unique_ptr<SQLRSNatCursorSpec>;

// Checks how a native cursor specification changes as filters, projections, groups, sorts, joins
// and unions are pushed into it. A test starts from one or more table-form fetches, applies the
// calls and compares the printed text, the column descriptors or the refusal. Column numbers in a
// pushed expression refer to the columns the specification has at that moment, so the order of
// calls decides what they mean. Capability switches act on the calls that follow them, which is
// why some tests flip one halfway.
Spec fetch(const char *table = "abc001") { return Spec(SQLRSNatFetchSpec(table, {{"a"}, {"b"}, {"c"}})); }

SQLRSSCSearchCond *aAbove(int column, int value) {
    return SQLRSNatTestCompare(SQLRSNatTestColumnRef(column), SQL_COMP_GT, new SQLRSSCIntegerConst(value));
}

// The order of the numbers is the output order: {1, 0} selects b, then a. The list stays with the
// caller, as PushProject gets a plain pointer, and the temporary lives until the end of the
// calling statement.
std::unique_ptr<SQLRSSCValueExprRefPtrList> projection(std::initializer_list<int> columns) {
    auto list = std::make_unique<SQLRSSCValueExprRefPtrList>();
    for (int c : columns) list->Append(RefPtr<SQLRSSCValueExpr>(SQLRSNatTestColumnRef(c)));
    return list;
}

class SQLRSNatBuilderTest : public SQLRSNatTest {};

TEST_F(SQLRSNatBuilderTest, TableFormPrintsItsSelectListAndTables) {
    Spec spec = fetch();
    EXPECT_EQ(SQLRSNatText(*spec), "SELECT t1.a,t1.b,t1.c FROM abc001 t1");
    Spec copy(new SQLRSNatCursorSpec(*spec));
    EXPECT_EQ(SQLRSNatText(*copy), "SELECT t1.a,t1.b,t1.c FROM abc001 t1");
    EXPECT_EQ(copy->columns.NrElements(), 3);
    // A null query marks the table form, which prints from the select list and tables alone; a
    // push that needs more creates the query.
    EXPECT_EQ(copy->query.Get(), nullptr);
}

TEST_F(SQLRSNatBuilderTest, AFilterWhollyTakenGoesToWhere) {
    Spec spec = fetch();
    SQLRSSCSearchCond *condition = aAbove(0, 5), *pushed, *remaining;
    spec->PushFilter(condition, &pushed, &remaining, nullptr, nullptr);
    // A condition taken whole comes back as the same object, so deleting pushed frees it and
    // condition must not be deleted as well.
    EXPECT_EQ(pushed, condition);
    EXPECT_EQ(remaining, nullptr);
    EXPECT_EQ(SQLRSNatText(*spec), "SELECT t1.a,t1.b,t1.c FROM abc001 t1 WHERE (t1.a>5)");
    delete pushed;
}

TEST_F(SQLRSNatBuilderTest, AnUntranslatableMiddleConjunctRemains) {
    Spec spec = fetch();
    auto *parts = new pSQLRSSCSearchCondList;
    // The refused part stands between two good ones, so a split that stopped at the first failure
    // would lose c>3 from the WHERE clause.
    SQLRSSCSearchCond *refused = SQLRSNatTestRefused(1);
    parts->Append(aAbove(0, 1));
    parts->Append(refused);
    parts->Append(aAbove(2, 3));
    SQLRSSCSearchCond *pushed, *remaining;
    spec->PushFilter(new SQLRSSCAnd(parts), &pushed, &remaining, nullptr, nullptr);
    EXPECT_EQ(remaining, refused);
    pSQLRSSCSearchCondList conjuncts;
    // Flattens the pushed condition into its two comparisons; the test then frees them through
    // this list and no longer touches pushed.
    pushed->CollapseAnd(&conjuncts);
    EXPECT_EQ(conjuncts.NrElements(), 2);
    EXPECT_EQ(SQLRSNatText(*spec), "SELECT t1.a,t1.b,t1.c FROM abc001 t1 WHERE (t1.a>1) AND (t1.c>3)");
    for (Bool more = conjuncts.First(); more; more = conjuncts.Next()) delete conjuncts.GetCurrent();
    delete remaining;
}

TEST_F(SQLRSNatBuilderTest, SecondFilterAndsAndAGroupedQueryTakesItInHaving) {
    Spec spec = fetch();
    SQLRSSCSearchCond *pushed, *remaining;
    for (int i = 0; i < 2; ++i) {
        // The loop counter is both column and bound, giving a>0 and then b>1. Deleting the
        // condition straight after the push shows that the text does not depend on the engine's
        // nodes.
        spec->PushFilter(aAbove(i, i), &pushed, &remaining, nullptr, nullptr);
        delete pushed;
    }
    EXPECT_EQ(SQLRSNatText(*spec), "SELECT t1.a,t1.b,t1.c FROM abc001 t1 WHERE (t1.a>0) AND (t1.b>1)");
    List<SQLRSGroupCol> groups;
    groups.Append(SQLRSGroupCol(0, -1));
    List<SQLRSGroupSpec> specs;
    specs.Append(SQLRSGroupSpec(0, -1));
    specs.Append(SQLRSGroupSpec(SQL_SF_COUNT));
    ASSERT_TRUE(spec->PushGroup(&groups, &specs, nullptr));
    // Column 1 now means the second item of the grouped select list, COUNT(*), and no longer b. A
    // condition on an aggregate can be tested only after grouping, hence HAVING.
    spec->PushFilter(aAbove(1, 9), &pushed, &remaining, nullptr, nullptr);
    delete pushed;
    EXPECT_EQ(SQLRSNatText(*spec),
              "SELECT t1.a,COUNT(*) FROM abc001 t1 WHERE (t1.a>0) AND (t1.b>1) GROUP BY t1.a HAVING (COUNT(*)>9)");
}

TEST_F(SQLRSNatBuilderTest, AFilterOverAUnionWithoutDerivedTablesPushesNothing) {
    Spec left = fetch(), right = fetch("xyz002");
    Bool distinct = false;
    ASSERT_TRUE(left->PushProject(projection({0}).get(), &distinct, nullptr, nullptr));
    ASSERT_TRUE(right->PushProject(projection({0}).get(), &distinct, nullptr, nullptr));
    ASSERT_TRUE(left->CreateUnion(false, right.get()));
    const std::string before = SQLRSNatText(*left);
    EXPECT_EQ(before, "SELECT t1.a FROM abc001 t1 UNION SELECT t2.a FROM xyz002 t2");
    // The switch comes after the union is built, so it affects the filter alone. Filtering the
    // union's result would need the union inside a derived table.
    SQLRSNatTestCapabilities::NoDerivedTables();
    SQLRSSCSearchCond *condition = aAbove(0, 1), *pushed, *remaining;
    left->PushFilter(condition, &pushed, &remaining, nullptr, nullptr);
    EXPECT_EQ(pushed, nullptr);
    EXPECT_EQ(remaining, condition);
    EXPECT_EQ(SQLRSNatText(*left), before);
    // The condition and remaining are one object here, so a single delete is enough.
    delete condition;
}

TEST_F(SQLRSNatBuilderTest, ProjectionsSetDistinctOrWrapTheDistinctQuery) {
    Spec spec = fetch();
    Bool distinct = true;
    ASSERT_TRUE(spec->PushProject(projection({1, 0}).get(), &distinct, nullptr, nullptr));
    EXPECT_EQ(SQLRSNatText(*spec), "SELECT DISTINCT t1.b,t1.a FROM abc001 t1");
    distinct = false;
    // Column 1 is now a, the second item of the DISTINCT query. Dropping b in place would change
    // the row count: the distinct pairs (1,5) and (2,5) must give 5 twice, while SELECT DISTINCT a
    // would give it once. The old query therefore moves into a derived table.
    ASSERT_TRUE(spec->PushProject(projection({1}).get(), &distinct, nullptr, nullptr));
    // Numbers are given in the order aliases are first printed: the outer select list names d1
    // before the inner query reaches its table, which becomes t2.
    EXPECT_EQ(SQLRSNatText(*spec), "SELECT d1.c001 FROM (SELECT DISTINCT t2.b AS c000,t2.a AS c001 FROM abc001 t2) d1");
    EXPECT_EQ(spec->columns.NrElements(), 1);
}

TEST_F(SQLRSNatBuilderTest, AProjectionNeedingALevelRefusesWithoutDerivedTables) {
    Spec spec = fetch();
    Bool distinct = true;
    ASSERT_TRUE(spec->PushProject(projection({0}).get(), &distinct, nullptr, nullptr));
    // The first projection fitted into the flat query. The next one would have to wrap the
    // DISTINCT query, and that is no longer possible.
    SQLRSNatTestCapabilities::NoDerivedTables();
    distinct = false;
    EXPECT_FALSE(spec->PushProject(projection({0}).get(), &distinct, nullptr, nullptr));
}

TEST_F(SQLRSNatBuilderTest, RestrictProjectKeepsFlaggedColumnsAndRefusesDistinct) {
    Spec spec = fetch();
    // The changed type marks column c, so the check below can tell that the descriptors were
    // thinned out together with the select list.
    spec->columns[2].type = JSQL_REAL;
    Bool keep[] = {true, false, true};
    ASSERT_TRUE(spec->RestrictProject(keep));
    EXPECT_EQ(SQLRSNatText(*spec), "SELECT t1.a,t1.c FROM abc001 t1");
    ASSERT_EQ(spec->columns.NrElements(), 2);
    EXPECT_STREQ(spec->columns[0].name, "a");
    EXPECT_EQ(spec->columns[1].type, JSQL_REAL);
    Bool distinct = true;
    ASSERT_TRUE(spec->PushProject(projection({0, 1}).get(), &distinct, nullptr, nullptr));
    // Two columns are left, so the flags now mean keeping a and dropping c. Under DISTINCT that
    // could merge or repeat rows, so the call is refused.
    EXPECT_FALSE(spec->RestrictProject(keep));
}

TEST_F(SQLRSNatBuilderTest, GroupDescriptorsFollowTheirSpecs) {
    Spec spec(SQLRSNatFetchSpec("abc001", {{"a"}, {"m", JSQL_REAL}}));
    List<SQLRSGroupCol> groups;
    groups.Append(SQLRSGroupCol(0, -1));
    List<SQLRSGroupSpec> specs;
    specs.Append(SQLRSGroupSpec(0, -1));
    // The specs give the output order: the key at 0, then AVG, MAX and COUNT at 1 to 3.
    specs.Append(SQLRSGroupSpec(SQL_SF_AVG, RefPtr<SQLRSSCValueExpr>(SQLRSNatTestColumnRef(1, 0, JSQL_REAL))));
    specs.Append(SQLRSGroupSpec(SQL_SF_MAX, RefPtr<SQLRSSCValueExpr>(SQLRSNatTestColumnRef(1, 0, JSQL_REAL))));
    specs.Append(SQLRSGroupSpec(SQL_SF_COUNT));
    ASSERT_TRUE(spec->PushGroup(&groups, &specs, nullptr));
    EXPECT_EQ(SQLRSNatText(*spec), "SELECT t1.a,AVG(t1.m),MAX(t1.m),COUNT(*) FROM abc001 t1 GROUP BY t1.a");
    ASSERT_EQ(spec->columns.NrElements(), 4);
    EXPECT_STREQ(spec->columns[0].name, "a");
    EXPECT_EQ(spec->columns[1].type, JSQL_REAL);
    // AVG and MAX count as nullable although m was built as not nullable. COUNT always yields a
    // number, so its descriptor below is not nullable.
    EXPECT_EQ(spec->columns[1].nullable, TV_TRUE);
    EXPECT_STREQ(spec->columns[1].name, "");
    EXPECT_EQ(spec->columns[2].type, JSQL_REAL);
    EXPECT_EQ(spec->columns[2].nullable, TV_TRUE);
    EXPECT_EQ(spec->columns[3].type, JSQL_INTEGER);
    EXPECT_EQ(spec->columns[3].nullable, TV_FALSE);
}

TEST_F(SQLRSNatBuilderTest, ASingleGroupPrintsNoGroupByAndAGroupedQueryIsWrapped) {
    Spec spec = fetch();
    // An empty group list puts all rows into one group. The text then has no GROUP BY, so the
    // query has to remember that it is grouped, which the two checks after the push confirm.
    List<SQLRSGroupCol> none;
    List<SQLRSGroupSpec> count;
    count.Append(SQLRSGroupSpec(SQL_SF_COUNT));
    ASSERT_TRUE(spec->PushGroup(&none, &count, nullptr));
    EXPECT_TRUE(spec->query->IsSingleGroupQuery());
    EXPECT_TRUE(spec->query->IsGroupedQuery());
    EXPECT_EQ(SQLRSNatText(*spec), "SELECT COUNT(*) FROM abc001 t1");
    // Aggregates cannot be nested directly, so the grouped query becomes a derived table and the
    // outer COUNT(*) counts its single row. The outer select list names no alias here, so the
    // inner table is numbered first and the derived table gets 2.
    ASSERT_TRUE(spec->PushGroup(&none, &count, nullptr));
    EXPECT_EQ(SQLRSNatText(*spec), "SELECT COUNT(*) FROM (SELECT COUNT(*) AS c000 FROM abc001 t1) d2");
}

TEST_F(SQLRSNatBuilderTest, SortKeysCountNativeColumns) {
    Spec spec = fetch();
    SQLRSNatTableNameAlias alias;
    // Moves to the second item and replaces b by an array column of depth 3. The native positions
    // are then a at 1, the array at 2 to 4 and c at 5.
    spec->select.First();
    spec->select.Next();
    spec->select.SetCurrent(RefPtr<SQLRSNatValueExprAlias>(new SQLRSNatValueExprAlias(
        RefPtr<char>(),
        RefPtr<SQLRSNatValueExpr>(new SQLRSNatArrayColRef(&alias, nullptr, SQLRSNatText("amt"),
                                                          SQLColumnDescriptor("", JSQL_INTEGER, TV_TRUE, 3))))));
    // Sort columns count from 1. Key 2 is the array and expands to 2, 3, 4; key 1 stays 1, which
    // gives the expected 2, 3, 4, 1.
    SQLSortSpecList keys;
    keys.Append(SQLSortSpec(2, -1, 0));
    keys.Append(SQLSortSpec(1, -1, 1));
    ASSERT_TRUE(spec->PushSort(&keys, nullptr));
    std::vector<int> positions;
    for (Bool more = spec->orderBy->First(); more; more = spec->orderBy->Next())
        positions.push_back(spec->orderBy->GetCurrent().GetColumn());
    EXPECT_EQ(positions, (std::vector<int>{2, 3, 4, 1}));
    Spec plain = fetch();
    SQLSortSpecList two;
    two.Append(SQLSortSpec(2, -1, 0));
    // A last argument of 1 sorts descending, as the DESC behind position 1 shows.
    two.Append(SQLSortSpec(1, -1, 1));
    ASSERT_TRUE(plain->PushSort(&two, nullptr));
    EXPECT_EQ(SQLRSNatText(*plain), "SELECT t1.a,t1.b,t1.c FROM abc001 t1 ORDER BY 2,1 DESC");
    SQLSortSpecList outside;
    // The select list has three columns, so position 4 lies outside and the whole sort is refused.
    outside.Append(SQLSortSpec(4, -1, 0));
    EXPECT_FALSE(plain->PushSort(&outside, nullptr));
}

TEST_F(SQLRSNatBuilderTest, JoinsOfTwoFetches) {
    Spec left = fetch(), right = fetch("xyz002");
    // An inner join without a condition simply puts both tables into the FROM list, separated by a
    // comma. It adds no null rows, so the right columns stay not nullable.
    ASSERT_TRUE(left->CreateJoin(SQL_INNER_JOIN, right.get(), nullptr, nullptr));
    EXPECT_EQ(SQLRSNatText(*left), "SELECT t1.a,t1.b,t1.c,t2.a,t2.b,t2.c FROM abc001 t1,xyz002 t2");
    EXPECT_EQ(left->columns.NrElements(), 6);
    EXPECT_EQ(left->columns[5].nullable, TV_FALSE);

    Spec l2 = fetch(), r2 = fetch("xyz002");
    // Column 3 is the first column of the right side, as the left side occupies 0 to 2.
    SQLRSSCSearchCond *on = SQLRSNatTestCompare(SQLRSNatTestColumnRef(0), SQL_COMP_EQ, SQLRSNatTestColumnRef(3));
    ASSERT_TRUE(l2->CreateJoin(SQL_LEFT_OUTER_JOIN, r2.get(), on, nullptr));
    EXPECT_EQ(SQLRSNatText(*l2),
              "SELECT t1.a,t1.b,t1.c,t2.a,t2.b,t2.c FROM abc001 t1 LEFT JOIN xyz002 t2 ON t1.a=t2.a");
    EXPECT_EQ(l2->columns[2].nullable, TV_FALSE);
    // A left row without a match gets nulls for the right columns, so nullability changes from
    // index 3 on while the left columns keep theirs.
    EXPECT_EQ(l2->columns[3].nullable, TV_TRUE);
    // CreateJoin leaves the condition with the caller, unlike PushFilter, which hands its parts
    // back through pushed and remaining.
    delete on;
}

TEST_F(SQLRSNatBuilderTest, FullOuterJoinWithoutSupportChangesNothing) {
    SQLRSNatTestCapabilities::NoFullOuterJoin();
    Spec left = fetch(), right = fetch("xyz002");
    EXPECT_FALSE(left->CreateJoin(SQL_FULL_OUTER_JOIN, right.get(), nullptr, nullptr));
    EXPECT_EQ(SQLRSNatText(*left), "SELECT t1.a,t1.b,t1.c FROM abc001 t1");
    // Both operands are checked, because a join that had already moved tables before refusing
    // would show up on either side.
    EXPECT_EQ(SQLRSNatText(*right), "SELECT t1.a,t1.b,t1.c FROM xyz002 t1");
}

TEST_F(SQLRSNatBuilderTest, AQueryFormRightSideBecomesADerivedTable) {
    Spec left = fetch(), right = fetch("xyz002");
    Bool distinct = false;
    // The projection gives the right side a query of its own, so it can no longer be joined as a
    // bare table. Its columns c and a become c000 and c001 of the derived table.
    ASSERT_TRUE(right->PushProject(projection({2, 0}).get(), &distinct, nullptr, nullptr));
    // An outer join needs an ON clause even without a condition, so the always true 1=1 is
    // printed.
    ASSERT_TRUE(left->CreateJoin(SQL_LEFT_OUTER_JOIN, right.get(), nullptr, nullptr));
    EXPECT_EQ(SQLRSNatText(*left),
              "SELECT t1.a,t1.b,t1.c,d2.c000,d2.c001 FROM abc001 t1 LEFT JOIN (SELECT t3.c AS c000,t3.a AS c001 FROM "
              "xyz002 t3) d2 ON 1=1");
    EXPECT_EQ(left->columns[3].nullable, TV_TRUE);
    EXPECT_EQ(left->columns[4].nullable, TV_TRUE);
    EXPECT_EQ(left->columns[2].nullable, TV_FALSE);
}

TEST_F(SQLRSNatBuilderTest, CrossJoinsFoldLeftDeepAndNestedRightSidesGetParentheses) {
    Spec a = fetch("t_a"), b = fetch("t_b"), c = fetch("t_c");
    ASSERT_TRUE(a->CreateJoin(SQL_INNER_JOIN, b.get(), nullptr, nullptr));
    ASSERT_TRUE(a->CreateJoin(SQL_INNER_JOIN, c.get(), nullptr, nullptr));
    // Turns the comma list of three tables into one explicit join tree, ((t_a, t_b), t_c), which
    // needs no parentheses when printed.
    a->CreateCrossJoin();
    EXPECT_EQ(SQLRSNatText(*a),
              "SELECT t1.a,t1.b,t1.c,t2.a,t2.b,t2.c,t3.a,t3.b,t3.c FROM t_a t1 CROSS JOIN t_b t2 CROSS JOIN t_c t3");
    // Nothing but the capability changes between the two prints, so the join keyword is chosen
    // while printing and is not stored in the tree.
    SQLRSNatTestCapabilities::NoCrossJoin();
    const std::string inner = SQLRSNatText(*a);
    EXPECT_EQ(inner.substr(inner.find(" FROM ")), " FROM t_a t1 INNER JOIN t_b t2 ON 1=1 INNER JOIN t_c t3 ON 1=1");

    // before: t1 LEFT JOIN t2 CROSS JOIN t3 read as (t1 LEFT JOIN t2) CROSS JOIN t3
    Spec l = fetch("t_l"), r = fetch("t_r"), s = fetch("t_s");
    // Cross joins are still switched off here, so the nested join prints as INNER JOIN with ON
    // 1=1.
    ASSERT_TRUE(r->CreateJoin(SQL_INNER_JOIN, s.get(), nullptr, nullptr));
    SQLRSSCSearchCond *on = SQLRSNatTestCompare(SQLRSNatTestColumnRef(0), SQL_COMP_EQ, SQLRSNatTestColumnRef(3));
    ASSERT_TRUE(l->CreateJoin(SQL_LEFT_OUTER_JOIN, r.get(), on, nullptr));
    const std::string text = SQLRSNatText(*l);
    EXPECT_EQ(text.substr(text.find(" FROM ")),
              " FROM t_l t1 LEFT JOIN (t_r t2 INNER JOIN t_s t3 ON 1=1) ON t1.a=t2.a");
    delete on;
}

TEST_F(SQLRSNatBuilderTest, ConstantLeftOuterJoinPutsTheSingleRowTableLeft) {
    Spec spec = fetch();
    SQLRSSCSearchCond *on = aAbove(0, 2);
    // The one-row table on the left guarantees a result: the rows with a>2, or a single row of
    // nulls when there are none. It adds no columns, and it is numbered 2 because the select list
    // names abc001 first.
    ASSERT_TRUE(spec->CreateConstLeftOuterJoin(on, nullptr));
    EXPECT_EQ(SQLRSNatText(*spec), "SELECT t1.a,t1.b,t1.c FROM one_row t2 LEFT JOIN abc001 t1 ON (t1.a>2)");
    EXPECT_EQ(spec->columns.NrElements(), 3);
    delete on;
    Spec refused = fetch();
    SQLRSSCSearchCond *bad = SQLRSNatTestRefused(1);
    // The join condition cannot be split as a filter can, so a part without native form throws.
    // The test still owns the condition afterwards and deletes it.
    EXPECT_THROW(refused->CreateConstLeftOuterJoin(bad, nullptr), SQLExUnsupported);
    delete bad;
}

TEST_F(SQLRSNatBuilderTest, UnionDescriptorsAndRefusals) {
    Spec left(SQLRSNatFetchSpec("abc001", {{"i"}, {"r", JSQL_RAW}})),
        right(SQLRSNatFetchSpec("xyz002", {{"i", JSQL_REAL}, {"r", JSQL_RAW}}));
    // Raw columns of 4 and 8 bytes refuse to unite until the database is set to pad raws with
    // zeros; the same call then succeeds.
    left->columns[1].length = 4;
    right->columns[1].length = 8;
    right->columns[0].nullable = TV_TRUE;
    EXPECT_FALSE(left->CreateUnion(true, right.get()));
    EXPECT_EQ(left->query.Get(), nullptr);  // nothing changed
    SQLRSNatTestCapabilities::ZeroPaddingRaws();
    // a table-form operand gets its query first
    ASSERT_TRUE(left->CreateUnion(true, right.get()));
    EXPECT_EQ(SQLRSNatText(*left), "SELECT t1.i,t1.r FROM abc001 t1 UNION ALL SELECT t2.i,t2.r FROM xyz002 t2");
    // The result descriptor has to fit both sides: INTEGER with REAL gives REAL, one nullable side
    // makes the column nullable, and lengths 4 and 8 give 8. The name is cleared.
    EXPECT_EQ(left->columns[0].type, JSQL_REAL);
    EXPECT_EQ(left->columns[0].nullable, TV_TRUE);
    EXPECT_EQ(left->columns[1].length, 8u);
    EXPECT_STREQ(left->columns[0].name, "");

    Spec s1(SQLRSNatFetchSpec("abc001", {{"s", JSQL_STRING}})), s2(SQLRSNatFetchSpec("xyz002", {{"s", JSQL_STRING}}));
    // Two string columns that differ in this flag alone are enough for a refusal.
    s2->columns[0].mb = true;
    EXPECT_FALSE(s1->CreateUnion(false, s2.get()));
}

TEST_F(SQLRSNatBuilderTest, ANestedUnionOnTheRightIsWrapped) {
    Spec a = fetch("t_a"), b = fetch("t_b"), c = fetch("t_c");
    ASSERT_TRUE(b->CreateUnion(true, c.get()));
    // Copied before the next union uses b, so the last check still has an untouched nested union
    // to offer.
    Spec keep(new SQLRSNatCursorSpec(*b));
    // Grouping changes the result: with A holding 1, B empty and C holding 1, A UNION (B UNION ALL
    // C) gives one row, while (A UNION B) UNION ALL C gives two.
    ASSERT_TRUE(a->CreateUnion(false, b.get()));
    // before: A UNION B UNION ALL C, which reads as (A UNION B) UNION ALL C
    EXPECT_EQ(
        SQLRSNatText(*a),
        "SELECT t1.a,t1.b,t1.c FROM t_a t1 UNION SELECT d2.c000 AS c000,d2.c001 AS c001,d2.c002 AS c002 FROM (SELECT "
        "t3.a AS c000,t3.b "
        "AS c001,t3.c AS c002 FROM t_b t3 UNION ALL SELECT t4.a AS c000,t4.b AS c001,t4.c AS c002 FROM t_c t4) d2");
    SQLRSNatTestCapabilities::NoDerivedTables();
    Spec x = fetch("t_x");
    EXPECT_FALSE(x->CreateUnion(false, keep.get()));
}

TEST_F(SQLRSNatBuilderTest, LimitsRefuseBeforeAnythingChanges) {
    std::vector<SQLRSNatTestColumn> wide(1001, SQLRSNatTestColumn{"w"});
    Spec spec(SQLRSNatFetchSpec("abc001", wide));
    Bool distinct = true;
    auto *all = new SQLRSSCValueExprRefPtrList;
    for (int i = 0; i < 1001; ++i) all->Append(RefPtr<SQLRSSCValueExpr>(SQLRSNatTestColumnRef(i)));
    // All 1001 columns are accepted as long as the query stays flat. The projection after it would
    // have to wrap this DISTINCT query, and it is refused with the text unchanged.
    ASSERT_TRUE(spec->PushProject(all, &distinct, nullptr, nullptr));
    const std::string before = SQLRSNatText(*spec);
    distinct = false;
    EXPECT_FALSE(spec->PushProject(projection({0}).get(), &distinct, nullptr, nullptr));
    EXPECT_EQ(SQLRSNatText(*spec), before);
    delete all;

    SQLColumnRef2NatValueExprMap full;
    SQLColumnRef2NatValueExprMap::Level level(1);
    // Ten levels fit into the map; the eleventh throws.
    for (int i = 0; i < 10; ++i) full.Push(&level);
    EXPECT_THROW(full.Push(&level), SQLExUnsupported);
    Spec small = fetch();
    SQLRSSCSearchCond *condition = aAbove(0, 1), *pushed, *remaining;
    // With a full map the filter does not throw but returns the whole condition as remaining, and
    // the specification stays in table form.
    small->PushFilter(condition, &pushed, &remaining, &full, nullptr);
    EXPECT_EQ(remaining, condition);
    EXPECT_EQ(small->query.Get(), nullptr);
    delete condition;
}

TEST_F(SQLRSNatBuilderTest, PartsOfAnotherDriverStayInTheEngine) {
    SQLDatabaseInstance mine(TestServerSpec("mine"));
    auto otherFetch = [] {
        return new SQLRSNatTestFetch(SQLRSNatFetchSpec("sub", {{"k"}}), SQLDatabaseInstance(TestServerSpec("other")));
    };
    Spec spec = fetch();
    // The subquery has a native form of its own, so only its different database instance keeps it
    // out of the statement.
    SQLRSSCSearchCond *elsewhere = new SQLRSSCExists(otherFetch());
    auto *parts = new pSQLRSSCSearchCondList;
    parts->Append(aAbove(0, 1));
    parts->Append(elsewhere);
    SQLRSSCSearchCond *pushed, *remaining;
    spec->PushFilter(new SQLRSSCAnd(parts), &pushed, &remaining, nullptr, &mine);
    EXPECT_EQ(remaining, elsewhere);
    EXPECT_EQ(SQLRSNatText(*spec), "SELECT t1.a,t1.b,t1.c FROM abc001 t1 WHERE (t1.a>1)");
    delete pushed;
    delete remaining;
    SQLRSSCValueExprRefPtrList list;
    list.Append(RefPtr<SQLRSSCValueExpr>(new SQLRSSCScalarSubquery(otherFetch())));
    // Starts as true to show that a refused projection clears it, telling the caller that DISTINCT
    // was not applied.
    Bool distinct = true;
    EXPECT_FALSE(spec->PushProject(&list, &distinct, nullptr, &mine));
    EXPECT_FALSE(distinct);
    SQLRSSCValueExprRefPtrList same;
    // The same subquery on an instance built separately from the same server name is accepted, so
    // instances are matched by what they describe and not by object identity.
    same.Append(RefPtr<SQLRSSCValueExpr>(new SQLRSSCScalarSubquery(
        new SQLRSNatTestFetch(SQLRSNatFetchSpec("sub", {{"k"}}), SQLDatabaseInstance(TestServerSpec("mine"))))));
    distinct = false;
    Spec fresh = fetch();
    ASSERT_TRUE(fresh->PushProject(&same, &distinct, nullptr, &mine));
    // The subquery stands in the select list and is printed before the outer FROM, so its table
    // takes number 1 and abc001 gets 2.
    EXPECT_EQ(SQLRSNatText(*fresh), "SELECT (SELECT t1.k FROM sub t1) FROM abc001 t2");
}

}  // namespace
