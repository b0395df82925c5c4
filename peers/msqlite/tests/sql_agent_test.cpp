// msqlite's SQL agent: packets in order, statement states in diagnostic records, batches,
// skips, time-outs, missing dictionaries, what a session sees, companies, searched UPDATE and
// DELETE with their commit rule, and the lies the test setting makes it tell.
#include "protocol.h"
#include "sql/include/SQLBasicTypes.h"
#include "sql_agent.h"
#include "sql_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace msqlite::test {
namespace {

// Checks the SQL agent by sending statement packets to a driver process and decoding the answer
// packets that come back. Most tests share a fixture that first attaches the driver, opens a
// session and commits ten sample rows for company 100; the statements then run on that session
// unless a test names another. A statement is known by a number the test chooses, and its state in
// the driver lasts from one message to the next. The tests of deliberately wrong answers start
// their own driver, as the lie is part of the attach settings.
constexpr uint32_t CREATE = 4 | 0xc000, COMMIT = 1, ABORT = 3, START = 6;
constexpr int I = JSQL_INTEGER, S = JSQL_STRING, T = JSQL_TIMESTAMP;
// The column types the answers are decoded with, in the order of the sample table's columns:
// column 0 is the key the tests select by, column 2 the amount they update.
const std::vector<int> SAMPLE = {I, S, I, T};

class SqlAgentTest : public ::testing::Test {
protected:
    // The settings are glued to the end of the attach text, so they must begin with a comma. A
    // failed ASSERT leaves only this helper and not the test that called it.
    void start(const std::string &settings = "") {
        ASSERT_EQ(d.attach("db=" + db + ",readwait=300" + settings).result, 0u);
        s = d.att_session("t1").arg;
        ASSERT_EQ(d.dd(s, def).result, 0u);
        ASSERT_EQ(d.table(s, def.name, 100, CREATE).result, 0u);
        ASSERT_EQ(d.update(s, {{def, 100, rows(1, 10)}}).result, 0u);
        // Without this commit a second session would not see the ten rows, and a later ABORT in a
        // test would take them away too.
        ASSERT_EQ(d.db(s, COMMIT).result, 0u);
    }
    // Both ends are included: rows(11, 12) gives two records. The amount is ten times the key,
    // which later checks rely on to tell an unchanged row.
    std::vector<UpdateRecord> rows(uint32_t from, uint32_t to, uint32_t action = RA_INSERT) {
        std::vector<UpdateRecord> recs;
        for (uint32_t k = from; k <= to; ++k)
            recs.push_back({k, action, 0, sample_row(def, k, "name" + std::to_string(k), k * 10)});
        return recs;
    }
    // Prepare, attach and exec of a plan as one message; its answers.
    std::vector<AnswerPacket> open(int32_t id, const PlanBytes &plan, uint32_t session = 0,
                                   const std::vector<PlanBytes> &more = {}) {
        // Session 0 stands for the fixture's own session. The packets in more go between attach
        // and exec, so that row limits, time-outs and bound values are in place when the statement
        // executes.
        std::vector<PlanBytes> p = {prepare(id, plan), attach(id, int32_t(session ? session : s))};
        p.insert(p.end(), more.begin(), more.end());
        p.push_back(stmt(id, SQLNWTPacketExec));
        return packets_of(message(d, p));
    }
    // Sorts the keys, for tests that care which rows came and not in what order.
    std::vector<int32_t> keys(const std::vector<Row> &rows) {
        std::vector<int32_t> k;
        for (const auto &r : rows) k.push_back(std::stoi(r[0]));
        std::sort(k.begin(), k.end());
        return k;
    }

