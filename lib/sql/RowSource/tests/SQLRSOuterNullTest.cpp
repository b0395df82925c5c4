// The constant left outer join and the null generator over in-memory leaves: the one NULL
// row, the merge into a leaf, and how filters, sorts, groups and projections pass a null
// generator or dissolve it.
#include <gtest/gtest.h>

#include "sql/Exception/SQLException.h"
#include "sql/RowSource/SC/SQLRSSCIsNull.h"
#include "sql/RowSource/SQLRSConstLeftOuterJoin.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/SQLRSGroup.h"
#include "sql/RowSource/SQLRSNullify.h"
#include "sql/RowSource/tests/SQLRSTreeSupport.h"
#include "sql/VTNode/SQLSortSpec.h"

using namespace rstest;

namespace {
using Cells = std::vector<std::vector<std::string>>;
// The trees stand on an in-memory leaf with three rows and the columns a, b and s, and the tests
// compare the rows they deliver. The leaf either refuses each push, so that the nodes do the work,
// or accepts and evaluates it, so that the work moves down; both ways must give the same rows. The
// outer join delivers one row of NULLs when no row matches, while the null generator keeps each
// row and nulls chosen columns where its condition fails.
const Cells kRows = {{"1", "1", "x"}, {"2", "2", "y"}, {"3", "1", "z"}};

struct OuterCase {
    const char *name;
    int a;         // the condition a >= this
    int filterB;   // a filter b = this on the child; 0: none
    bool derived;  // the leaf runs derived tables
    // Cells are joined by commas, and N stands for NULL.
    std::vector<std::string> rows;
};

SQLRowSource *constOuter(SQLRSMemFetch *leaf, const OuterCase &c) {
    SQLRowSource *child = leaf;
    // The filter sits below the join, so a row it drops is no match: with b = 7 nothing is left
    // and the NULL row appears. Above the join, the same filter would drop that row too.
    if (c.filterB) child = new SQLRSFilter(leaf, Cmp(Col(1), SQL_COMP_EQ, Int(c.filterB)));
    return new SQLRSConstLeftOuterJoin(child, Cmp(Col(0), SQL_COMP_GE, Int(c.a)));
}

class ConstOuterCases : public ::testing::TestWithParam<OuterCase> {};

TEST_P(ConstOuterCases, SameRowsInBothModes) {
    const OuterCase &c = GetParam();
    std::vector<std::string> taken;
    for (auto mode : {SQLRSMemFetch::RefuseAll, SQLRSMemFetch::AcceptAndEvaluate}) {
        auto *leaf = new SQLRSMemFetch(Table(kRows), mode);
        // Set before OptimizeRS, which decides by it how the filter and the join go into the leaf.
        leaf->Instance().SetSupportsDerivedTables(c.derived);
        SQLRowSource *root = constOuter(leaf, c)->OptimizeRS();
        EXPECT_EQ(Rows(root), c.rows) << mode;
        // Copied before the root is deleted, because the leaf goes with it. After the loop it
        // holds the list of the last mode, the accepting one.
        taken = leaf->taken;
        delete root;
    }
    // Equal rows alone would not show a merge, as the join node delivers them too; the leaf's own
    // record does.
    EXPECT_NE(std::find(taken.begin(), taken.end(), "const left outer join"), taken.end());
}

// In the filtered cases a >= 2 keeps rows 2 and 3 and b = 1 keeps rows 1 and 3, which leaves row 3
// with or without derived tables.
INSTANTIATE_TEST_SUITE_P(ConstLeftOuterJoin, ConstOuterCases,
                         ::testing::Values(OuterCase{"no_match_one_null_row", 9, 0, true, {"N,N,N"}},
                                           OuterCase{
                                               "three_matches_no_null_row", 1, 0, true, {"1,1,x", "2,2,y", "3,1,z"}},
                                           OuterCase{"filtered_child", 2, 1, true, {"3,1,z"}},
                                           // Without derived tables the filter joins the condition.
                                           OuterCase{"filtered_child_no_derived", 2, 1, false, {"3,1,z"}},
                                           OuterCase{"filter_rejects_all_no_derived", 1, 7, false, {"N,N,N"}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ConstLeftOuterJoin, NullRowKeepsArrayDimensionAndDescriptorsAreNullable) {
    auto t = std::make_shared<SQLMemTable>();
    // The column is declared not nullable and has three elements; the join must change the first
    // and keep the second.
    t->columns = {SQLColumnDescriptor("a", JSQL_INTEGER, TV_FALSE, 3)};
    // The condition is always true, so it is the empty table that brings about the NULL row.
    SQLRSConstLeftOuterJoin j(new SQLRSMemFetch(t, SQLRSMemFetch::RefuseAll), Cmp(Int(1), SQL_COMP_EQ, Int(1)));
    EXPECT_EQ(j.GetColumnDescriptor(0)->nullable, TV_TRUE);
    SQLRSPrepareContext context;
    j.Prepare(&context);
    // The second round shows that Break and Exec reset the join: the NULL row comes once per
    // execution, not once per object.
    for (int round = 0; round < 2; ++round) {
        j.Exec();
        ASSERT_TRUE(j.Fetch());
        const SQLValueStore *v = j.GetValueStoreAddr(0);
        ASSERT_EQ(v->type, JSQL_ARRAY);
        EXPECT_EQ(v->ElementCount(), 3);
        EXPECT_TRUE(v->Element(2).IsNull());
        EXPECT_FALSE(j.Fetch());
        j.Break();
    }
}

TEST(ConstLeftOuterJoin, MaximumRowsDoNotReachTheChild) {
    auto *leaf = new SQLRSMemFetch(Table(kRows), SQLRSMemFetch::RefuseAll);
    SQLRSConstLeftOuterJoin j(leaf, Cmp(Col(0), SQL_COMP_EQ, Int(3)));
    // The limit counts the join's rows. Handed to the leaf, it would stop after the row with a =
    // 1, and the condition a = 3 would wrongly give the NULL row.
    j.SetMaxRows(1);
    EXPECT_EQ(Rows(&j), std::vector<std::string>{"3,1,z"});
}

TEST(ConstLeftOuterJoin, TraceAndCloneKeepTheCondition) {
    SQLRSConstLeftOuterJoin j(new SQLRSMemFetch(Table(kRows), SQLRSMemFetch::RefuseAll),
                              Cmp(Col(0), SQL_COMP_EQ, Int(3)));
    std::unique_ptr<SQLRowSource> copy(j.Clone(nullptr));
    // Only the copy is executed, so the condition must have been cloned along with the child.
    EXPECT_EQ(Rows(copy.get()), std::vector<std::string>{"3,1,z"});
    TraceCapture trace(0x102);
    j.Log();
    const std::string text = trace.Text();
    for (const char *line : {"SQLRSConstLeftOuterJoin(", "ChildRS: ", "Join condition: "})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// A null generator over column 1 (b) of the rows, kept where a >= 2.
SQLRSNullify *nullify(const Cells &cells = kRows, SQLRSMemFetch::Mode mode = SQLRSMemFetch::RefuseAll) {
    // On the heap because the generator takes the list over; PullNullify later gives it back.
    auto *columns = new intList;
    columns->Append(1);
    return new SQLRSNullify(new SQLRSMemFetch(Table(cells), mode), columns, Cmp(Col(0), SQL_COMP_GE, Int(2)));
}

TEST(Nullify, NullsTheColumnsOfRowsFailingItsCondition) {
    std::unique_ptr<SQLRSNullify> n(nullify());
    // Only the first row fails a >= 2, so only its b is nulled; the row itself stays.
    EXPECT_EQ(Rows(n.get()), (std::vector<std::string>{"1,N,x", "2,2,y", "3,1,z"}));
    EXPECT_THROW(n->Clone(nullptr), SQLException);
}

TEST(Nullify, PushFilterSplitsThreeWays) {
    struct Case {
        const char *name;
        std::function<SQLRSSCSearchCond *()> filter;
        bool stays;  // the null generator stays
        bool restAbove;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        // a = 1 does not read b: it goes below.
        {"untouched", [] { return Cmp(Col(0), SQL_COMP_EQ, Int(1)); }, true, false, {"1,N,x"}},
        // b IS NULL may be TRUE once b is nulled: it stays above.
        {"possibly_true", [] { return new SQLRSSCIsNull(Col(1)); }, true, true, {"1,N,x"}},
        // b = 1 is never TRUE with b NULL: the generator becomes a filter on both.
        {"rejecting", [] { return Cmp(Col(1), SQL_COMP_EQ, Int(1)); }, false, false, {"3,1,z"}},
    };
    for (const Case &c : cases) {
        for (auto mode : {SQLRSMemFetch::RefuseAll, SQLRSMemFetch::AcceptAndEvaluate}) {
            SQLRSNullify *n = nullify(kRows, mode);
            SQLRSSCSearchCond *rest = nullptr;
            SQLRowSource *root = n->PushFilter(c.filter(), &rest);
            EXPECT_EQ(dynamic_cast<SQLRSNullify *>(root) != nullptr, c.stays) << c.name;
            // Only the case that must hand something back is checked; elsewhere the rest may
            // depend on what the leaf accepts.
            if (c.restAbove) {
                EXPECT_NE(rest, nullptr) << c.name;
            }
            // Putting the rest on top completes the filter, so the rows can be compared whatever
            // was pushed. For b = 1 the first row must not appear, although the leaf holds b = 1
            // there.
            if (rest) root = new SQLRSFilter(root, rest);
            EXPECT_EQ(Rows(root), c.rows) << c.name << " " << mode;
            delete root;
        }
    }
}

TEST(Nullify, SortGroupAndProjectPassOrDissolve) {
    {
        std::unique_ptr<SQLRSNullify> n(nullify(kRows, SQLRSMemFetch::AcceptAndEvaluate));
        auto *onB = new SQLSortSpecList;
        onB->Append(SQLSortSpec(1, -1, 0));
        SQLTruthValue p = TV_TRUE;
        // Below the generator the first row still has b = 1, so a sort there would place it by a
        // value it no longer shows. The refused list stays with the test, which deletes it.
        EXPECT_FALSE(n->PushSort(onB, &p));
        delete onB;
        auto *onA = new SQLSortSpecList;
        onA->Append(SQLSortSpec(0, -1, 1));
        EXPECT_TRUE(n->PushSort(onA, &p));
        // The sort on a has gone below, in descending order, and the generator still nulls b in
        // the row with a = 1.
        EXPECT_EQ(Rows(n.get()), (std::vector<std::string>{"3,1,z", "2,2,y", "1,N,x"}));
    }
    {
        // A projection of a alone removes the generator.
        SQLRSNullify *n = nullify();
        SQLRSSCValueExprRefPtrList list;
        list.Append(RefPtr<SQLRSSCValueExpr>(Col(0)));
        Bool distinct = true;
        SQLRowSource *root = n->PushProject(&list, &distinct);
        // The leaf refuses the projection, so DISTINCT is handed back to the caller.
        EXPECT_FALSE(distinct);
        // Without b in the list there is nothing left to null, and the condition is no longer
        // needed.
        EXPECT_EQ(dynamic_cast<SQLRSNullify *>(root), nullptr);
        delete root;
    }
    {
        // A projection of s and b keeps the generator, renumbered over the narrowed child.
        SQLRSNullify *n = nullify(kRows, SQLRSMemFetch::AcceptAndEvaluate);
        SQLRSSCValueExprRefPtrList list;
        list.Append(RefPtr<SQLRSSCValueExpr>(Col(2, StrColumn())));
        list.Append(RefPtr<SQLRSSCValueExpr>(Col(1)));
        Bool distinct = false;
        SQLRowSource *root = n->PushProject(&list, &distinct);
        ASSERT_NE(dynamic_cast<SQLRSNullify *>(root), nullptr);
        // The rows still hold a, which the condition reads, and the columns come in the order of
        // the table, not in the list's order of s and b.
        EXPECT_EQ(Rows(root), (std::vector<std::string>{"1,N,x", "2,2,y", "3,1,z"}));
        delete root;
    }
    {
        auto groupBy = [](int column) {
            auto *columns = new List<SQLRSGroupCol>;
            columns->Append(SQLRSGroupCol(column, -1));
            auto *specs = new List<SQLRSGroupSpec>;
            specs->Append(SQLRSGroupSpec(column, -1));
            return std::make_pair(columns, specs);
        };
        SQLRSNullify *n = nullify(kRows, SQLRSMemFetch::AcceptAndEvaluate);
        auto [onB, onBSpecs] = groupBy(1);
        Bool pushed = true;
        // Grouping on b below the generator would put rows 1 and 3 together under b = 1, though
        // the first belongs to the NULL group. The refusal returns the generator itself and leaves
        // both lists to the caller.
        EXPECT_EQ(n->PushGroup(onB, onBSpecs, &pushed), n);
        EXPECT_FALSE(pushed);
        delete onB;
        delete onBSpecs;
        auto [onA, onASpecs] = groupBy(0);
        // Grouping on a does not read b, so the generator can go. The lists are now taken over and
        // no longer freed here.
        SQLRowSource *root = n->PushGroup(onA, onASpecs, &pushed);
        EXPECT_TRUE(pushed);
        EXPECT_EQ(dynamic_cast<SQLRSNullify *>(root), nullptr);
        delete root;
    }
}

TEST(Nullify, PullNullifyHandsOutColumnsAndCondition) {
    SQLRSNullify *n = nullify();
    intList *columns = nullptr;
    SQLRSSCSearchCond *condition = nullptr;
    // The column list, the condition and the child all pass to the caller, who deletes each of
    // them; the test does not use the generator again.
    SQLRowSource *child = n->PullNullify(&columns, &condition);
    ASSERT_NE(columns, nullptr);
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(columns->NrElements(), 1);
    delete columns;
    delete condition;
    delete child;
}

TEST(Nullify, Trace) {
    std::unique_ptr<SQLRSNullify> n(nullify());
    TraceCapture trace(0x102);
    n->Log();
    const std::string text = trace.Text();
    for (const char *line : {"SQLRSNullify(", "Condition:", "Nullify column ids:1 ", "Child:"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}
}  // namespace
