// A statement's time-out through zamo and msqlite: it bounds the wait for a driver that
// does not answer (the statement answers 313, then the driver counts as lost and zamo ends);
// without one the wait stays; a time-out too large for the clock is none.
#include <chrono>
#include <climits>
#include <string>

#include "sample_statements.h"

using namespace zamo_client;
using Clock = std::chrono::steady_clock;

namespace {

class StatementTimeOut : public e2e::SampleStatements {
protected:
    // Every SQL agent answer of the driver comes delay milliseconds late.
    void startDelayed(int delay) {
        installation_.replace("lib/tabledef6.2",
                              "*:*:msqlite(db=${QVE}/data/sample.db,delay=10:" + std::to_string(delay) + ")\n");
        start("admin", {}, std::chrono::milliseconds(30000));
        in_ = session("main");
    }
    static double secondsSince(Clock::time_point start) {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::int32_t in_ = 0;
};

// The driver's answer would come 8 s after the fetch; the statement gave 1 s. zamo waits a
// few seconds past the deadline, answers the time-out, and then ends as for a lost driver.
TEST_F(StatementTimeOut, ADriverSilentPastTheDeadlineEndsTheStatementAndTheProcess) {
    startDelayed(8000);
    const std::int32_t id = prepare(in_, "SELECT cusno FROM pxcus010 ORDER BY cusno");
    // The driver's first answer (its language level) comes before the statement runs.
    EXPECT_EQ(request(executeRequest(id, {}, 1, 1)), "E !");
    const Clock::time_point sent = Clock::now();
    const std::string reply = request(fetchRequest(id));
    const double waited = secondsSince(sent);
    EXPECT_EQ(reply, "F . , ? QP999 313 \"Query time out error\"");
    EXPECT_LT(waited, 7.5) << reply;
    EXPECT_GE(waited, 2.0) << reply;
    // Then, unasked, the message of a lost driver.
    EXPECT_EQ(decoder_->readChar(), '?');
    const ErrorAnswer lost = decoder_->readErrorBody();
    EXPECT_EQ(lost.sqlState, "08006");
    EXPECT_EQ(lost.code, 522);
    EXPECT_EQ(lost.message, "Connection failure; lost connection with database driver");
    EXPECT_TRUE(zamo_->wait().exitedWith(1));
}

// Without a time-out a slow driver is waited for.
TEST_F(StatementTimeOut, WithoutATimeOutASlowDriverIsWaitedFor) {
    startDelayed(5000);
    const std::int32_t id = prepare(in_, "SELECT cusno FROM pxcus010 WHERE cusno < 3 ORDER BY cusno");
    EXPECT_EQ(request(executeRequest(id, {}, 1)), "E !");
    const Clock::time_point sent = Clock::now();
    EXPECT_EQ(request(fetchRequest(id)), "F : : i:1 . : : i:2 . . , ! b:t");
    EXPECT_GE(secondsSince(sent), 4.5);
}

// A time-out whose end the clock cannot hold is none: the rows come.
TEST_F(StatementTimeOut, ATimeOutBeyondTheClockIsNone) {
    start("admin");
    const std::int32_t in = session("main");
    const std::int32_t id = prepare(in, "SELECT cusno FROM pxcus010 WHERE cusno < 3 ORDER BY cusno");
    EXPECT_EQ(request(executeRequest(id, {}, 1, INT_MAX)), "E !");
    EXPECT_EQ(request(fetchRequest(id)), "F : : i:1 . : : i:2 . . , ! b:t");
    request(exitRequest());
    EXPECT_TRUE(zamo_->wait().exitedWith(0));
}

}  // namespace