    std::string db = fresh_db("sqlagent");
    DriverProcess d;
    // Not const: a test may add columns, as long as it does so before the dictionary is sent and
    // the table is created.
    TableDef def = sample_def();
    // Stays 0 until start() or the test itself opens a session; open() must not be called before
    // that.
    uint32_t s = 0;
};

// The agent runs inside the test process here, without a driver, so its BadRequest can be caught
// directly.
TEST_F(SqlAgentTest, BrokenPacketsAreRefused) {
    AgentHost host;
    SqlAgent agent(host);
    // A message opens with type byte 3 and a four-byte length of what follows. The first case
    // claims 9 bytes where two follow; the fourth counts its 3 + 5 + 3 bytes correctly as 11, so
    // it is the last token that gets it refused.
    std::vector<Bytes> cases = {
        {3, 0, 0, 0, 9, 7, 0},                               // frame longer than the message
        {7, 0, 1},                                           // no length frame
        {3, 0, 0, 0, 3, 7, 0, 99},                           // unknown head
        {3, 0, 0, 0, 11, 7, 0, 1, 3, 0, 0, 0, 1, 7, 0, 77},  // unknown statement packet
        {3, 0, 0, 0, 5, 7, 0, 1, 3, 0},                      // cut-off item
    };
    for (const auto &c : cases) EXPECT_THROW(agent.answer(c), BadRequest);
    // An empty message is no error; it gets an empty answer.
    EXPECT_TRUE(agent.answer({}).empty());
}

TEST_F(SqlAgentTest, FetchDeliversBatchesAndEndsTheSet) {
    start();
    EXPECT_TRUE(open(1, table_plan()).empty());  // an execution answers nothing
    // Four of ten rows leave more to come, so the row packet stands alone, with no end packet
    // behind it.
    auto a = packets_of(message(d, {fetch(1, 4)}));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(rows_of(a[0], SAMPLE).size(), 4u);
    a = packets_of(message(d, {fetch(1, 6)}));  // the last six rows, then the end at once
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(rows_of(a[0], SAMPLE).size(), 6u);
    EXPECT_EQ(a[1].kind, SQLNWTEndOfSet);
    // Fetching past the end repeats the end packet and sends no empty row packet.
    a = packets_of(message(d, {fetch(1, 6)}));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].kind, SQLNWTEndOfSet);
    // A second execution starts over: no stale rows.
    EXPECT_TRUE(packets_of(message(d, {stmt(1, SQLNWTPacketExec)})).empty());
    EXPECT_EQ(fetch_all(d, 1, SAMPLE).size(), 10u);
}

TEST_F(SqlAgentTest, MaxRowsAndSkipRows) {
    start();
    EXPECT_TRUE(open(1, table_plan(), 0, {with_value(1, SQLNWTPacketSetMaxRows, 3)}).empty());
    // With a maximum of 3 and batches of 2 the set ends after 2 + 1 rows, though the table holds
    // ten.
    EXPECT_EQ(fetch_all(d, 1, SAMPLE, 2).size(), 3u);
    EXPECT_TRUE(open(2, table_plan()).empty());
    auto a = packets_of(message(d, {skip(2, 4)}));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].kind, SQLNWTNrRowsProcessed);
    // Byte 0 of the rest is the item's type byte; the four-byte count starts at 1.
    EXPECT_EQ(be32(a[0].rest.data() + 1), 4u);
    // The skipped rows are used up: 10 - 4 leaves six, fetched here in batches of 3.
    EXPECT_EQ(fetch_all(d, 2, SAMPLE, 3).size(), 6u);
    EXPECT_TRUE(packets_of(message(d, {stmt(2, SQLNWTPacketExec)})).empty());
    a = packets_of(message(d, {skip(2, 50)}));  // fewer rows than asked: the rows there were
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(be32(a[0].rest.data() + 1), 10u);
    // The skip before used up the set, so a further skip answers the end of the set and not a
    // count of 0.
    a = packets_of(message(d, {skip(2, 1)}));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].kind, SQLNWTEndOfSet);
}

