// The statement cache of prepared forms, soft close with its sweep, and the session pools.
#include <gtest/gtest.h>

#include "sql/Logger/tests/SQLTraceCapture.h"
#include "sql/Statement/tests/SQLStatementFixture.h"

namespace {

// Follows statements through prepare, break, soft close and close, and checks when a prepared form
// is reused and when a statement gives up its own. Reuse is seen through GetOriginalId: two
// statements with the same id share the form the first one made. In the states compared here, 1 is
// closed, 2 prepared and 4 soft closed. Cache size, soft-close delay and clock are shared by all
// statements, so a test sets them before preparing and the table tests reset the statics for each
// case.
constexpr const char *kText = "SELECT a FROM t";
constexpr const char *kOther = "SELECT b FROM u";

// The id of the statement that created the prepared form a new statement gets for text.
unsigned originOfNextPreparation(const char *text, int mode = 0x3D0) {
    // The statement ends with the function, after its id has been read, so its form is free for
    // the cache before the next call.
    SQLStatement statement;
    EXPECT_EQ(statement.Prepare(text, 1, mode), 0);
    return statement.GetOriginalId();
}

TEST_F(StatementTest, CacheSizesDecideWhatIsReused) {
    struct Case {
        // -1 is expected to keep both texts and 0 to keep none.
        int size;
        bool firstReused;  // after closing the first text, then the other
        bool otherReused;
    } cases[] = {{-1, true, true}, {0, false, false}, {1, false, true}, {2, true, true}};
    for (const Case &c : cases) {
        // Forms cached by the previous case would otherwise be found again and blur the result.
        SQLStatement::ResetStaticsForTest();
        settings(c.size, -1);
        unsigned first = originOfNextPreparation(kText);
        unsigned other = originOfNextPreparation(kOther);
        // The order of these two lines matters with size 1. Closing the second text has pushed out
        // the first, so kOther is found and kText is not; asking for kText first would push kOther
        // out before it is looked for.
        EXPECT_EQ(originOfNextPreparation(kOther) == other, c.otherReused) << c.size;
        EXPECT_EQ(originOfNextPreparation(kText) == first, c.firstReused) << c.size;
    }
}

TEST_F(StatementTest, AModeMismatchParsesAnew) {
    unsigned first = originOfNextPreparation(kText, 0x3D0);
    // The modes differ in bit 0x100 only, which is enough to keep the form from being shared
    // although the text is the same.
    EXPECT_NE(originOfNextPreparation(kText, 0x2D0), first);
    unsigned local = originOfNextPreparation(kText, 0x2D0);
    EXPECT_NE(local, first);
}

TEST_F(StatementTest, CacheTracesItsSize) {
    std::string trace = SQLCapturedTrace(SQLLogger::StmtCacheStats, [] { originOfNextPreparation(kText); });
    EXPECT_NE(trace.find("SQL Statement cache size: 330\n"), std::string::npos) << trace;
    // The second preparation must start from fresh statics, or the cache set up with 330 entries
    // would still be in place.
    SQLStatement::ResetStaticsForTest();
    std::string disabled = SQLCapturedTrace(SQLLogger::StmtCacheStats, [] {
        SQLRuntime::ClientResources().kelo_sql_stmt_cache_size = 0;
        originOfNextPreparation(kText);
    });
    EXPECT_NE(disabled.find("SQL Statement cache disabled\n"), std::string::npos) << disabled;
}

// Prepare, break (soft-closes the first time), soft re-preparation as Exec does, break again.
void breakTwice(SQLStatement &statement) {
    // ASSERT returns from this helper only, not from the test that calls it.
    ASSERT_EQ(statement.Prepare(kText, 5, 0x3D0), 0);
    statement.SoftCloseAfterBreak();
    if (statement.GetState() == 4) {
        ASSERT_EQ(statement.SoftPrepare(kText, 5, 0x3D0), 0);
    }
    statement.SoftCloseAfterBreak();
}

// With delay -1 a break leaves the statement prepared, and with 0 every break soft closes it. With
// 30 the first break soft closes, but the second, coming after a re-preparation, leaves it
// prepared and records the time for the sweep.
TEST_F(StatementTest, SoftCloseDelays) {
    struct Case {
        int delay;
        int stateAfterFirstBreak;
        int stateAfterSecondBreak;
        // 1000 is the fake clock's time at the second break; -2 is the value when no time is
        // recorded.
        int breakTime;
    } cases[] = {{-1, 2, 2, -2}, {0, 4, 4, -2}, {30, 4, 2, 1000}};
    for (const Case &c : cases) {
        SQLStatement::ResetStaticsForTest();
        SQLStatement::SetClock(fakeClock);
        settings(-1, c.delay);
        SQLStatement statement;
        ASSERT_EQ(statement.Prepare(kText, 1, 0x3D0), 0);
        statement.SoftCloseAfterBreak();
        EXPECT_EQ(statement.GetState(), c.stateAfterFirstBreak) << c.delay;
        if (statement.GetState() == 4) {
            ASSERT_EQ(statement.SoftPrepare(kText, 1, 0x3D0), 0);
        }
        EXPECT_EQ(statement.GetState(), 2);
        statement.SoftCloseAfterBreak();
        EXPECT_EQ(statement.GetState(), c.stateAfterSecondBreak) << c.delay;
        EXPECT_EQ(statement.GetBreakTime(), c.breakTime) << c.delay;
    }
}

// Delay 0 makes the first break soft close. After it the parameter count is refused with -1, yet
// the parameter's name can be read and a value bound, and the statement still counts for session 2
// until Close.
TEST_F(StatementTest, SoftClosedStatementKeepsItsSlotsAndPool) {
    settings(-1, 0);
    SQLStatement statement;
    ASSERT_EQ(statement.Prepare("SELECT a FROM t AS SET WITH :n ROWS", 2, 0x3D0), 0);
    ASSERT_EQ(statement.BindInteger(0, 9), 0);
    statement.SoftCloseAfterBreak();
    ASSERT_EQ(statement.GetState(), 4);
    EXPECT_TRUE(SQLStatement::SessionHasStatements(2));
    int count = 0;
    EXPECT_EQ(statement.NumParameters(&count), -1);
    const char *name = nullptr;
    EXPECT_EQ(statement.GetParameterDesc(0, &name, nullptr), 0);
    EXPECT_STREQ(name, "n");
    EXPECT_EQ(statement.BindInteger(0, 3), 0);
    EXPECT_EQ(statement.Close(), 0);
    EXPECT_FALSE(SQLStatement::SessionHasStatements(2));
}

TEST_F(StatementTest, SweepSoftClosesOnlyStatementsIdleLongerThanTheDelay) {
    settings(-1, 30);
    SQLStatement early, late, prepared;
    now = 1000;
    // Leaves early prepared with break time 1000; late gets 1020 in the same way.
    breakTwice(early);
    now = 1020;
    breakTwice(late);
    // Never broken, so no sweep may touch it however late the clock gets.
    ASSERT_EQ(prepared.Prepare(kText, 5, 0x3D0), 0);
    struct Step {
        std::time_t at;
        int early, late;
    } steps[] = {{1030, 2, 2}, {1031, 4, 2}, {1050, 4, 2}, {1051, 4, 4}};
    // The delay must be exceeded, not just reached: at 1030 early has been idle for 30 and stays,
    // at 1031 it is soft closed. The same holds for late at 1050 and 1051.
    for (const Step &step : steps) {
        now = step.at;
        SQLStatement::Sweep();
        EXPECT_EQ(early.GetState(), step.early) << step.at;
        EXPECT_EQ(late.GetState(), step.late) << step.at;
        EXPECT_EQ(prepared.GetState(), 2) << step.at;
    }
    EXPECT_TRUE(SQLStatement::SessionHasStatements(5));
    // With nothing left to soft close, the sweep traces its heading and no statement.
    std::string trace = SQLCapturedTrace(SQLLogger::StmtCacheStats, [] { SQLStatement::Sweep(); });
    EXPECT_EQ(trace, "[*] SQLStatement::Sweep()\n");
}

TEST_F(StatementTest, CloseSessionStatementsClosesEveryStatementOfTheSession) {
    SQLStatement a, b, other;
    ASSERT_EQ(a.Prepare(kText, 7, 0x3D0), 0);
    ASSERT_EQ(b.Prepare(kOther, 7, 0x3D0), 0);
    // Shares its text with a but belongs to session 8, so closing session 7 must leave it
    // prepared.
    ASSERT_EQ(other.Prepare(kText, 8, 0x3D0), 0);
    SQLStatement::CloseSessionStatements(7);
    EXPECT_EQ(a.GetState(), 1);
    EXPECT_EQ(b.GetState(), 1);
    EXPECT_EQ(other.GetState(), 2);
    EXPECT_FALSE(SQLStatement::SessionHasStatements(7));
    EXPECT_TRUE(SQLStatement::SessionHasStatements(8));
    // A session number without statements has to be accepted quietly.
    SQLStatement::CloseSessionStatements(99);
}

}  // namespace
