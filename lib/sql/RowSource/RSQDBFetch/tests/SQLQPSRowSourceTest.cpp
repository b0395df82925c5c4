// Row sources translated over the library's fetch leaves: what each makes of the queries,
// the refusals, the scope levels left behind, and that nothing stays allocated.
#include "sql/Common/SQLHints.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/RowSource/RSQDBFetch/tests/SQLQPSTestSupport.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/RowSource/SC/SQLRSSCComparison.h"
#include "sql/RowSource/SC/SQLRSSCConstants.h"
#include "sql/RowSource/SC/SQLRSSCSubqueryPredicates.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSGroup.h"
#include "sql/RowSource/SQLRSHints.h"
#include "sql/RowSource/SQLRSJoin.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/SQLRSSort.h"
#include "sql/RowSource/SQLRSUnion.h"
#include "qp/qp_hints.h"

namespace {

// Every column in these tests is an integer; a level of -1 refers to the enclosing query.
SQLRSSCValueExpr *column(int c, int level = 0) {
    SQLColumnDescriptor d("", JSQL_INTEGER, TV_TRUE, 1);
    return new SQLRSSCColumnRef(level, c, &d);
}

// Wraps each side in a list of one, as the comparison takes lists. The comparison takes them over.
SQLRSSCSearchCond *equal(SQLRSSCValueExpr *l, SQLRSSCValueExpr *r) {
    auto *left = new pSQLRSSCValueExprList;
    left->Append(l);
    auto *right = new pSQLRSSCValueExprList;
    right->Append(r);
    return new SQLRSSCComparison(left, SQL_COMP_EQ, right);
}

// A select list of one expression, the form of projection these tests translate. The RefPtr takes
// charge of the raw pointer.
SQLRSSCValueExprRefPtrList *selecting(SQLRSSCValueExpr *e) {
    auto *list = new SQLRSSCValueExprRefPtrList;
    list->Append(RefPtr<SQLRSSCValueExpr>(e));
    return list;
}

_qp_expr *leafOf(_qp_expr_node *node) { return static_cast<_qp_expr *>(node->child); }
// Accepts a combined operand as well as a bare one, so the join test does not depend on which form
// the leaf uses. The operand must be a column, because the kind is not checked before the last
// cast.
const _qps_column *firstColumnOf(_qp_operand *o) {
    if (o->kind == QPS_COMBINED) o = static_cast<_qp_operand **>(o->value.ptr)[0];
    return static_cast<const _qps_column *>(o->value.ptr);
}

// The map starts without a scope level here, so ScopeLevel() is -1 until a translated row source
// pushes its columns.
class QPSRowSourceTest : public QPSTest {
protected:
    // A successful translation leaves its output columns in the map as a scope level, so that a
    // row source above it can resolve its own references against them.
    _qps_query *translate(SQLRowSource &rs) { return rs.createQPsubquery(&map, &params, id); }
    // The hints are destroyed first, since their pointer is read from the query that is freed
    // next. The scope level is then removed, so a test can translate again, and the check for
    // leftovers comes last.
    void release(_qps_query *query) {
        if (query) hints_destroy(query->hints);
        freeQPsubquery(query);
        map.PopTo(-1);
        EXPECT_TRUE(nothingLeft());
    }
};

TEST_F(QPSRowSourceTest, AFilterPutsItsConditionInFront) {
    SQLRSFilter filter(new QPSTestFetch(2), equal(column(1), new SQLRSSCIntegerConst(4)));
    _qps_query *query = translate(filter);
    ASSERT_NE(query, nullptr);
    ASSERT_NE(query->conditions, nullptr);
    EXPECT_EQ(query->conditions->flags, QPN_LEAF | QPN_AND);
    EXPECT_EQ(leafOf(query->conditions)->oper, OP_EQ);
    // The filter adds no level of its own: the columns of its input are its output.
    EXPECT_EQ(map.ScopeLevel(), 0);
    release(query);
    // The false makes the input refuse, and the filter has to pass that on although its own
    // condition is fine.
    SQLRSFilter refused(new QPSTestFetch(2, false), equal(column(1), new SQLRSSCIntegerConst(4)));
    EXPECT_EQ(translate(refused), nullptr);
    EXPECT_TRUE(nothingLeft());
}

TEST_F(QPSRowSourceTest, ExistsGivesASubqueryWhoseOnlyOutputIsTheConstant) {
    // The sub-query selects the constant 1 from a filtered fetch, so both the projection and the
    // condition have to end up in one query structure.
    SQLRSSCExists exists(
        new SQLRSProject(new SQLRSFilter(new QPSTestFetch(2), equal(column(0), new SQLRSSCIntegerConst(9))),
                         selecting(new SQLRSSCIntegerConst(1)), false));
    _qp_expr_node *leaf = exists.createQPexprnode(&map, &params, id);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leafOf(leaf)->oper, OP_EXISTS);
    // EXISTS has nothing on its left; the sub-query is the second operand.
    EXPECT_EQ(leafOf(leaf)->first, nullptr);
    ASSERT_EQ(leafOf(leaf)->second->kind, QPS_SUBQUERY);
    auto *query = static_cast<_qps_query *>(leafOf(leaf)->second->value.ptr);
    EXPECT_EQ(query->column_count, 1);
    EXPECT_EQ(query->columns[0]->flags, QPSC_CONSTANT);
    // For a constant output, extra holds the value itself.
    EXPECT_EQ(query->columns[0]->extra, 1);
    EXPECT_EQ(query->flags & QPSQ_ONE_COLUMN, QPSQ_ONE_COLUMN);
    EXPECT_NE(query->conditions, nullptr);
    // Whether the filter's equality is put to the library is left open, but OP_EXISTS must not be
    // among the questions.
    EXPECT_TRUE(QPSTestLibrary::asked.empty() || QPSTestLibrary::asked == std::vector<int>{OP_EQ});
    // the sub-query's scope level is gone again, also when it does not translate
    EXPECT_EQ(map.ScopeLevel(), -1);
    // The leaf owns the sub-query, so freeing the leaf is enough.
    freeQPexprnode(leaf);
    // A real constant cannot be an output column, unlike the integer one above.
    SQLRSSCExists refused(new SQLRSProject(new QPSTestFetch(2), selecting(new SQLRSSCRealConst(1.5)), false));
    EXPECT_EQ(refused.createQPexprnode(&map, &params, id), nullptr);
    EXPECT_EQ(map.ScopeLevel(), -1);
    EXPECT_TRUE(nothingLeft());
}