// Between two fetches the driver reads the scan's next rows ahead: they come in order, within
// the maximum, skipped or kept whole across the session's own write, and gone after a break.
TEST_F(SqlAgentTest, RowsReadAheadBetweenFetchesAreTheRowsTheFetchesWouldGet) {
    start();
    // Gives the driver time to read ahead. Without the pause the next packet could arrive first
    // and the test would pass without touching rows read ahead.
    auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };
    // Unlike keys() this does not sort, since the order of the rows is part of what is checked.
    auto keys_in_order = [](const std::vector<Row> &rows) {
        std::vector<int32_t> k;
        for (const auto &r : rows) k.push_back(std::stoi(r[0]));
        return k;
    };
    // Drops packets that are not rows, so a fetch at the end of the set returns an empty batch
    // instead of failing.
    auto batch = [&](int32_t id, int32_t n) {
        std::vector<Row> got;
        for (const auto &a : packets_of(message(d, {fetch(id, n)})))
            if (a.kind == SQLNWTResultSet) {
                auto rows = rows_of(a, SAMPLE);
                got.insert(got.end(), rows.begin(), rows.end());
            }
        pause();
        return got;
    };
    EXPECT_TRUE(open(1, table_plan(), 0, {with_value(1, SQLNWTPacketSetMaxRows, 7)}).empty());
    std::vector<Row> all;
    // With a maximum of 7 the four fetches of 3 bring 3, 3, 1 and 0 rows; reading ahead must not
    // run past the seventh.
    for (int i = 0; i < 4; ++i) {
        auto rows = batch(1, 3);
        all.insert(all.end(), rows.begin(), rows.end());
    }
    EXPECT_EQ(keys_in_order(all), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7}));

    // A skip takes the rows read ahead first.
    EXPECT_TRUE(packets_of(message(d, {stmt(1, SQLNWTPacketBreak), stmt(1, SQLNWTPacketExec)})).empty());
    // The maximum of 7 set for the first execution no longer holds after the break: the fetches
    // below run on to key 10.
    EXPECT_EQ(keys_in_order(batch(1, 2)), (std::vector<int32_t>{1, 2}));
    // Keys 1 and 2 are already delivered, so the skip takes 3, 4 and 5 and the next fetch must
    // begin at 6.
    auto a = packets_of(message(d, {skip(1, 3)}));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(be32(a[0].rest.data() + 1), 3u);
    EXPECT_EQ(keys_in_order(fetch_all(d, 1, SAMPLE, 2)), (std::vector<int32_t>{6, 7, 8, 9, 10}));

    // The session's own write takes the rest of the open scan first, as it does without rows
    // read ahead; a break drops what was read ahead.
    EXPECT_TRUE(packets_of(message(d, {stmt(1, SQLNWTPacketExec)})).empty());
    EXPECT_EQ(keys_in_order(batch(1, 4)), (std::vector<int32_t>{1, 2, 3, 4}));
    // Written while the scan stands after key 4. The open scan must still end at 10, without the
    // new keys 11 and 12.
    ASSERT_EQ(d.update(s, {{def, 100, rows(11, 12)}}).result, 0u);
    EXPECT_EQ(keys_in_order(fetch_all(d, 1, SAMPLE, 4)), (std::vector<int32_t>{5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(packets_of(message(d, {stmt(1, SQLNWTPacketExec)})).empty());
    EXPECT_EQ(keys_in_order(batch(1, 5)), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(packets_of(message(d, {stmt(1, SQLNWTPacketBreak), stmt(1, SQLNWTPacketExec)})).empty());
    // All twelve rows, counted from the first: neither the five already delivered nor those read
    // ahead are missing, and the new execution sees the session's own two inserts.
    EXPECT_EQ(fetch_all(d, 1, SAMPLE, 5).size(), 12u);
}

TEST_F(SqlAgentTest, StatesTravelInDiagnosticRecords) {
    start();
    // The expected state is the one the statement is in when the packet is refused. It can go
    // back: after a break an executed statement is attached again, after a close it is only
    // prepared.
    struct Case {
        const char *what;
        std::vector<PlanBytes> packets;
        uint16_t state;
    };
    PlanBytes broken = PlanBytes().tok(SQLNWTRSTable).bs2(1);  // a name item expected
    // Each case has a statement number of its own, because all of them run in one driver process
    // and a state left by one case would leak into the next.
    std::vector<Case> cases = {
        {"never prepared", {fetch(50, 1)}, SQLNWTStmtNotCreated},
        {"exec never prepared", {stmt(51, SQLNWTPacketExec)}, SQLNWTStmtNotCreated},
        {"broken plan",
         {prepare(52, broken), attach(52, int32_t(s)), stmt(52, SQLNWTPacketExec)},
         SQLNWTStmtNotCreated},
        {"not attached", {prepare(53, table_plan()), stmt(53, SQLNWTPacketExec)}, SQLNWTStmtPrepared},
        {"not executed", {prepare(54, table_plan()), attach(54, int32_t(s)), fetch(54, 1)}, SQLNWTStmtAttached},
        {"broken, then fetched",
         {prepare(55, table_plan()), attach(55, int32_t(s)), stmt(55, SQLNWTPacketExec), stmt(55, SQLNWTPacketBreak),
          fetch(55, 1)},
         SQLNWTStmtAttached},
        {"closed",
         {prepare(56, table_plan()), attach(56, int32_t(s)), stmt(56, SQLNWTPacketClose), stmt(56, SQLNWTPacketExec)},
         SQLNWTStmtPrepared},
        {"destroyed",
         {prepare(57, table_plan()), stmt(57, SQLNWTPacketDestroy), stmt(57, SQLNWTPacketExec)},
         SQLNWTStmtNotCreated},
        {"no such session",
         {prepare(58, table_plan()), attach(58, 77), stmt(58, SQLNWTPacketExec)},
         SQLNWTStmtAttached},
        {"no such column",
         {prepare(59, PlanBytes().tok(SQLNWTRSSort).bs2(1).bs2(9).bs2(-1).tok(SQLNWTAscending).append(table_plan())),
          attach(59, int32_t(s)), stmt(59, SQLNWTPacketExec)},
         SQLNWTStmtNotCreated},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto a = packets_of(message(d, c.packets));
        // One answer for the whole message: the packets before the refused one add none of their
        // own.
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(diag_of(a[0]).state, c.state);
        EXPECT_FALSE(diag_of(a[0]).text.empty());
    }
    // A statement of a session that ends is attached no more.
    uint32_t s2 = d.att_session("t2").arg;
    EXPECT_TRUE(open(61, table_plan(), s2).empty());
    ASSERT_EQ(d.det_session(s2).result, 0u);
    auto ended = packets_of(message(d, {stmt(61, SQLNWTPacketExec)}));
    ASSERT_EQ(ended.size(), 1u);
    // The plan outlives its session: the statement falls back to prepared, not to never created.
    EXPECT_EQ(diag_of(ended[0]).state, SQLNWTStmtPrepared);
    // A failed execution answers once: the fetch queued behind it adds nothing.
    auto a =
        packets_of(message(d, {prepare(60, broken), attach(60, int32_t(s)), stmt(60, SQLNWTPacketExec), fetch(60, 5)}));
    EXPECT_EQ(a.size(), 1u);
}

TEST_F(SqlAgentTest, APassedDeadlineAnswers313) {
    start();
    EXPECT_TRUE(open(1, table_plan(), 0, {with_value(1, SQLNWTPacketSetTimeOut, 1)}).empty());
    // The first fetch comes well within the time-out and must deliver rows, which shows that the
    // 313 below is due to the sleep.
    auto a = packets_of(message(d, {fetch(1, 2)}));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].kind, SQLNWTResultSet);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    a = packets_of(message(d, {fetch(1, 2)}));
    ASSERT_EQ(a.size(), 1u);
    Diag g = diag_of(a[0]);
    EXPECT_EQ(g.native, 313);
    // Passing the deadline does not close the statement. It stays executed, which is why the next
    // message breaks it before it executes again.
    EXPECT_EQ(g.state, SQLNWTStmtExecuted);
    // Without a time-out (0) the same statement runs to its end.
    EXPECT_TRUE(packets_of(message(d, {stmt(1, SQLNWTPacketBreak), with_value(1, SQLNWTPacketSetTimeOut, 0),
                                       stmt(1, SQLNWTPacketExec)}))
                    .empty());
    EXPECT_EQ(fetch_all(d, 1, SAMPLE).size(), 10u);
}

TEST_F(SqlAgentTest, MissingDictionariesHoldThePacketsUntilTheHandOn) {
    start();
    DriverProcess other;  // a second driver on the file knows no dictionary yet
    ASSERT_EQ(other.attach("db=" + db + ",readwait=300").result, 0u);
    uint32_t os = other.att_session("t2").arg;
    // The leading close names a statement that does not exist. It draws no answer of its own, as
    // the single answer below shows.
    auto a = packets_of(message(other, {stmt(9, SQLNWTPacketClose), prepare(1, table_plan()), attach(1, int32_t(os)),
                                        stmt(1, SQLNWTPacketExec), fetch(1, 20)}));
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(a[0].kind, SQLNWTMissingDDs);
    // The body is a count of 1, then the table's name and its company 100.
    Bytes want = PlanBytes().bs2(1).mem("tsabc001").bs2(100).bytes;
    // packets_of read no SQL id for this kind: the rest is the whole body.
    EXPECT_EQ(a[0].rest, want);
    // The dictionary has to arrive before the hand-on, which makes the driver run the packets it
    // held back.
    ASSERT_EQ(other.dd(os, def).result, 0u);
    // The hand-on carries no statement itself. Both answers belong to the held fetch of 20, which
    // gets the ten rows and, as it asked for more, the end of the set.
    a = packets_of(message(other, {hand_on()}));
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(rows_of(a[0], SAMPLE).size(), 10u);
    EXPECT_EQ(a[1].kind, SQLNWTEndOfSet);
}

TEST_F(SqlAgentTest, AReadSeesItsOwnSessionsUncommittedRowsAndNoOthers) {
    start();
    uint32_t s2 = d.att_session("t2").arg;
    ASSERT_EQ(d.update(s2, {{def, 100, rows(11, 12)}}).result, 0u);  // not committed
    EXPECT_TRUE(open(1, table_plan(), s2).empty());
    EXPECT_EQ(fetch_all(d, 1, SAMPLE).size(), 12u);
    EXPECT_TRUE(open(2, table_plan(), s).empty());
    EXPECT_EQ(fetch_all(d, 2, SAMPLE).size(), 10u);
    // A cursor left open while the session writes keeps the rows of its execution.
    EXPECT_TRUE(open(3, table_plan(), s2).empty());
    auto a = packets_of(message(d, {fetch(3, 2)}));
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(d.update(s2, {{def, 100, rows(13, 13)}}).result, 0u);
    // The execution saw twelve rows and two are fetched, so ten remain; eleven would mean that key
    // 13 had slipped into the open cursor.
    EXPECT_EQ(fetch_all(d, 3, SAMPLE).size(), 10u);
}

// A plan executed again reuses its translation only while what it read holds: the session's
// own rows, once it writes the table, and the dictionary the driver was sent again.
TEST_F(SqlAgentTest, AnExecutionAgainFollowsTheSessionsOwnRowsAndTheDictionary) {
    start();
    // Executes statement 1 again without a new prepare, so the driver has the chance to reuse what
    // it made of the plan. The break comes first because the statement may still be executed.
    auto again = [&] {
        EXPECT_TRUE(packets_of(message(d, {stmt(1, SQLNWTPacketBreak), stmt(1, SQLNWTPacketExec)})).empty());
        return fetch_all(d, 1, SAMPLE).size();
    };
    EXPECT_TRUE(open(1, table_plan()).empty());
    EXPECT_EQ(fetch_all(d, 1, SAMPLE).size(), 10u);
    EXPECT_EQ(again(), 10u);
    ASSERT_EQ(d.update(s, {{def, 100, rows(11, 12)}}).result, 0u);  // not committed
    EXPECT_EQ(again(), 12u);
    ASSERT_EQ(d.update(s, {{def, 100, rows(1, 3, RA_DELETE)}}).result, 0u);
    EXPECT_EQ(again(), 9u);
    // The abort takes back the insert of 11 and 12 as well as the delete of 1 to 3, so the count
    // returns to the ten committed rows.
    ASSERT_EQ(d.db(s, ABORT).result, 0u);
    EXPECT_EQ(again(), 10u);
    // The same definition sent once more must not change the result, even if the driver has to
    // translate the plan anew.
    ASSERT_EQ(d.dd(s, def).result, 0u);
    EXPECT_EQ(again(), 10u);
}

TEST_F(SqlAgentTest, TablePlansMapTheLogicalCompany) {
    // With company mapping on, the attach is answered with E_COMPNR instead of 0, and the test
    // sends the company table before it opens a session.
    ASSERT_EQ(d.attach("db=" + db + ",compmap=yes").result, E_COMPNR);
    // Companies 1 and 2 both map to company 1 for tables whose name matches tsabc.
    ASSERT_EQ(d.compnr("/qve@host x", {{"tsabc", 1, {1, 2}}}).result, 0u);
    s = d.att_session("t1").arg;
    TableDef d1 = def, d2 = def;
    d1.company = 1;
    d2.company = 2;
    ASSERT_EQ(d.dd(s, d1).result, 0u);
    ASSERT_EQ(d.dd(s, d2).result, 0u);
    ASSERT_EQ(d.table(s, def.name, 1, CREATE).result, 0u);
    ASSERT_EQ(d.update(s, {{d1, 1, rows(1, 3)}}).result, 0u);
    ASSERT_EQ(d.db(s, COMMIT).result, 0u);
    // Rows were written for company 1 alone and no table was created for 2. The plan names company
    // 2 and finds the three rows only if the driver maps it.
    EXPECT_TRUE(open(1, table_plan("tsabc001", 2)).empty());
    EXPECT_EQ(keys(fetch_all(d, 1, SAMPLE)), (std::vector<int32_t>{1, 2, 3}));
}

PlanBytes key_is(int32_t k) { return PlanBytes().tok(SQLNWTSCEquals).bs2(1).col(0).i(k); }
// A null token passed as the condition means no condition: the statement then takes every row.
PlanBytes delete_plan(const PlanBytes &condition) {
    return PlanBytes().tok(SQLNWTETDelete).mem("tsabc001").bs2(100).append(condition);
}
// Sets a single column. Its zero-based number goes out as four bytes here, where a column
// reference in an expression takes two.
PlanBytes update_plan(int32_t column, const PlanBytes &value, const PlanBytes &condition) {
    return PlanBytes().tok(SQLNWTETUpdate).mem("tsabc001").bs2(100).bs2(1).bs4(column).append(value).append(condition);
}

// Returns -1 for anything but a single count packet, so that 0 remains a true count of no rows. A
// diagnostic answer also fails the test with the driver's text, which the number alone would hide.
int32_t processed(const std::vector<AnswerPacket> &a) {
    if (a.size() != 1 || a[0].kind != SQLNWTNrRowsProcessed) {
        if (!a.empty() && a[0].kind == SQLNWTDiagRec) ADD_FAILURE() << diag_of(a[0]).text;
        return -1;
    }
    return int32_t(be32(a[0].rest.data() + 1));
}

TEST_F(SqlAgentTest, SearchedChangesCommitAsTheirOwnUnitOutsideATransaction) {
    start();
    uint32_t s2 = d.att_session("t2").arg;
    // This insert opens no transaction in the sense of the rule tested here: only START does, so
    // the statements below still commit on their own.
    ASSERT_EQ(d.update(s, {{def, 100, rows(20, 20)}}).result, 0u);  // uncommitted, must stay so
    EXPECT_EQ(processed(open(1, delete_plan(key_is(3)))), 1);
    EXPECT_EQ(processed(open(
                  2, update_plan(2, PlanBytes().i(555), PlanBytes().tok(SQLNWTSCLessThanOrEquals).bs2(1).col(0).i(2)))),
              2);
    // A condition that matches no row is no error; the answer is a count of 0.
    EXPECT_EQ(processed(open(3, delete_plan(key_is(99)))), 0);
    // Another session sees both changes at once: they were committed.
    EXPECT_TRUE(open(4, table_plan(), s2).empty());
    EXPECT_EQ(keys(fetch_all(d, 4, SAMPLE)), (std::vector<int32_t>{1, 2, 4, 5, 6, 7, 8, 9, 10}));
    // Row images stay byte-exact but for the column set.
    EXPECT_EQ(d.read(s2, def.name, 100, READ_EQ, key_of(2)).row, sample_row(def, 2, "name2", 555));
    // The session's own uncommitted insert was not committed with them.
    EXPECT_EQ(d.read(s2, def.name, 100, READ_EQ, key_of(20)).result, E_NOT_FOUND);
    // The abort can undo only the insert of key 20. The update was committed before it, so row 2
    // must keep 555.
    EXPECT_EQ(d.db(s, ABORT).result, 0u);
    EXPECT_EQ(d.read(s2, def.name, 100, READ_EQ, key_of(2)).row, sample_row(def, 2, "name2", 555));
}

TEST_F(SqlAgentTest, SearchedChangesBindTheirValuesAtEveryExecution) {
    start();
    auto parameter = [](int32_t id) {
        return PlanBytes().tok(SQLNWTVEParameterRef).bs4(id).tok(SQLNWTTypeInteger).bs4(0).bs4(1);
    };
    // Parameter 1 is the new amount and parameter 2 the key to look for, the order in which bind
    // writes them.
    PlanBytes plan = update_plan(2, parameter(1), PlanBytes().tok(SQLNWTSCEquals).bs2(1).col(0).append(parameter(2)));
    // Binds two integers, each as its parameter number, its type and its value. The statement
    // number is fixed at 1, so this works only for the plan opened under that number.
    auto bind = [](int32_t amount, int32_t key) {
        return PlanBytes()
            .tok(SQLNWTPacketForStmt)
            .bs4(1)
            .tok(SQLNWTPacketBindParams)
            .bs4(2)
            .bs4(1)
            .tok(SQLNWTTypeInteger)
            .bs4(amount)
            .bs4(2)
            .tok(SQLNWTTypeInteger)
            .bs4(key);
    };
    EXPECT_EQ(processed(open(1, plan, 0, {bind(77, 4)})), 1);
    // Sends neither prepare nor attach: new values and an exec are enough, and the second
    // execution must not use 77 and 4 again.
    EXPECT_EQ(processed(packets_of(message(d, {bind(88, 5), stmt(1, SQLNWTPacketExec)}))), 1);
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(4)).row, sample_row(def, 4, "name4", 77));
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(5)).row, sample_row(def, 5, "name5", 88));
    // A value that reads the target row is the driver's to evaluate, and to refuse when it does
    // not fit: amount + 1 is written, amount * 1e10 is 22003 and changes nothing.
    PlanBytes amount = PlanBytes().col(2);
    EXPECT_EQ(processed(open(2, update_plan(2, PlanBytes().tok(SQLNWTVEAdd).append(amount).i(1), key_is(4)))), 1);
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(4)).row, sample_row(def, 4, "name4", 78));
    // There is no condition, so every row is tried. Even the smallest amount, 10, becomes 1e11 and
    // is too large for a four-byte integer.
    auto a = open(3, update_plan(2, PlanBytes().tok(SQLNWTVEMultiply).append(amount).r(1e10), PlanBytes().null()));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(diag_of(a[0]).sqlstate, "22003");
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(4)).row, sample_row(def, 4, "name4", 78));
}

