// FROM elements: column-id offsets, iteration with hidden tables, duplicates, FOR UPDATE,
// and the topological sort of the REFERS TO graph.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "sql/PTNode/Graph.h"
#include "sql/PTNode/SQLPTJoin.h"
#include "sql/PTNode/SQLPTTable.h"
#include "sql/Schema/tests/SQLDictionaryDouble.h"
#include "sql/VTNode/SQLVTMultiJoin.h"
#include "sql/VTNode/SQLVTTable.h"

namespace {
// Builds small FROM trees and table lists from two fixture tables, w with 5 columns and n with 3,
// and checks the offsets, names and marks they end up with. The helpers make a table node and read
// names back through a reference's own cursor. The Graph test at the end uses no fixture and
// checks the order of nodes along edges.
const SQLDDColumn c1{"c1", 1, 4, 1, 0, 0, nullptr};
const SQLDDColumn c2{"c2", 1, 4, 1, 0, 4, nullptr};
const SQLDDColumn c3{"c3", 1, 4, 1, 0, 8, nullptr};
const SQLDDColumn *const wide[] = {&c1, &c2, &c3};
const SQLDDColumn *const narrow[] = {&c1};
const SQLDDTable kWide{"w", wide, 3, {nullptr, nullptr}, nullptr};      // 3 + time stamp + company = 5
const SQLDDTable kNarrow{"n", narrow, 1, {nullptr, nullptr}, nullptr};  // 1 + time stamp + company = 3

class PTNodeTest : public testing::Test {
protected:
    PTNodeTest() { dictionary.Table(kWide).Table(kNarrow); }
    static SQLPTTable *table(const char *name, const char *alias = nullptr, Bool hidden = false) {
        return new SQLPTTable(new SQLVTTable(SQLTestText(name), SQLTestText(alias), false), hidden);
    }
    // Each name is followed by a space, so expected strings end in one. The walk uses the cursor
    // inside ref, so it can't be nested in another walk of the same reference.
    static std::string names(SQLPTTableReference *ref, Bool skipHidden) {
        std::string out;
        for (ref->IterStart(skipHidden); !ref->IterAtEnd(); ref->IterToNext())
            out += std::string(ref->IterGetTableName()) + " ";
        return out;
    }
    SQLDictionaryDouble dictionary;
};
}  // namespace

TEST_F(PTNodeTest, JoinOffsetsFollowTheColumnCounts) {
    SQLPTTable *left = table("w");
    SQLPTTable *right = table("n");
    SQLPTJoin join(SQL_INNER_JOIN, left, right, nullptr);
    // The left table takes ids from 0 for its 5 columns, the right one starts at 5 and takes 3, so
    // the call returns 8, the first id after the join.
    EXPECT_EQ(join.SetColumnIdOffset(0), 8);
    EXPECT_EQ(right->GetColumnIdOffset(), 5);
    EXPECT_EQ(join.GetColumnIdOffset(), 0);
}

TEST_F(PTNodeTest, IterationSkipsHiddenTablesButForUpdateMarksThem) {
    SQLPTJoin inner(SQL_LEFT_OUTER_JOIN, table("w", "a"), table("n", "h", true), nullptr);
    SQLPTTable *hidden = nullptr;
    // The walk must include hidden tables, or h would not be found and its mark could not be
    // checked below.
    for (inner.IterStart(false); !inner.IterAtEnd(); inner.IterToNext())
        if (inner.IterGetTable()->IsHidden()) hidden = inner.IterGetTable();
    EXPECT_EQ(names(&inner, false), "a h ");
    EXPECT_EQ(names(&inner, true), "a ");
    EXPECT_FALSE(inner.ExposedTableExists("h"));
    inner.SetForUpdate(true);
    // ASSERT stops the test here, because the next line dereferences the pointer.
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(hidden->IsForUpdate());
}

TEST_F(PTNodeTest, JoinRecordsTheRightSideOfARepeatedName) {
    // The pointer is kept so that the result can be compared by identity. The tables under the two
    // x aliases differ (w and n), so it is the alias that makes them duplicates.
    SQLPTTable *rightX = table("n", "x");
    SQLPTJoin join(SQL_INNER_JOIN, table("w", "x"), rightX, nullptr);
    EXPECT_EQ(join.GetFirstDuplicateTable(), rightX);
    SQLPTJoin clean(SQL_INNER_JOIN, table("w", "x"), table("n", "y"), nullptr);
    EXPECT_EQ(clean.GetFirstDuplicateTable(), nullptr);
}

TEST_F(PTNodeTest, MultiJoinMergesIdenticalTablesOnlyWhenAsked) {
    SQLVTMultiJoin merged;
    EXPECT_EQ(merged.AddTableReference(table("w"), true), 0);
    // The second w is merged into the first: the call gives -1 instead of a position, and the list
    // stays at one item.
    EXPECT_EQ(merged.AddTableReference(table("w"), true), -1);
    EXPECT_EQ(merged.GetFirstDuplicateTable(), nullptr);
    EXPECT_EQ(merged.NrItems(), 1);
    SQLVTMultiJoin strict;
    strict.AddTableReference(table("w"), false);
    // Table n under the alias w is recorded as a duplicate but still joins the list, hence 5 + 3 =
    // 8 columns below.
    EXPECT_EQ(strict.AddTableReference(table("n", "w"), false), 1);
    ASSERT_NE(strict.GetFirstDuplicateTable(), nullptr);
    EXPECT_STREQ(strict.GetFirstDuplicateTable()->GetCorrelationName(), "w");
    EXPECT_EQ(strict.GetNumCols(), 8);
}

TEST_F(PTNodeTest, MultiJoinMarksLaterTablesOnceForUpdate) {
    SQLVTMultiJoin list;
    SQLPTTable *first = table("w");
    list.AddTableReference(first, false);
    EXPECT_FALSE(list.IsForUpdate());
    // The call sits between the two additions on purpose: first is marked as a present member,
    // later as one added afterwards.
    list.MarkTablesForUpdate();
    SQLPTTable *later = table("n");
    list.AddTableReference(later, false);
    EXPECT_TRUE(first->IsForUpdate());
    EXPECT_TRUE(later->IsForUpdate());
}

TEST(Graph, TopologicalOrderAndCycles) {
    // The caller owns the list TopSort returns. Node numbers are joined without a separator, which
    // is readable only below 10.
    auto order = [](Graph &g) {
        std::unique_ptr<intList> list(g.TopSort());
        std::string out;
        for (Bool more = list->First(); more; more = list->Next()) out += std::to_string(list->GetCurrent());
        return out;
    };
    Graph plain(4);
    EXPECT_EQ(order(plain), "0123");
    // An edge puts its first node before its second: 2 before 3, 3 before 1, 1 before 0, which
    // leaves 2310 as the only order.
    Graph chain(4);
    chain.AddEdge(3, 1);
    chain.AddEdge(1, 0);
    chain.AddEdge(2, 3);
    EXPECT_EQ(order(chain), "2310");
    Graph cycle(3);
    cycle.AddEdge(0, 1);
    cycle.AddEdge(1, 2);
    cycle.AddEdge(2, 0);
    EXPECT_THROW(cycle.TopSort(), GraphExCycle);
    Graph deep(5000);
    // Makes one path of 4999 edges; the sort has to finish on it and return every node.
    for (int i = 0; i + 1 < 5000; ++i) deep.AddEdge(i, i + 1);
    std::unique_ptr<intList> list(deep.TopSort());
    EXPECT_EQ(list->NrElements(), 5000);
}
