// SQL statement records through the writers' clock: what each state and threshold writes.
#include "vorp/tests/vorp_test_fixture.h"

using vorp_test::FileRecord;

namespace {

constexpr unsigned kQuery = 7;

class VorpSql : public vorp_test::VorpTest {
protected:
    // The template, then the process's first SQL call binds the writers.
    void SetUp() override {
        VorpTest::SetUp();
        // The base set-up has to come first because it resets the process. Each test then sets
        // state and threshold before its first SQL call, since that call fixes which writers are
        // used.
        vorp_set_state(VORP_SQL, 0);
    }
    // The clock moves only between start and end, so the measured duration is exactly micros.
    void action(unsigned qid, int code, long micros) {
        vorp_sql_action_start(qid, code, 0, 0);
        advance(micros);
        vorp_sql_action_end(qid, code);
    }
    // Parse is action 1, and the statement's text arrives while it is still in progress.
    void prepare(unsigned qid, long micros, const char *text = "SELECT 1") {
        vorp_sql_action_start(qid, 1, 0, 0);
        advance(micros);
        vorp_sql_info(qid, 3, text);
        vorp_sql_action_end(qid, 1);
    }
    std::vector<FileRecord> sqlRecords() {
        std::vector<FileRecord> out;
        for (FileRecord &r : records())
            if (r.header.type == VORP_SQL) out.push_back(r);
        return out;
    }
    // A wrapped record is shown as 1000 plus the kind inside it, so 1002 is a wrapped execute
    // record and 1005 a wrapped close.
    static std::vector<int> kinds(const std::vector<FileRecord> &r) {
        std::vector<int> k;
        for (const FileRecord &x : r) k.push_back(x.kind() == VORP_WRAPPER_KIND ? 1000 + x.u16(8) : x.kind());
        return k;
    }
};

TEST_F(VorpSql, MeasuringOnlyWritesInfoAndSummaryAtClose) {
    vorp_set_state(VORP_SQL, 1);
    prepare(kQuery, 5000);
    for (long ms : {10, 30, 20}) action(kQuery, 2, ms * 1000);
    action(kQuery, 3, 4000);
    // Action 9 counts among the executes: 10000 + 30000 + 20000 + 1000 gives the 61000 and the
    // count of 4 expected below, while the expected minimum stays 10000.
    action(kQuery, 9, 1000);
    action(kQuery, 5, 700);
    std::vector<FileRecord> r = sqlRecords();
    ASSERT_EQ(kinds(r), (std::vector<int>{VORP_SQL_INFO, VORP_SQL_SUMMARY}));
    // 16 bytes before the location, 6 for it, and 1 for the NUL of the empty statement text.
    EXPECT_EQ(r[0].header.length, 18 + 5);
    EXPECT_EQ(r[0].i32(4), 7);
    EXPECT_EQ(r[0].i32(8), 3);
    EXPECT_EQ(r[0].text(16), "-+-+-");
    EXPECT_EQ(r[0].u16(14), 6);
    EXPECT_EQ(r[0].text(22), "");  // no text without state bit 8
    ASSERT_EQ(r[1].header.length, 64);
    // From offset 8: the parse time, then count, total, minimum and maximum of the executes, the
    // same four for the single fetch, four values that stay 0, and the close time. 8 + 14 * 4
    // makes the length of 64.
    int32_t expected[] = {5000, 4, 61000, 10000, 30000, 1, 4000, 4000, 4000, 0, 0, 0, 0, 700};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(r[1].i32(8 + 4 * static_cast<size_t>(i)), expected[i]) << i;
}

TEST_F(VorpSql, ExecuteStatisticsOfThreeRuns) {
    vorp_set_state(VORP_SQL, 1);
    prepare(kQuery, 100);
    for (long ms : {10, 30, 20}) action(kQuery, 2, ms * 1000);
    action(kQuery, 5, 10);
    std::vector<FileRecord> r = sqlRecords();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].i32(12), 3);
    EXPECT_EQ(r[1].i32(16), 60000);
    EXPECT_EQ(r[1].i32(20), 10000);
    EXPECT_EQ(r[1].i32(24), 30000);
}