TEST_F(SqlAgentTest, SearchedChangesJoinAStartedTransaction) {
    start();
    uint32_t s2 = d.att_session("t2").arg;
    // From here the session has a started transaction, so the delete below waits for its COMMIT or
    // ABORT.
    ASSERT_EQ(d.db(s, START).result, 0u);
    EXPECT_EQ(processed(open(1, delete_plan(PlanBytes().null()))), 10);
    EXPECT_TRUE(open(2, table_plan()).empty());
    EXPECT_TRUE(fetch_all(d, 2, SAMPLE).empty());  // its own session sees the delete
    EXPECT_TRUE(open(3, table_plan(), s2).empty());
    EXPECT_EQ(fetch_all(d, 3, SAMPLE).size(), 10u);  // another does not
    // The rows are locked like an EXE_UPDATE's: another session's change of them fails whole.
    auto a = open(4, update_plan(2, PlanBytes().i(1), PlanBytes().null()), s2);
    ASSERT_EQ(a.size(), 1u);
    // The driver's own error number travels in the native field of the diagnostic record.
    EXPECT_EQ(diag_of(a[0]).native, int32_t(E_RECORD_LOCKED));
    EXPECT_EQ(d.db(s, ABORT).result, 0u);
    EXPECT_TRUE(open(5, table_plan(), s2).empty());
    // Read through the second session, so part of its own failed update would show here as well as
    // a delete that was not rolled back.
    auto all = fetch_all(d, 5, SAMPLE);
    ASSERT_EQ(all.size(), 10u);
    for (const auto &r : all) EXPECT_EQ(r[2], std::to_string(std::stoi(r[0]) * 10));  // nothing changed
}

