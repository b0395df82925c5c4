// Classic statements whose drivers fail them: missing dictionaries, driver errors and a driver
// that dies, time-outs, full break queues and detached sessions, each through the procedural
// sql_ interface of a pre-Vorne installation against msqlite.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "classic/classic_sample.h"
#include "dbc/kfx_server.h"
#include "qp/qpc_views.h"

namespace {

using zamo_test::classic_caller;

class ClassicFaults : public zamo_test::ClassicSample {
protected:
    // The rows are the starting state of each case, not audited changes.
    void SetUp() override {
        ClassicSample::SetUp();
        std::filesystem::remove(root_ + "/lib/audit_cols");
    }
    // Order 7 with lines 1-n, quantity 10 times the line.
    void lines(int n = 4) {
        std::vector<Row> rows;
        for (long i = 1; i <= n; ++i) rows.push_back({{"linno", i}, {"ordno", 7}, {"qty", 10 * i}});
        insert("pylin500", rows);
    }
    std::string error(QPCStatement *handle) {
        int number = 0;
        char *text = nullptr;
        sql_get_error(handle, &number, &text);
        return std::to_string(number) + " " + (text ? text : "");
    }
    // The rows of the lines as SQLite gives them, with the end the interface reports.
    std::string sqlite_lines(const std::string &file = "sample") {
        return sqlite_rows(file, "SELECT c0, c2 FROM d_pylin500_001 ORDER BY pk") + "end 110";
    }
};

// The driver answers that it lacks the dictionaries (once, twice): they are sent and the view
// asked again with them; a third answer in a row fails the fetch.
class MissingDictionaries : public ClassicFaults, public testing::WithParamInterface<int> {};

TEST_P(MissingDictionaries, AreSentAndAskedForAtMostTwice) {
    const int times = GetParam();
    setenv("KFX_DEBUG", "2", 1);
    start(db("sample", ",nodd=17:" + std::to_string(times)));
    lines();
    QPCStatement *handle = parse("select linno, qty from pylin500");
    ASSERT_NE(handle, nullptr);
    testing::internal::CaptureStderr();
    std::string rows = sql_exec(handle, 1) == 0 ? fetch_all(handle) : "exec " + std::to_string(kfx_errno);
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rows, times < 3 ? sqlite_lines() : "end 513") << classic_caller.errors << trace;
    EXPECT_EQ(zamo_test::occurrences(trace, "send DD of pylin500"), times < 3 ? times : 2) << trace;
}

INSTANTIATE_TEST_SUITE_P(Answers, MissingDictionaries, testing::Values(1, 2, 3));

// A table the driver never made: its dictionary goes to the driver, whose own error is the
// query's.
TEST_F(ClassicFaults, ATableTheDriverNeverSawFailsWithTheDriversText) {
    start(db("sample"));
    lines();
    QPCStatement *handle = parse("select cusno, name from pxcus010");
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(sql_exec(handle, 1), 0) << kfx_errno << classic_caller.errors << log();
    EXPECT_EQ(fetch_all(handle), "end 506");
    EXPECT_EQ(error(handle), "506 table pxcus010 does not exist");
    // The lines on the same driver still run.
    QPCStatement *other = parse("select linno, qty from pylin500");
    ASSERT_EQ(sql_exec(other, 1), 0) << kfx_errno << classic_caller.errors << log();
    EXPECT_EQ(fetch_all(other), sqlite_lines());
}

// The driver fails the view: its error number and text reach the caller.
TEST_F(ClassicFaults, ADriversErrorReachesTheCaller) {
    start(db("sample", ",fail=17:107"));
    lines();
    QPCStatement *handle = parse("select linno, qty from pylin500 where qty > 15");
    ASSERT_NE(handle, nullptr);
    int exec = sql_exec(handle, 1);
    std::string rows = exec == 0 ? fetch_all(handle) : "exec " + std::to_string(kfx_errno);
    EXPECT_TRUE(rows == "end 107" || rows == "exec 107") << rows;
    EXPECT_EQ(error(handle), "107 injected failure");
}

// A driver that dies inside the view's request: the client ends through its lost-connection
// path instead of waiting for an answer.
TEST_F(ClassicFaults, ADriverThatDiesDuringAViewEndsTheProcess) {
    // The whole case runs in the child: the driver it starts dies with it.
    EXPECT_EXIT(
        {
            start(db("sample", ",exit=17"));
            lines();
            QPCStatement *handle = parse("select linno, qty from pylin500");
            if (handle != nullptr && sql_exec(handle, 1) == 0) fetch_all(handle);
            std::exit(0);
        },
        testing::ExitedWithCode(1), "");
    EXPECT_NE(log().find("Detected server disconnection"), std::string::npos) << log();
}

// A time-out of -1 s has passed at the first fetch: the view carries -1 seconds and the
// driver refuses it.
TEST_F(ClassicFaults, APassedTimeOutFailsTheFetch) {
    start(db("sample"));
    lines();
    QPCStatement *handle = parse("select linno, qty from pylin500");
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(sql_set_timeout(handle, -1), 0);
    ASSERT_EQ(sql_exec(handle, 1), 0) << kfx_errno << classic_caller.errors << log();
    EXPECT_EQ(fetch_all(handle), "end 313");
    EXPECT_EQ(error(handle), "313 Query time-out");
    // Without the time-out the same handle gives the rows.
    ASSERT_EQ(sql_set_timeout(handle, 0), 0);
    ASSERT_EQ(sql_exec(handle, 1), 0) << kfx_errno << classic_caller.errors << log();
    EXPECT_EQ(fetch_all(handle), sqlite_lines());
}