TEST_F(QPSRowSourceTest, ProjectionSelectsOneColumnAndReplacesTheScopeLevel) {
    SQLRSProject project(new QPSTestFetch(3), selecting(column(2)), false);
    _qps_query *query = translate(project);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(query->column_count, 1);
    // extra is 0 although column 2 of the input was selected.
    EXPECT_EQ(query->columns[0]->extra, 0);
    EXPECT_EQ(map.ScopeLevel(), 0);
    // The three columns of the input are replaced by the single projected one, so references from
    // above now count from the select list.
    EXPECT_EQ(map.Count(0), 1);
    release(query);
    // A column of the enclosing query cannot be selected as an output.
    SQLRSProject outer(new QPSTestFetch(3), selecting(column(0, -1)), false);
    EXPECT_EQ(translate(outer), nullptr);
    map.PopTo(-1);
    EXPECT_TRUE(nothingLeft());
}

// One set function without grouping columns turns into one output column whose flags tell the
// function. COUNT(*) gives 0x142 and COUNT of a column 0x143.
TEST_F(QPSRowSourceTest, GroupingOfOneSetFunction) {
    const struct {
        int kind;
        SQLSetFuncSpec function;
        int32_t flags;
    } cases[] = {{SQLRSGroupSpec::CountStar, SQL_SF_COUNT, 0x142}, {SQLRSGroupSpec::SetFunction, SQL_SF_MIN, 0x43},
                 {SQLRSGroupSpec::SetFunction, SQL_SF_MAX, 0x83},  {SQLRSGroupSpec::SetFunction, SQL_SF_SUM, 0xC3},
                 {SQLRSGroupSpec::SetFunction, SQL_SF_AVG, 0x103}, {SQLRSGroupSpec::SetFunction, SQL_SF_COUNT, 0x143}};
    for (const auto &k : cases) {
        // Built anew in each round because the group takes over both lists.
        auto *specs = new List<SQLRSGroupSpec>;
        specs->Append(k.kind == SQLRSGroupSpec::CountStar
                          ? SQLRSGroupSpec(k.function)
                          : SQLRSGroupSpec(k.function, RefPtr<SQLRSSCValueExpr>(column(1))));
        SQLRSGroup group(new QPSTestFetch(3), new List<SQLRSGroupCol>, specs);
        _qps_query *query = translate(group);
        ASSERT_NE(query, nullptr);
        EXPECT_EQ(query->column_count, 1);
        EXPECT_EQ(query->columns[0]->flags, k.flags);
        if (k.kind == SQLRSGroupSpec::CountStar) {
            // COUNT(*) counts rows, so no column stands behind the output.
            EXPECT_EQ(query->columns[0]->column, nullptr);
        }
        release(query);
    }
    auto *groups = new List<SQLRSGroupCol>;
    // One grouping column is enough for a refusal, even though COUNT(*) alone translated above.
    groups->Append(SQLRSGroupCol(0, -1));
    auto *specs = new List<SQLRSGroupSpec>;
    specs->Append(SQLRSGroupSpec(SQL_SF_COUNT));
    SQLRSGroup grouped(new QPSTestFetch(3), groups, specs);
    EXPECT_EQ(translate(grouped), nullptr);
    EXPECT_TRUE(nothingLeft());
}