TEST_F(SqlAgentTest, AValueThatDoesNotFitItsColumnChangesNothing) {
    // The sample table with a text column "note" (8 bytes) that no index holds.
    def.columns.push_back({"note", 8, 28, 6, 0, 1, 8, 0});
    // The new column starts at byte 28 and takes 8 bytes, which makes the row 36 bytes long. The
    // definition changes before anything is sent, so this test does its own set-up instead of
    // calling start().
    def.real_len = 36;
    auto row = [&](uint32_t k) {
        auto r = sample_row(def, k, "name" + std::to_string(k), k * 10);
        // Blanks the note column, the content an empty text has in the row image.
        std::fill(r.begin() + 28, r.end(), ' ');
        return r;
    };
    ASSERT_EQ(d.attach("db=" + db + ",readwait=300").result, 0u);
    s = d.att_session("t1").arg;
    ASSERT_EQ(d.dd(s, def).result, 0u);
    ASSERT_EQ(d.table(s, def.name, 100, CREATE).result, 0u);
    ASSERT_EQ(d.update(s, {{def, 100, {{1, RA_INSERT, 0, row(1)}, {2, RA_INSERT, 0, row(2)}}}}).result, 0u);
    ASSERT_EQ(d.db(s, COMMIT).result, 0u);
    struct Case {
        const char *what;
        PlanBytes plan;
        const char *sqlstate;
    };
    PlanBytes every = PlanBytes().null();
    // The text has 11 characters for 8 bytes, and 1e12 exceeds a four-byte integer. Column 1
    // belongs to a key, and column 9 lies past the last one, 4.
    std::vector<Case> cases = {
        {"too long", update_plan(3, PlanBytes().s("more than 8"), every), "22001"},
        {"out of range", update_plan(2, PlanBytes().r(1e12), every), "22003"},
        {"a key column", update_plan(1, PlanBytes().s("x"), every), "QP999"},
        {"no such column", update_plan(9, PlanBytes().i(5), every), "QP999"},
    };
    int32_t id = 10;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto a = open(++id, c.plan);
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(diag_of(a[0]).sqlstate, c.sqlstate);
    }
    // The refused statements had no condition, so both rows are compared: a change to either would
    // show.
    for (uint32_t k : {1u, 2u}) EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(k)).row, row(k));
    // What fits is written blank-padded into the image.
    EXPECT_EQ(processed(open(20, update_plan(3, PlanBytes().s("fits"), key_is(2)))), 1);
    // Starts from the blank note and overwrites four of its eight bytes; the other four must come
    // back as blanks.
    auto want = row(2);
    std::memcpy(want.data() + 28, "fits", 4);
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(2)).row, want);
}

