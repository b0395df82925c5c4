// The prepared row set over an in-memory leaf: the child is read to its end before the first
// row, skips before and after buffering, a second execution, and its dissolving over a
// child that delivers a prepared set.
#include <gtest/gtest.h>

#include "sql/RowSource/SQLRSGroup.h"
#include "sql/RowSource/SQLRSPrepare.h"
#include "sql/RowSource/tests/SQLRSTreeSupport.h"

using namespace rstest;

namespace {
// The first column differs in all five rows, so it shows which row a fetch delivered. The second
// is 1 throughout, so a grouping on it gives a single row.
const std::vector<std::vector<std::string>> kFive = {
    {"1", "1", "a"}, {"2", "1", "b"}, {"3", "1", "c"}, {"4", "1", "d"}, {"5", "1", "e"}};

// One run: fetchesBefore rows are read, then SkipRows(skip) must return skipped, the rows it
// really passed over. That is the smaller of skip and the rows left: in skip_past_end four of five
// rows are read, so a skip of 3 returns 1 and no row follows.
struct SkipCase {
    const char *name;
    int fetchesBefore;
    int skip;
    int skipped;
    std::vector<int> then;  // the a values of the fetches that follow
};

TEST(Prepare, SkipsBeforeAndAfterBuffering) {
    for (const SkipCase &c : {SkipCase{"skip_3_first", 0, 3, 3, {4, 5}}, SkipCase{"skip_10_first", 0, 10, 5, {}},
                              SkipCase{"skip_2_after_one", 1, 2, 2, {4, 5}}, SkipCase{"skip_past_end", 4, 3, 1, {}}}) {
        auto *leaf = new SQLRSMemFetch(Table(kFive), SQLRSMemFetch::RefuseAll);
        SQLRSPrepare p(leaf);
        SQLRSPrepareContext context;
        p.Prepare(&context);
        p.Exec();
        for (int k = 0; k < c.fetchesBefore; ++k) ASSERT_TRUE(p.Fetch()) << c.name;
        EXPECT_EQ(p.SkipRows(c.skip), c.skipped) << c.name;
        std::vector<int> then;
        while (p.Fetch()) then.push_back(p.GetValueStoreAddr(0)->value.i);
        EXPECT_EQ(then, c.then) << c.name;
        p.Break();
    }
}

TEST(Prepare, ReadsTheChildToItsEndBeforeTheFirstRowAndAgainAfterBreak) {
    auto *leaf = new SQLRSMemFetch(Table(kFive), SQLRSMemFetch::RefuseAll);
    SQLRSPrepare p(leaf);
    SQLRSPrepareContext context;
    p.Prepare(&context);
    for (int round = 0; round < 2; ++round) {
        p.Exec();
        ASSERT_TRUE(p.Fetch());
        // One Fetch of the set costs six on the leaf: five rows and the call that reports the end.
        // The leaf's counter runs on over Break, so the second round must reach 12; a set that
        // kept its old rows would stay at 6.
        EXPECT_EQ(leaf->fetchCalls, 6 * (round + 1));
        EXPECT_EQ(p.GetValueStoreAddr(0)->value.i, 1);
        p.Break();
    }
}

TEST(Prepare, DissolvesOverAPreparedSetAndStaysOverATableRead) {
    // OptimizeRS may return another row source than the one it was called on, so the test keeps,
    // reads and deletes just the returned pointer.
    SQLRowSource *plain = (new SQLRSPrepare(new SQLRSMemFetch(Table(kFive), SQLRSMemFetch::RefuseAll)))->OptimizeRS();
    EXPECT_NE(dynamic_cast<SQLRSPrepare *>(plain), nullptr);
    EXPECT_EQ(Rows(plain).size(), 5u);
    delete plain;
    auto *columns = new List<SQLRSGroupCol>;
    columns->Append(SQLRSGroupCol(1, -1));
    auto *specs = new List<SQLRSGroupSpec>;
    specs->Append(SQLRSGroupSpec(1, -1));
    SQLRowSource *grouped =
        (new SQLRSPrepare(new SQLRSGroup(new SQLRSMemFetch(Table(kFive), SQLRSMemFetch::RefuseAll), columns, specs)))
            ->OptimizeRS();
    EXPECT_EQ(dynamic_cast<SQLRSPrepare *>(grouped), nullptr);
    // All five rows share the value 1 in the grouping column, hence one row.
    EXPECT_EQ(Rows(grouped), std::vector<std::string>{"1"});
    delete grouped;
}

TEST(Prepare, Trace) {
    SQLRSPrepare p(new SQLRSMemFetch(Table(kFive), SQLRSMemFetch::RefuseAll));
    TraceCapture trace(0x102);
    p.Log();
    const std::string text = trace.Text();
    EXPECT_NE(text.find("SQLRSPrepare("), std::string::npos);
    EXPECT_NE(text.find("Child: "), std::string::npos);
}
}  // namespace