// An equi-join names the left input's column first. b.y = a.x with b (the left input) the
// table whose rows may be missing keeps b.y on the left; with the right input missing the
// operands are exchanged. Either way the operator is 24.
TEST_F(QPSRowSourceTest, OuterJoinLeavesBecomeReferenceConditions) {
    for (SQLJoinType type : {SQL_LEFT_OUTER_JOIN, SQL_RIGHT_OUTER_JOIN}) {
        // columns 0, 1 of the left input; 2, 3 of the right one
        SQLRSSCSearchCond *c = equal(column(0), column(2));
        SQLRSJoin join(type, new QPSTestFetch(2), new QPSTestFetch(2), c);
        _qps_query *query = translate(join);
        ASSERT_NE(query, nullptr);
        EXPECT_EQ(query->column_count, 4);
        ASSERT_NE(query->tables->next, nullptr);
        // The tables are chained in input order. A left outer join may lack rows of the right
        // input, the second table, and a right outer join those of the left input, the first.
        const _qps_table *missing = type == SQL_LEFT_OUTER_JOIN ? query->tables->next : query->tables;
        _qp_expr *leaf = leafOf(query->conditions);
        EXPECT_EQ(leaf->oper, OP_REF_CLEAR);
        // The condition is written as column 0 = column 2 in both rounds. For the left outer join
        // the table with missing rows owns column 2, so the operands have to change places; for
        // the right outer join they already stand correctly.
        EXPECT_EQ(firstColumnOf(leaf->first)->table, missing);
        EXPECT_EQ(query->conditions->flags, QPN_LEAF | QPN_AND);
        EXPECT_EQ(map.ScopeLevel(), 0);
        // Both inputs share one level after the merge, 2 + 2 columns, and the right input's
        // columns follow the left's.
        EXPECT_EQ(map.Count(0), 4);
        release(query);
    }
}