// Each lie is told once, in the first answer it fits; the next statement gets honest answers.
TEST(SqlAgentLies, EachLieIsToldOnceAndTheNextStatementRuns) {
    struct Case {
        const char *lie;
        std::function<void(const Bytes &)> check;
    };
    // The four length bytes follow the type byte, and the five bytes of the length item do not
    // count themselves. A sum beyond the message's size means the frame claims more than was sent.
    auto frame_past = [](const Bytes &b) {
        ASSERT_GE(b.size(), 5u);
        EXPECT_GT(be32(b.data() + 1) + 5, b.size());
    };
    // Uses at(), so an answer without packets throws and fails the test instead of reading past
    // the end.
    auto first = [](const Bytes &b) { return packets_of(b).at(0); };
    // Offsets in rest: a type byte, the row count from 1, the next item's type byte at 5 and its
    // value from 6. In the whole message b[8] follows the 5-byte length and a 3-byte token. The
    // last case steps over items of 5, 3, 5, 5 and 3 bytes and one type byte, to b[22]. A row
    // count of 3 is a lie because the fetch asks for 2.
    std::vector<Case> cases = {
        {"frame", frame_past},
        {"itemtype", [](const Bytes &b) { EXPECT_EQ(b[8], item::BS2); }},
        {"rows0", [&](const Bytes &b) { EXPECT_EQ(be32(first(b).rest.data() + 1), 0u); }},
        {"rowsshort", [&](const Bytes &b) { EXPECT_EQ(be32(first(b).rest.data() + 1), 3u); }},
        {"nullmap", [&](const Bytes &b) { EXPECT_EQ(be16(first(b).rest.data() + 6), 0u); }},
        {"kind", [&](const Bytes &b) { EXPECT_EQ(first(b).kind, 250); }},
        {"state", [&](const Bytes &b) { EXPECT_EQ(be16(first(b).rest.data() + 1), 31); }},
        {"wrongkind", [&](const Bytes &b) { EXPECT_EQ(first(b).kind, SQLNWTNrRowsProcessed); }},
        {"none", [](const Bytes &b) { EXPECT_TRUE(b.empty()); }},
        {"typebyte", [](const Bytes &b) { EXPECT_EQ(b[5 + 3 + 5 + 5 + 3 + 1], 9); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lie);
        // A file of its own for each lie, so the table can be created afresh every time.
        std::string db = fresh_db(std::string("lie_") + c.lie);
        DriverProcess d;
        TableDef def = sample_def();
        ASSERT_EQ(d.attach("db=" + db + ",sqllie=" + c.lie).result, 0u);
        uint32_t s = d.att_session("t1").arg;
        ASSERT_EQ(d.dd(s, def).result, 0u);
        ASSERT_EQ(d.table(s, def.name, 100, CREATE).result, 0u);
        std::vector<UpdateRecord> recs;
        for (uint32_t k = 1; k <= 3; ++k)
            recs.push_back({k, RA_INSERT, 0, sample_row(def, k, "n" + std::to_string(k), k)});
        ASSERT_EQ(d.update(s, {{def, 100, recs}}).result, 0u);
        ASSERT_EQ(d.db(s, COMMIT).result, 0u);
        c.check(message(d, {prepare(1, table_plan()), attach(1, int32_t(s)), stmt(1, SQLNWTPacketExec), fetch(1, 2)}));
        // The answers are not looked at here; the three rows fetched below show that the lie is
        // used up.
        message(d, {prepare(2, table_plan()), attach(2, int32_t(s)), stmt(2, SQLNWTPacketExec)});
        EXPECT_EQ(fetch_all(d, 2, SAMPLE).size(), 3u);
    }
}

TEST(SqlAgentLies, ANegativeCountOfRowsProcessed) {
    std::string db = fresh_db("lie_count");
    DriverProcess d;
    TableDef def = sample_def();
    ASSERT_EQ(d.attach("db=" + db + ",sqllie=count").result, 0u);
    uint32_t s = d.att_session("t1").arg;
    ASSERT_EQ(d.dd(s, def).result, 0u);
    ASSERT_EQ(d.table(s, def.name, 100, CREATE).result, 0u);
    // The table is empty, so the true count is 0 both times. The first exec is answered with the
    // lie, -1, and the second with the truth.
    auto a = packets_of(message(d, {prepare(1, delete_plan(PlanBytes().null())), attach(1, int32_t(s)),
                                    stmt(1, SQLNWTPacketExec), stmt(1, SQLNWTPacketExec)}));
    ASSERT_EQ(a.size(), 2u);
    // Read as signed: the count travels as four bytes, and -1 would otherwise appear as
    // 4294967295.
    EXPECT_EQ(int32_t(be32(a[0].rest.data() + 1)), -1);
    EXPECT_EQ(int32_t(be32(a[1].rest.data() + 1)), 0);
}

TEST(SqlAgentLies, AnUnknownLieIsABadSetting) {
    std::string db = fresh_db("lie_bad");
    DriverProcess d;
    // The setting is checked at the attach, before any session or statement exists.
    EXPECT_EQ(d.attach("db=" + db + ",sqllie=fib").result, 402u);
}

}  // namespace
}  // namespace msqlite::test
