// The public operations of the row-source base: ids, maximum rows, the deadline, the skip
// fallback, state, failure traces and the visitors they run.
#include <gtest/gtest.h>

#include "sql/Exception/SQLException.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/tests/SQLRSTreeSupport.h"

using namespace rstest;

namespace {
// Builds n rows of a running number, its remainder by 2 and the text 's'; counting(3) gives 0,0,s
// then 1,1,s then 2,0,s.
std::shared_ptr<SQLMemTable> counting(int n) {
    std::vector<std::vector<std::string>> cells;
    for (int i = 0; i < n; ++i) cells.push_back({std::to_string(i), std::to_string(i % 2), "s"});
    return Table(cells);
}

// Fixes the time the deadline is checked against.
class FixedClock {
public:
    // The replacement clock is a plain function pointer and its lambda can capture nothing, so the
    // time is kept in a static member. The earlier clock is saved before it is replaced and comes
    // back in the destructor.
    explicit FixedClock(long now) {
        sNow = now;
        previous = SQLRowSource::sClock;
        SQLRowSource::sClock = [](long *s) {
            // A negative time plays a clock that fails: it returns -1 and leaves the output
            // untouched.
            if (sNow < 0) return -1;
            *s = sNow;
            return 0;
        };
    }
    ~FixedClock() { SQLRowSource::sClock = previous; }
    static long sNow;

private:
    SQLRowSource::ClockFunction previous;
};
long FixedClock::sNow = 0;

class FailingExec : public SQLRSMemFetch {
public:
    using SQLRSMemFetch::SQLRSMemFetch;

protected:
    // The three values come back in the failure trace as 304 'x' QP999.
    void DoExec() override { throw SQLException("QP999", 304, "x"); }
};

// Passes the rows whose second column is 1; of counting(10) these are 1, 3, 5, 7 and 9.
SQLRSSCSearchCond *odd() { return Cmp(Col(1), SQL_COMP_EQ, Int(1)); }
}  // namespace

TEST(SQLRowSource, IdsRiseFromOneAcrossTrees) {
    // The counter is shared by the whole process and other tests raise it, so the ids are checked
    // relative to its present value.
    const int before = SQLRowSource::sRSId;
    SQLRSMemFetch a(counting(1), SQLRSMemFetch::RefuseAll);
    SQLRSMemFetch b(counting(1), SQLRSMemFetch::RefuseAll);
    EXPECT_EQ(a.GetId(), before + 1);
    EXPECT_EQ(b.GetId(), before + 2);
    EXPECT_GE(a.GetId(), 1);
}

TEST(SQLRowSource, MaximumRows) {
    struct Case {
        int maxRows;
        int expectedRows;
        int leafFetches;
    };
    // With a limit of 2 the leaf is asked twice and not a third time; with 0 it is not asked at
    // all. Without a limit, or with one above the five rows, a sixth fetch is needed to find the
    // end.
    const Case cases[] = {{0, 0, 0}, {2, 2, 2}, {-1, 5, 6}, {9, 5, 6}};
    for (const Case &c : cases) {
        SQLRSMemFetch leaf(counting(5), SQLRSMemFetch::RefuseAll);
        leaf.SetMaxRows(c.maxRows);
        EXPECT_EQ(static_cast<int>(Rows(&leaf).size()), c.expectedRows) << c.maxRows;
        EXPECT_EQ(leaf.fetchCalls, c.leafFetches) << c.maxRows;
    }
}