TEST_F(QPSRowSourceTest, JoinRefusals) {
    // a FULL OUTER join would lose rows if merged like an inner one
    SQLRSJoin full(SQL_FULL_OUTER_JOIN, new QPSTestFetch(2), new QPSTestFetch(2), equal(column(0), column(2)));
    EXPECT_EQ(translate(full), nullptr);
    // not an equi-join
    SQLRSJoin within(SQL_INNER_JOIN, new QPSTestFetch(2), new QPSTestFetch(2), equal(column(0), column(1)));
    EXPECT_EQ(translate(within), nullptr);
    // an input refuses
    SQLRSJoin refusedInput(SQL_INNER_JOIN, new QPSTestFetch(2), new QPSTestFetch(2, false),
                           equal(column(0), column(2)));
    EXPECT_EQ(translate(refusedInput), nullptr);
    // the side whose rows may be missing has a condition
    SQLRSJoin filtered(SQL_LEFT_OUTER_JOIN, new QPSTestFetch(2),
                       new SQLRSFilter(new QPSTestFetch(2), equal(column(0), new SQLRSSCIntegerConst(1))),
                       equal(column(0), column(2)));
    EXPECT_EQ(translate(filtered), nullptr);
    // The refusals so far ran without a PopTo in between, so each join has to leave the map as it
    // found it.
    EXPECT_EQ(map.ScopeLevel(), -1);
    EXPECT_TRUE(nothingLeft());
    // an inner join merges
    SQLRSJoin inner(SQL_INNER_JOIN, new QPSTestFetch(2), new QPSTestFetch(1), equal(column(0), column(2)));
    _qps_query *query = translate(inner);
    ASSERT_NE(query, nullptr);
    // 2 + 1 columns. Column 2 in the condition is the first, and here the sole, column of the
    // right input.
    EXPECT_EQ(query->column_count, 3);
    EXPECT_EQ(leafOf(query->conditions)->oper, OP_EQ);
    release(query);
}

TEST_F(QPSRowSourceTest, AFailedAllocationInAJoinRefusesAndFreesWhatWasBuilt) {
    // The condition sits on the left input, whose rows a left outer join keeps, so this join does
    // translate once the allocations succeed.
    SQLRSJoin join(SQL_LEFT_OUTER_JOIN,
                   new SQLRSFilter(new QPSTestFetch(2), equal(column(1), new SQLRSSCIntegerConst(3))),
                   new QPSTestFetch(2), equal(column(0), column(2)));
    _qps_query *query = nullptr;
    // Fails a later allocation in each round until the translation gets through, with 200 as a
    // stop.
    for (long n = 1; !query; ++n) {
        ASSERT_LT(n, 200);
        QPSTestLibrary::allocations = 0;
        QPSTestLibrary::failAt = n;
        query = translate(join);
        if (!query) {
            EXPECT_TRUE(nothingLeft()) << "allocation " << n;
            // Checked in every failing round, because a level left behind would pile up over the
            // rounds and shift the column references of the next.
            EXPECT_EQ(map.ScopeLevel(), -1) << "allocation " << n;
        }
    }
    QPSTestLibrary::failAt = 0;
    release(query);
}

TEST_F(QPSRowSourceTest, HintsAreAddedOnlyWhenSet) {
    SQLHints none;
    SQLRSHints plain(new QPSTestFetch(1), &none);
    _qps_query *query = translate(plain);
    ASSERT_NE(query, nullptr);
    // The hints structure exists even when no hint was set; kinds is 0 then.
    ASSERT_NE(query->hints, nullptr);
    EXPECT_EQ(query->hints->kinds, 0);
    release(query);
    SQLHints set;
    set.SetArrayFetchingEnabled(true);
    SQLRSHints hinted(new QPSTestFetch(1), &set);
    query = translate(hinted);
    ASSERT_NE(query, nullptr);
    EXPECT_TRUE(hints_is_added(query->hints, HINT_ARRAY_FETCH));
    EXPECT_EQ(query->hints->array_fetch, 1);
    // Setting one hint must not mark another as added.
    EXPECT_FALSE(hints_is_added(query->hints, HINT_ROW_MODE));
    release(query);
}