TEST_F(VorpSql, ActionRecordsInfoAfterParseAndFetchesAfterInfo) {
    // Bit 1 measures and gives the summary at close, bit 2 adds a record per action, and bit 8
    // puts the statement's text in the info record.
    vorp_set_state(VORP_SQL, 3 | 8);
    vorp_sql_action_start(kQuery, 1, 0, 0);
    // Fetch ids are held while an action runs and written after its record; for a parse the info
    // record comes in between.
    vorp_sql_netFetchId(41);
    vorp_sql_netFetchId(42);
    advance(100);
    vorp_sql_info(kQuery, 3, "SELECT a FROM t");
    vorp_sql_action_end(kQuery, 1);
    EXPECT_EQ(vorp_sql_netFetchId(43), 43);  // no action in progress: nothing
    vorp_sql_action_start(kQuery, 3, 0, 0);
    vorp_sql_netFetchId(44);
    vorp_sql_action_end(kQuery, 3);
    action(kQuery, 5, 10);
    std::vector<FileRecord> r = sqlRecords();
    ASSERT_EQ(kinds(r), (std::vector<int>{1, VORP_SQL_INFO, 10, 10, 3, 10, 5, VORP_SQL_SUMMARY}));
    EXPECT_EQ(r[0].header.length, 16);
    EXPECT_EQ(r[0].i32(4), 1700000000);
    EXPECT_EQ(r[0].i32(12), 7);
    EXPECT_EQ(r[1].text(22), "SELECT a FROM t");
    EXPECT_EQ(r[2].i32(8), 42);  // the latest first
    EXPECT_EQ(r[3].i32(8), 41);
    EXPECT_EQ(r[5].header.length, 12);
    EXPECT_EQ(r[5].i32(4), 7);
    EXPECT_EQ(r[5].i32(8), 44);
}

TEST_F(VorpSql, DefaultsWriteOnlySlowStatementsWrapped) {
    // Gives SQL state 9 (1 and 8) with a threshold of one second, in time for the first SQL call.
    applyTemplate("default");
    vorp_proc_exit();  // file open; the start record is not made in this test
    prepare(1, 1000);
    action(1, 5, 10);
    prepare(2, 1000, "SELECT slow");
    action(2, 2, 1500000);
    action(2, 5, 10);
    std::vector<FileRecord> r = sqlRecords();
    // Statement 1 stays far below a second, so even its info record is left out.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].kind(), VORP_SQL_INFO);
    EXPECT_EQ(r[0].i32(4), 2);
    EXPECT_EQ(r[0].text(22), "SELECT slow");
    EXPECT_EQ(r[1].kind(), VORP_WRAPPER_KIND);
    EXPECT_EQ(r[1].header.length, 72);
    // The execute's own time, not the sum of parse, execute and close, which would be 1501010.
    EXPECT_EQ(r[1].i32(4), 1500000);
    EXPECT_EQ(r[1].u16(8), VORP_SQL_SUMMARY);
}

TEST_F(VorpSql, ThresholdWriterWrapsSlowActionsAndBindsOnce) {
    vorp_set_state(VORP_SQL, 2);
    vorp_set_threshold(VORP_SQL, 100000);
    prepare(kQuery, 10);
    action(kQuery, 2, 50000);
    action(kQuery, 2, 200000);
    action(kQuery, 2, 300000);
    // A later template does not change what the first call bound.
    vorp_set_threshold(VORP_SQL, -1);
    vorp_set_state(VORP_SQL, 2);
    action(kQuery, 5, 10);
    std::vector<FileRecord> r = sqlRecords();
    // The parse (10) and the first execute (50000) stay below 100000 and leave nothing; the info
    // record comes once, before the first slow action. The close is still wrapped although the
    // threshold is off by then, so the writer bound at the first call remains in use.
    ASSERT_EQ(kinds(r), (std::vector<int>{VORP_SQL_INFO, 1002, 1002, 1005}));
    EXPECT_EQ(r[1].header.length, 24);
    EXPECT_EQ(r[1].i32(4), 200000);
    EXPECT_EQ(r[2].i32(4), 300000);
}

TEST_F(VorpSql, StatementsAreKeptApartByQueryId) {
    vorp_set_state(VORP_SQL, 1);
    // All 300 statements are open at once, each with a parse time equal to its id, so a mix-up
    // between them would show in the numbers.
    for (unsigned q = 1; q <= 300; ++q) prepare(q, q);
    for (unsigned q = 300; q >= 1; --q) action(q, 5, 1);
    std::vector<FileRecord> r = sqlRecords();
    ASSERT_EQ(r.size(), 600u);
    for (size_t i = 0; i < r.size(); i += 2) {
        // Closing in reverse order writes an info and summary pair per statement: i = 0 belongs to
        // statement 300, i = 598 to statement 1.
        unsigned q = 300 - static_cast<unsigned>(i / 2);
        EXPECT_EQ(r[i + 1].i32(4), static_cast<int32_t>(q));
        EXPECT_EQ(r[i + 1].i32(8), static_cast<int32_t>(q));  // its own parse time
    }
}

}  // namespace