TEST(SQLRowSource, MaximumRowsTraceAndSkipFallback) {
    TraceCapture trace(SQLLogger::Eval::Rs);
    SQLRSFilter filter(new SQLRSMemFetch(counting(10), SQLRSMemFetch::RefuseAll), odd());
    SQLRSPrepareContext context;
    filter.Prepare(&context);
    filter.SetMaxRows(2);
    filter.Exec();
    // The limit also holds for skipped rows. Of the five asked for only two are skipped, and these
    // use up the limit, so the Fetch that follows finds no row although the leaf has more.
    EXPECT_EQ(filter.SkipRows(5), 2);
    EXPECT_EQ(filter.Fetch(), 0);
    const std::string text = trace.Text();
    const std::string prefix = "[" + std::to_string(filter.GetId()) + "]";
    EXPECT_NE(text.find(prefix + "Reached MaxRows value 2: no row\n"), std::string::npos) << text;
    EXPECT_NE(text.find(prefix + "SQLRowSource::SkipRows(5)\n"), std::string::npos);
    EXPECT_NE(text.find(prefix + "Skipped: 2\n"), std::string::npos);
    // Row 0 has remainder 0 and fails the condition, so skipping must have gone through the
    // filter.
    EXPECT_NE(text.find("Row rejected\n"), std::string::npos);
}

TEST(SQLRowSource, SkipRowsThroughAFilterCountsOnlyPassingRows) {
    SQLRSFilter filter(new SQLRSMemFetch(counting(10), SQLRSMemFetch::RefuseAll), odd());
    SQLRSPrepareContext context;
    filter.Prepare(&context);
    filter.Exec();
    // The three rows skipped are 1, 3 and 5, so the next one fetched is 7. Skipping 0 or -3 rows
    // moves nothing: afterwards 9 is still there, and as the last passing row it makes the final
    // skip return 1.
    EXPECT_EQ(filter.SkipRows(3), 3);
    ASSERT_EQ(filter.Fetch(), 1);
    EXPECT_EQ(filter.GetValueStoreAddr(0)->value.i, 7);
    EXPECT_EQ(filter.SkipRows(0), 0);
    EXPECT_EQ(filter.SkipRows(-3), 0);
    EXPECT_EQ(filter.SkipRows(9), 1);
}

TEST(SQLRowSource, AfterTheLastRowFetchStillCounts) {
    SQLRSMemFetch leaf(counting(1), SQLRSMemFetch::RefuseAll);
    SQLRSPrepareContext context;
    leaf.Prepare(&context);
    leaf.Exec();
    EXPECT_EQ(leaf.Fetch(), 1);
    EXPECT_EQ(leaf.Fetch(), 0);
    EXPECT_EQ(leaf.Fetch(), 0);
    // The row counter counts calls of Fetch, including the two that found no row, and each of them
    // still reaches the leaf.
    EXPECT_EQ(leaf.GetRowCounter(), 3);
    EXPECT_EQ(leaf.fetchCalls, 3);
}

TEST(SQLRowSource, Deadline) {
    struct Case {
        long deadline;
        long now;  // -1: the clock cannot be read
        bool expires;
    };
    // A deadline of 0 means none. The time must be past the deadline to expire: 100 against 100
    // goes on, 101 fails. A clock that cannot be read does not stop the query.
    const Case cases[] = {{0, 100, false}, {100, 100, false}, {100, 101, true}, {100, -1, false}, {100, 99, false}};
    for (const Case &c : cases) {
        FixedClock clock(c.now);
        SQLRSFilter filter(new SQLRSMemFetch(counting(3), SQLRSMemFetch::RefuseAll), odd());
        SQLRSPrepareContext context;
        filter.Prepare(&context);
        // Setting the deadline on the filter must hand it down to the child and on to the leaf's
        // cursor, which the next two checks read.
        filter.SetTimeOut(c.deadline);
        EXPECT_EQ(filter.Child()->GetDeadline(), c.deadline);
        EXPECT_EQ(static_cast<SQLRSMemFetch *>(filter.Child())->cursorDeadline, c.deadline);
        filter.Exec();
        // The second round shows that an expired source keeps failing and does not recover after
        // its first exception. In the other cases only one row passes the filter, so the later
        // calls merely find the end.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                filter.Fetch();
                EXPECT_FALSE(c.expires) << c.deadline << " " << c.now;
            } catch (const SQLException &e) {
                EXPECT_TRUE(c.expires);
                EXPECT_EQ(e.GetKFXError(), 313);
                EXPECT_STREQ(e.GetSQLState(), "QP999");
            }
            try {
                filter.SkipRows(1);
                EXPECT_FALSE(c.expires);
            } catch (const SQLException &e) {
                EXPECT_TRUE(c.expires);
                EXPECT_EQ(e.GetKFXError(), 313);
            }
        }
    }
}

