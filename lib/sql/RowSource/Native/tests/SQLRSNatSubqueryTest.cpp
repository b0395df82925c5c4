// The native statements of row sources: what each answers, and that every specification
// it does not return is deleted.
#include <memory>

#include "sql/Common/SQLHints.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/RowSource/Native/tests/SQLRSNatBuilderSupport.h"
#include "sql/RowSource/SQLRSConstLeftOuterJoin.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSGroup.h"
#include "sql/RowSource/SQLRSHints.h"
#include "sql/RowSource/SQLRSJoin.h"
#include "sql/RowSource/SQLRSNullify.h"
#include "sql/RowSource/SQLRSPrepare.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/RowSource/SQLRSSort.h"
#include "sql/RowSource/SQLRSUnion.h"

namespace {

using Spec = std::unique_ptr<SQLRSNatCursorSpec>;

// The helpers below address columns by position, 0 for a and 1 for b.
SQLRowSource *fetch(const char *table = "abc001") {
    return new SQLRSNatTestFetch(SQLRSNatFetchSpec(table, {{"a"}, {"b"}}));
}
// Without a specification the fetch has nothing to offer, which makes the row source above it
// answer none.
SQLRowSource *untranslatable() { return new SQLRSNatTestFetch(nullptr); }

SQLRSSCSearchCond *above(int column, int value) {
    return SQLRSNatTestCompare(SQLRSNatTestColumnRef(column), SQL_COMP_GT, new SQLRSSCIntegerConst(value));
}

SQLRSSCValueExprRefPtrList *projection(std::initializer_list<int> columns) {
    auto *list = new SQLRSSCValueExprRefPtrList;
    for (int c : columns) list->Append(RefPtr<SQLRSSCValueExpr>(SQLRSNatTestColumnRef(c)));
    return list;
}

// createNatSubquery hands its result to the caller, so the unique_ptr deletes it once its text is
// taken. A null result is a regular answer and becomes "none".
std::string textOf(SQLRowSource &rs) {
    Spec spec(rs.createNatSubquery(nullptr));
    return spec ? SQLRSNatText(*spec) : "none";
}

class SQLRSNatSubqueryTest : public SQLRSNatTest {};

TEST_F(SQLRSNatSubqueryTest, AFilterWhollyTakenGivesTheSpecification) {
    SQLRSFilter filter(fetch(), above(0, 1));
    EXPECT_EQ(textOf(filter), "SELECT t1.a,t1.b FROM abc001 t1 WHERE (t1.a>1)");
}

TEST_F(SQLRSNatSubqueryTest, AFilterWithARemainingPartGivesNoneAndKeepsItsCondition) {
    auto *parts = new pSQLRSSCSearchCondList;
    // One part is refused and the other can be translated. A statement with only the second would
    // return rows the filter has to drop, so the filter as a whole must answer none.
    parts->Append(SQLRSNatTestRefused(1));
    parts->Append(above(0, 1));
    SQLRSFilter filter(fetch(), new SQLRSSCAnd(parts));
    EXPECT_EQ(textOf(filter), "none");
    // kept as the taken part and then the rest, so a second attempt refuses alike
    EXPECT_EQ(textOf(filter), "none");
}

TEST_F(SQLRSNatSubqueryTest, ProjectionsGroupsAndHints) {
    SQLRSProject project(fetch(), projection({1}), true);
    EXPECT_EQ(textOf(project), "SELECT DISTINCT t1.b FROM abc001 t1");
    auto *groups = new List<SQLRSGroupCol>;
    // Position 1 is column b: it is both the grouping key and the first output, followed by the
    // count.
    groups->Append(SQLRSGroupCol(1, -1));
    auto *specs = new List<SQLRSGroupSpec>;
    specs->Append(SQLRSGroupSpec(1, -1));
    specs->Append(SQLRSGroupSpec(SQL_SF_COUNT));
    SQLRSGroup group(fetch(), groups, specs);
    EXPECT_EQ(textOf(group), "SELECT t1.b,COUNT(*) FROM abc001 t1 GROUP BY t1.b");
    SQLHints hints;
    SQLRSHints hinted(fetch(), &hints);
    EXPECT_EQ(textOf(hinted), "SELECT t1.a,t1.b FROM abc001 t1");
    // Projecting a union means selecting from it as a derived table, so without that capability
    // there is no statement. The setting comes after the other checks and holds for the rest of
    // the test.
    SQLRSNatTestCapabilities::NoDerivedTables();
    SQLRSProject overUnion(new SQLRSUnion(fetch(), fetch("xyz002"), true), projection({0}), false);
    EXPECT_EQ(textOf(overUnion), "none");
}

TEST_F(SQLRSNatSubqueryTest, UnionsAndJoinsDeleteWhatTheyDoNotReturn) {
    SQLRSUnion unionAll(fetch(), fetch("xyz002"), true);
    EXPECT_EQ(textOf(unionAll), "SELECT t1.a,t1.b FROM abc001 t1 UNION ALL SELECT t2.a,t2.b FROM xyz002 t2");
    // One operand without a specification is enough for none, on either side. The specification of
    // the other operand is then not returned and has to be deleted by the union.
    SQLRSUnion rightNone(fetch(), untranslatable(), false);
    EXPECT_EQ(textOf(rightNone), "none");
    SQLRSUnion leftNone(untranslatable(), fetch(), false);
    EXPECT_EQ(textOf(leftNone), "none");
    // A join condition counts through both inputs: 0 and 1 are the left a and b, 2 and 3 the right
    // ones. Position 2 is therefore t2.a.
    SQLRSJoin join(SQL_INNER_JOIN, fetch(), fetch("xyz002"),
                   SQLRSNatTestCompare(SQLRSNatTestColumnRef(0), SQL_COMP_EQ, SQLRSNatTestColumnRef(2)));
    EXPECT_EQ(textOf(join), "SELECT t1.a,t1.b,t2.a,t2.b FROM abc001 t1 INNER JOIN xyz002 t2 ON t1.a=t2.a");
    SQLRSJoin joinRightNone(SQL_INNER_JOIN, fetch(), untranslatable(), nullptr);
    EXPECT_EQ(textOf(joinRightNone), "none");
    // Both operands translate here and only the condition is refused, so two finished
    // specifications have to be deleted.
    SQLRSJoin refusedCondition(SQL_LEFT_OUTER_JOIN, fetch(), fetch("xyz002"), SQLRSNatTestRefused(1));
    EXPECT_EQ(textOf(refusedCondition), "none");
    SQLRSNatTestCapabilities::NoFullOuterJoin();
    SQLRSJoin full(SQL_FULL_OUTER_JOIN, fetch(), fetch("xyz002"), nullptr);
    EXPECT_EQ(textOf(full), "none");
}

TEST_F(SQLRSNatSubqueryTest, ConstantLeftOuterJoinAndItsRefusal) {
    // The select list prints before FROM, so abc001 is met first and becomes t1, while one_row
    // becomes t2 although it stands on the left. Starting from the one row keeps a result row,
    // filled with nulls, when no row has b>0.
    SQLRSConstLeftOuterJoin join(fetch(), above(1, 0));
    EXPECT_EQ(textOf(join), "SELECT t1.a,t1.b FROM one_row t2 LEFT JOIN abc001 t1 ON (t1.b>0)");
    SQLRSConstLeftOuterJoin refused(fetch(), SQLRSNatTestRefused(1));
    // Unlike the filter and the join, this row source throws when its condition is refused instead
    // of answering null, so the call is made directly and not through textOf.
    EXPECT_THROW(refused.createNatSubquery(nullptr), SQLExUnsupported);
}

TEST_F(SQLRSNatSubqueryTest, SortNullifyAndPrepareAnswerNone) {
    // The fetch below each of the three can be translated, so the answer none comes from the row
    // source itself and not from its input.
    auto *keys = new SQLSortSpecList;
    keys->Append(SQLSortSpec(1, -1, 0));
    SQLRSSort sort(fetch(), keys, true);
    EXPECT_EQ(textOf(sort), "none");
    SQLRSNullify nullify(fetch(), new intList, nullptr);
    EXPECT_EQ(textOf(nullify), "none");
    SQLRSPrepare prepare(fetch());
    EXPECT_EQ(textOf(prepare), "none");
}

}  // namespace