TEST_F(QPSRowSourceTest, RowSourcesWithoutAFormAndTheImpossibleOnes) {
    SQLRSUnion unionAll(new QPSTestFetch(1), new QPSTestFetch(1), true);
    // A union has no form as a single query and is refused with null, so a caller can handle it in
    // another way.
    EXPECT_EQ(translate(unionAll), nullptr);
    auto *keys = new SQLSortSpecList;
    SQLRSSort sort(new QPSTestFetch(1), keys, true);
    // A sort is treated as a broken precondition, not as a refusal, and ends the process; the
    // death check runs it in a child.
    EXPECT_DEATH(translate(sort), "subqueries can't contain an order by clause");
}

// Ten levels; an eleventh is refused and the caller keeps its array.
TEST_F(QPSRowSourceTest, TheScopeStackHasTenLevels) {
    // Fills the map by hand to levels 0 to 9. The ids are left unset because just the number of
    // levels matters.
    for (int i = 0; i < SQLColumnRef2QDBColumnIdMap::kLevels; ++i) ASSERT_TRUE(map.PushMap(1, new SQLQDBColumnId[1]));
    auto *eleventh = new SQLQDBColumnId[1];
    EXPECT_FALSE(map.PushMap(1, eleventh));
    delete[] eleventh;
    EXPECT_EQ(map.ScopeLevel(), 9);
    // The fetch below the filter finds no free level for its columns, and that shows up as an
    // ordinary refusal.
    SQLRSFilter deep(new QPSTestFetch(1), equal(column(0), new SQLRSSCIntegerConst(1)));
    EXPECT_EQ(translate(deep), nullptr);
    // The ten arrays are still in the map at this point; they do not count as memory under the id.
    EXPECT_TRUE(nothingLeft());
}

TEST_F(QPSRowSourceTest, PrepareNamesTheTables) {
    // Twelve tables, so that numbering passes ten: the digit then starts over and the letter moves
    // on, making table 10 b0.
    _qps_table tables[12] = {};
    for (auto &t : tables) params.AddQPSTable(&t);
    SQLRSPrepareContext context;
    params.Prepare(&context);
    EXPECT_STREQ(tables[0].alias, "a0");
    EXPECT_STREQ(tables[9].alias, "a9");
    EXPECT_STREQ(tables[10].alias, "b0");
    EXPECT_EQ(tables[11].number, 11);
}

// The flags can override the column's type. COUNT (0x143) over a string of length 30 is an integer
// of length 4, while MIN (0x43) keeps the string and its 30. The flag values are those checked in
// GroupingOfOneSetFunction.
TEST_F(QPSRowSourceTest, OutputDescriptionsOfColumnIds) {
    _dbs_column real{.dbs_type = DBS_REAL, .length = 8}, text{.dbs_type = DBS_STRING, .length = 30};
    const struct {
        _dbs_column *column;
        int32_t flags;
        SQLType type;
        unsigned length;
    } cases[] = {{&text, 0, JSQL_STRING, 30},      {&text, QPSC_CONSTANT, JSQL_INTEGER, 4},
                 {&text, 0x143, JSQL_INTEGER, 4},  {&real, 0x103, JSQL_REAL, 8},
                 {&real, 0xC3, JSQL_REAL, 8},      {&text, 0x43, JSQL_STRING, 30},
                 {nullptr, 0x142, JSQL_INTEGER, 4}};
    for (const auto &k : cases) {
        SQLQDBColumnId qid;
        // The table may be null because the description depends on the column and the flags; for
        // COUNT(*), 0x142, the column is null as well.
        qid.SetSQLQDBId(nullptr, k.column, k.flags, 0);
        SQLType type;
        unsigned length;
        qid.QPSDBSColDesc(&type, &length);
        EXPECT_EQ(type, k.type);
        EXPECT_EQ(length, k.length);
    }
    EXPECT_EQ(mapDBStypeToSQLtype(6), JSQL_STRING);
    EXPECT_EQ(mapDBStypeToSQLtype(12), JSQL_TIMESTAMP);
    EXPECT_EQ(mapDBStypeToSQLtype(13), JSQL_BLOB);
}

}  // namespace