TEST(SQLRowSource, ExecFailureIsTracedAndPassedOn) {
    TraceCapture trace(SQLLogger::Eval::Rs);
    FailingExec leaf(counting(1), SQLRSMemFetch::RefuseAll);
    SQLRSPrepareContext context;
    leaf.Prepare(&context);
    try {
        leaf.Exec();
        // Without this line an Exec that returns normally would pass unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const SQLException &e) {
        EXPECT_EQ(e.GetKFXError(), 304);
    }
    // After the failure the leaf is back in state 2, the one that Prepare leaves.
    EXPECT_EQ(leaf.GetState(), 2);
    const std::string text = trace.Text();
    EXPECT_NE(text.find("[" + std::to_string(leaf.GetId()) + "]SQLRowSource::Exec() failed 304 'x' QP999\n"),
              std::string::npos)
        << text;
}

// The state goes from 1 to 2 with Prepare, 3 with Attach and 4 with Exec; Break returns to 3 and
// Close to 2. All calls are made on the filter, and the leaf's fields show that the session and
// the buffer size travel down the tree.
TEST(SQLRowSource, StatesAndSessionVisitors) {
    SQLRSFilter filter(new SQLRSMemFetch(counting(2), SQLRSMemFetch::RefuseAll), odd());
    auto *leaf = static_cast<SQLRSMemFetch *>(filter.Child());
    EXPECT_EQ(filter.GetState(), 1);
    SQLRSPrepareContext context;
    filter.Prepare(&context);
    EXPECT_EQ(filter.GetState(), 2);
    filter.Attach(7);
    EXPECT_EQ(leaf->attachedSession, 7);
    EXPECT_EQ(leaf->GetState(), 3);
    filter.SetBufferSize(40);
    EXPECT_EQ(leaf->bufferSize, 40);
    filter.Exec();
    EXPECT_EQ(filter.GetState(), 4);
    filter.Break();
    EXPECT_EQ(filter.GetState(), 3);
    filter.Close();
    EXPECT_EQ(leaf->attachedSession, -1);
    EXPECT_EQ(leaf->GetState(), 2);
    EXPECT_EQ(filter.GetState(), 2);
}

TEST(SQLRowSource, TraceLinesOfOneExecution) {
    // The capture starts before the leaf is built, so that the constructor line is part of the
    // text.
    TraceCapture trace(SQLLogger::Eval::Rs);
    {
        SQLRSMemFetch leaf(counting(1), SQLRSMemFetch::RefuseAll);
        SQLRSPrepareContext context;
        leaf.Prepare(&context);
        leaf.Exec();
        leaf.Fetch();
        leaf.Fetch();
        const std::string p = "[" + std::to_string(leaf.GetId()) + "]";
        const char *const lines[] = {"SQLRowSource constructor", "SQLRowSource::Prepare()",
                                     "SQLRowSource::Exec()",     "SQLRowSource::Exec() succeeded",
                                     "SQLRowSource::Fetch()",    "Row: "};
        std::string expected;
        for (const char *line : lines) expected += p + line + "\n";
        // The value lines belong to the row and carry no id prefix. The second Fetch adds its own
        // line and then 'No rows'. The text is compared while the leaf still lives, so nothing
        // from its destructor can be in it.
        expected += "   0:Int:0\n   1:Int:0\n   2:Str(1):'s'\n" + p + "SQLRowSource::Fetch()\n" + p + "No rows\n";
        EXPECT_EQ(trace.Text(), expected);
    }
}