// Orders 101-112 on one driver, their customers on another whose every view answer comes
// after 1.2 s: the customers' view gets each order as its input, the first within the 2 s
// deadline, the third after it, and refuses that one; the rows before are the join's.
TEST_F(ClassicFaults, AnInnerViewWhoseInputComesAfterTheDeadlineTimesOut) {
    start_tables("pxcus010:*:" + db("a", ",delay=17:1200") + "\n*:*:" + db("b"));
    std::vector<Row> customers, orders;
    for (long n = 1; n <= 12; ++n) {
        customers.push_back({{"cusno", n}, {"visits", n % 3}});
        orders.push_back({{"ordno", 100 + n}, {"cusno", n}, {"qty", n}});
    }
    insert("pxcus010", customers);
    insert("pxord400", orders);
    QPCStatement *handle = parse("select c.cusno, o.ordno from pxcus010 c, pxord400 o where o.cusno = c.cusno");
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(sql_set_timeout(handle, 2), 0);
    ASSERT_EQ(sql_exec(handle, 1), 0) << kfx_errno << classic_caller.errors << log();
    const std::string all = sqlite_rows(
        "a", "SELECT c.c0, o.c0 FROM d_pxcus010_001 c, d_pxord400_001 o WHERE o.c1 = c.c0 ORDER BY o.c0", "b");
    const std::string rows = fetch_all(handle);
    // The second input leaves within the deadline's second or just after it.
    EXPECT_TRUE(rows == all.substr(0, all.find(" | ") + 3) + "end 313" ||
                rows == all.substr(0, all.find(" | ", all.find(" | ") + 3) + 3) + "end 313")
        << rows << " of " << all;
    EXPECT_EQ(error(handle), "313 Query time-out");
}

// 128 open queries on one driver session are broken: the breaks wait in the session's queue
// until the 128th, which sends them alone in one message; the driver ends the runs, and each
// query runs again from its first row.
TEST_F(ClassicFaults, TheHundredAndTwentyEighthBreakTravelsAlone) {
    setenv("KFX_DEBUG", "2", 1);
    start(db("sample"));
    lines(8);
    std::vector<QPCStatement *> open;
    for (int i = 0; i < 128; ++i) {
        QPCStatement *handle = parse("select linno, qty from pylin500");
        ASSERT_NE(handle, nullptr);
        ASSERT_EQ(sql_exec(handle, 1), 0) << i << " " << kfx_errno << classic_caller.errors;
        ASSERT_EQ(sql_fetch(handle), 0) << i << " " << kfx_errno << classic_caller.errors;
        open.push_back(handle);
    }
    const std::string alone = "-> SQL_MESSAGE: do sql_function on view (nil)";
    testing::internal::CaptureStderr();
    for (int i = 0; i < 127; ++i) ASSERT_EQ(sql_break(open[i]), 0);
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(zamo_test::occurrences(trace, "-> SQL_MESSAGE"), 0) << trace;
    testing::internal::CaptureStderr();
    ASSERT_EQ(sql_break(open[127]), 0);
    trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(zamo_test::occurrences(trace, "-> SQL_MESSAGE"), 1) << trace;
    EXPECT_EQ(zamo_test::occurrences(trace, alone), 1) << trace;
    for (QPCStatement *handle : {open[0], open[127]}) {
        ASSERT_EQ(sql_exec(handle, 1), 0) << kfx_errno << classic_caller.errors << log();
        EXPECT_EQ(fetch_all(handle), sqlite_lines());
    }
}

// The driver session of a query that holds a view is detached, as the client's sweep does:
// the view goes with it; the rows already fetched from the driver are given and then the
// fetch fails rather than start the run again; executed again, the query runs on a new
// session from the start.
TEST_F(ClassicFaults, ADetachedSessionTakesTheViewsAndTheQueryRunsAgain) {
    start(db("sample"));
    lines(8);
    QPCStatement *handle = parse("select linno, qty from pylin500");
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(sql_exec(handle, 1), 0) << kfx_errno << classic_caller.errors << log();
    ASSERT_EQ(sql_fetch(handle), 0) << kfx_errno << classic_caller.errors << log();
    DbView *view = handle->classic->db_views;
    _kfx_session *session = view->attachment->session;
    ASSERT_EQ(kfx_unlink_session_from_server(session), 0);
    ASSERT_EQ(kfx_unlink_session_from_trans(session), 0);
    ASSERT_EQ(stop_one_session(session), 0) << kfx_errno << log();
    EXPECT_EQ(view->attachment, nullptr);
    EXPECT_EQ(view->view_id, 0);
    const std::string lines = sqlite_lines();
    const size_t second = lines.find(" | ") + 3;
    EXPECT_EQ(fetch_all(handle), lines.substr(second, lines.find("6 60") - second) + "end 518");
    EXPECT_EQ(error(handle), "518 The driver session of the query was detached; execute the query again");
    ASSERT_EQ(sql_exec(handle, 1), 0) << kfx_errno << classic_caller.errors << log();
    EXPECT_EQ(fetch_all(handle), lines);
    EXPECT_NE(view->attachment->session, nullptr);
}

}  // namespace
