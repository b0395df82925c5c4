// Classic statements through the classic_sql_ operations against msqlite: the views are
// built, sent and fetched by an execution, rows arrive through the put callback, and break,
// re-execution, retry and close act on the views the driver holds.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>

#include "al_1/kfx_errno.h"
#include "dbc/dbc_layers.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_table.h"
#include "qp/classic_sql.h"
#include "qp/qp_oper.h"
#include "qp/qp_trace.h"
#include "qp/qpc_views.h"
#include "classic_session.h"
#include "tz/dates.h"

namespace {

using zamo_test::g_delivery;
using zamo_test::g_errors;
using zamo_test::g_q;

// Adds nothing to ClassicSession but the suite's name. The tests share one path: lines() logs on
// and stores the rows, parse() gives the statement handle, classic_sql_exec runs it, fetch_all()
// collects what the put callback received, and classic_sql_close ends it.
class ClassicInterface : public zamo_test::ClassicSession {};

TEST_F(ClassicInterface, RowsComeThroughThePutCallbackAndTheEndIsTold) {
    lines();
    SqlId *id = parse("select linno, qty from pylin500 where qty > :q");
    ASSERT_NE(id, nullptr);
    g_q = 15;  // read through the get callback: the caller bound nothing
    // The value of :q is picked up at execution, not at parse, so g_q may be set any time before
    // this call. With 15, the rows with quantities 20 and 30 remain.
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(fetch_all(id), "pylin500.linno=2 pylin500.qty=20 | pylin500.linno=3 pylin500.qty=30 | end 110");
    // A fetch past the end fails again with the same 110; it does not start the rows over.
    EXPECT_EQ(classic_sql_fetch(id), -1);
    EXPECT_EQ(kfx_errno, 110);

    // Executed again with a changed caller value: the same view runs with new parameters.
    g_q = 25;
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(fetch_all(id), "pylin500.linno=3 pylin500.qty=30 | end 110");

    // No row at all is told apart from the end of the rows.
    g_q = 99;
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    // The end code depends on whether a row was delivered: 110 after at least one, 111 when there
    // was none.
    EXPECT_EQ(fetch_all(id), "end 111");
    EXPECT_EQ(classic_sql_close(id), 0);
}

TEST_F(ClassicInterface, BreakThenExecuteStartsTheRowsAgain) {
    lines();
    SqlId *id = parse("select linno from pylin500 where qty > :q");
    ASSERT_NE(id, nullptr);
    long q = 0;
    // Binds the local variable, so g_q plays no part here. The variable has to outlive the
    // executions below; its value 0 lets all three lines through.
    ASSERT_EQ(classic_sql_bind_input(id, "q", CLASSIC_BIND_LONG, 4, &q), 0);
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    // The put callback appends to the row, so it is emptied by hand before a fetch outside
    // fetch_all.
    g_delivery.row.clear();
    ASSERT_EQ(classic_sql_fetch(id), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(g_delivery.row, "pylin500.linno=1 ");
    ASSERT_EQ(classic_sql_break(id), 0);
    EXPECT_EQ(classic_sql_fetch(id), -1);  // broken: neither executed nor evaluating
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(fetch_all(id), "pylin500.linno=1 | pylin500.linno=2 | pylin500.linno=3 | end 110");
    // Executing twice without fetching breaks the first execution first.
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(fetch_all(id), "pylin500.linno=1 | pylin500.linno=2 | pylin500.linno=3 | end 110");
    EXPECT_EQ(classic_sql_close(id), 0);
}

TEST_F(ClassicInterface, AsSetWithRowsLimitsTheRows) {
    lines();
    SqlId *id = parse("select linno from pylin500 as set with 2 rows");
    ASSERT_NE(id, nullptr);
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    // Reaching the limit ends the rows with the ordinary 110, although a third line is stored.
    EXPECT_EQ(fetch_all(id), "pylin500.linno=1 | pylin500.linno=2 | end 110");
    EXPECT_EQ(classic_sql_close(id), 0);
}

TEST_F(ClassicInterface, AnOpenViewKeepsItsDriverSessionInUse) {
    lines();
    SqlId *id = parse("select linno from pylin500");
    ASSERT_NE(id, nullptr);
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    // One fetch of three leaves the view open, which is the state being asked about.
    ASSERT_EQ(classic_sql_fetch(id), 0) << kfx_errno << g_errors << log();
    // Taken before the close because the handle and its views cannot be read afterwards, while the
    // session is still asked about then.
    _kfx_session *session = id->db_views->attachment->session;
    EXPECT_EQ(classic_qpc_session_used(session), 1);
    EXPECT_EQ(classic_qpc_session_used(nullptr), 0);
    EXPECT_EQ(classic_sql_close(id), 0);
    EXPECT_EQ(classic_qpc_session_used(session), 0);
}

TEST_F(ClassicInterface, FetchTimesArePrintedAtClose) {
    lines();
    // A global switch, set before the statement runs so that its fetches are timed, and cleared
    // after the close so that later tests are not traced.
    Qpc_debug = QP_TRACE_TIMES;
    SqlId *id = parse("select linno from pylin500");
    ASSERT_NE(id, nullptr);
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(fetch_all(id), "pylin500.linno=1 | pylin500.linno=2 | pylin500.linno=3 | end 110");
    // The capture covers the close alone, which is where the figures are printed.
    testing::internal::CaptureStderr();
    EXPECT_EQ(classic_sql_close(id), 0);
    std::string trace = testing::internal::GetCapturedStderr();
    Qpc_debug = 0;
    EXPECT_NE(trace.find(std::string(61, '=') + "\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Fetch times of Query (QID : "), std::string::npos) << trace;
    EXPECT_NE(trace.find("in SqlClose :\n\nselect linno from pylin500\n"), std::string::npos) << trace;
    // Three rows came from four fetches: the one that met the end is not counted as a row.
    EXPECT_NE(trace.find("Nr Rows Fetched                 :     3\n"), std::string::npos) << trace;
    // Just the label is compared, as the measured time differs from run to run.
    EXPECT_NE(trace.find("Average Fetch Time (except Max) : "), std::string::npos) << trace;
}

TEST_F(ClassicInterface, ARetryTakesTheSavedRowAndAnExecutionLeavesIt) {
    lines();
    SqlId *id = parse("select linno from pylin500 order by linno with retry");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(classic_sql_query_with_rpoint(id), 1);
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    g_delivery.row.clear();
    ASSERT_EQ(classic_sql_fetch(id), 0) << kfx_errno << g_errors << log();
    // Without a saved point a retry runs the query from its start.
    ASSERT_EQ(classic_sql_retry(id), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(fetch_all(id), "pylin500.linno=1 | pylin500.linno=2 | pylin500.linno=3 | end 110");
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    ASSERT_EQ(classic_sql_fetch(id), 0) << kfx_errno << g_errors << log();
    ASSERT_EQ(classic_sql_fetch(id), 0) << kfx_errno << g_errors << log();
    ASSERT_EQ(classic_sql_save_rpoint(id), 0);
    const QpOperand *saved = id->top->retry.saved->value;
    EXPECT_EQ(saved->kind, QP_LONG);
    EXPECT_EQ(saved->val.lng, 2);
    // The views are built again over the retry condition: the rows after the saved one.
    ASSERT_EQ(classic_sql_retry(id), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(id->state, SQLID_EXECUTED);
    // Both flags are masked but one is expected, so this also proves that the retry used up the
    // saved mark.
    EXPECT_EQ(id->flags & (SQLID_FROM_RETRY | SQLID_RETRY_SAVED), SQLID_FROM_RETRY);
    ASSERT_NE(id->db_views, nullptr);
    EXPECT_EQ(id->db_views->view_id, 0);
    EXPECT_EQ(fetch_all(id), mirror_.rows("SELECT linno FROM pylin500 WHERE linno > 2 ORDER BY linno", "pylin500"));
    // An execution leaves the retry point and runs the query as written.
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(id->flags & SQLID_FROM_RETRY, 0);
    EXPECT_EQ(fetch_all(id), "pylin500.linno=1 | pylin500.linno=2 | pylin500.linno=3 | end 110");
    EXPECT_EQ(classic_sql_close(id), 0);
}

// Over several ORDER BY items the retry condition nests the alternatives: the rows after the
// saved row in the order asked, or from it with REPEAT LAST ROW, within the WHERE list.
TEST_F(ClassicInterface, ARetryOverSeveralOrderItemsGoesOnAfterTheSavedRow) {
    // Orders 7 and 8 have three lines each and order 9 has two, so a point saved within order 8
    // leaves rows both in the same order and in a later one.
    lines({{1, 7, 10}, {2, 7, 20}, {3, 7, 30}, {4, 8, 10}, {5, 8, 20}, {6, 8, 30}, {7, 9, 10}, {8, 9, 20}});
    // The SQL of a case spells out by hand the condition that the retry has to build. In the
    // first, qty > 10 leaves the (ordno, linno) rows (7,3) (7,2) (8,6) (8,5) (9,8). The third
    // fetch stops at (8,6), so (8,5) and (9,8) follow. REPEAT LAST ROW turns linno < 6 into linno
    // <= 6 and gives (8,6) again.
    struct Case {
        const char *statement;
        int before;       // rows fetched before the point is saved
        const char *sql;  // the rows after it
    } cases[] = {
        {"select ordno, linno from pylin500 where qty > :q order by ordno, linno desc with retry", 3,
         "SELECT ordno, linno FROM pylin500 WHERE (ordno > 8 OR (ordno = 8 AND linno < 6)) AND qty > 10 "
         "ORDER BY ordno, linno DESC"},
        {"select ordno, linno from pylin500 where qty > :q order by ordno, linno desc with retry repeat last row", 3,
         "SELECT ordno, linno FROM pylin500 WHERE (ordno > 8 OR (ordno = 8 AND linno <= 6)) AND qty > 10 "
         "ORDER BY ordno, linno DESC"},
        {"select ordno, qty, linno from pylin500 order by ordno, qty desc, linno with retry", 4,
         "SELECT ordno, qty, linno FROM pylin500 WHERE ordno > 8 OR (ordno = 8 AND qty < 30) OR "
         "(ordno = 8 AND qty = 30 AND linno > 6) ORDER BY ordno, qty DESC, linno"},
    };
    // Used by the first two statements; the third has no variable.
    g_q = 10;
    for (const Case &c : cases) {
        SqlId *id = parse(c.statement);
        ASSERT_NE(id, nullptr);
        ASSERT_EQ(classic_sql_exec(id, 1), 0) << c.statement << kfx_errno << g_errors << log();
        for (int i = 0; i < c.before; ++i) ASSERT_EQ(classic_sql_fetch(id), 0) << c.statement << kfx_errno << g_errors;
        // The retry must follow the save directly, because an execution in between would leave the
        // retry point.
        ASSERT_EQ(classic_sql_save_rpoint(id), 0);
        ASSERT_EQ(classic_sql_retry(id), 0) << c.statement << kfx_errno << g_errors << log();
        EXPECT_EQ(fetch_all(id), mirror_.rows(c.sql, "pylin500")) << c.statement;
        EXPECT_EQ(classic_sql_close(id), 0);
    }
}

TEST_F(ClassicInterface, AnUpdateRunsOnTheDriverAndAgainWithANewValue) {
    lines();
    SqlId *update = parse("update pylin500 set qty = :q where linno = 2");
    ASSERT_NE(update, nullptr);
    g_q = 77;
    ASSERT_EQ(classic_sql_exec(update, 1), 0) << kfx_errno << g_errors << log();
    // An update has no rows to deliver, so a fetch fails even after a successful execution.
    EXPECT_EQ(classic_sql_fetch(update), -1);
    // A second handle reads the table back, and both stay open so that each can be executed again.
    SqlId *id = parse("select linno, qty from pylin500 order by linno");
    ASSERT_NE(id, nullptr);
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(fetch_all(id),
              "pylin500.linno=1 pylin500.qty=10 | pylin500.linno=2 pylin500.qty=77 | pylin500.linno=3 pylin500.qty=30 "
              "| end 110");
    // Executed again, the update keeps its view and takes the new value.
    g_q = 5;
    ASSERT_EQ(classic_sql_exec(update, 1), 0) << kfx_errno << g_errors << log();
    // The select has to be executed again as well to see the new quantity 5.
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(fetch_all(id),
              "pylin500.linno=1 pylin500.qty=10 | pylin500.linno=2 pylin500.qty=5 | pylin500.linno=3 pylin500.qty=30 | "
              "end 110");
    for (SqlId *h : {update, id}) EXPECT_EQ(classic_sql_close(h), 0);
}

TEST_F(ClassicInterface, AllColumnsComeAsTheWholeRowAfterTheirColumnsAndThePseudoVariablesHaveValues) {
    lines();
    // The date cancels itself out, so the condition is linno = 2 on whatever day the test runs,
    // and a quantity of 20 is below any current timestamp. Both pseudo variables are thus
    // evaluated while the result stays fixed.
    SqlId *id = parse(
        "select pylin500.* from pylin500 where linno = current_date - current_date + 2 and qty < current_timestamp");
    ASSERT_NE(id, nullptr);
    // Together with the time taken after the execution this brackets the timestamp, whose exact
    // second is not known.
    time_t before = time(nullptr);
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(id->current_date->value.val.lng, date_num());
    EXPECT_GE(id->current_timestamp->value.val.lng, before);
    EXPECT_LE(id->current_timestamp->value.val.lng, time(nullptr));
    // The last item, pylin500=0, is the whole row: it arrives with length 0, and big_endian gives
    // 0 for no bytes. The real content is reached through the pointer kept in g_delivery.
    EXPECT_EQ(fetch_all(id),
              "pylin500.linno=2 pylin500.ordno=7 pylin500.qty=20 pylin500._compnr=1 pylin500=0 | end 110");
    // The whole row holds the values of the row's columns at their offsets.
    _dd_table *table = ddtable("pylin500");
    // Fatal, because the pointer is read below. The statement is closed only after that, since the
    // row was handed over by address and not copied.
    ASSERT_NE(g_delivery.whole_row, nullptr);
    // Dictionary names carry the table's prefix, hence the full name in the comparison. The bytes
    // at the column's offset must give the same 20 that arrived as an item of its own.
    for (int i = 0; i < table->ncolumns; ++i) {
        if (strcmp(table->columns[i].name, "pylin500.qty") != 0) continue;
        EXPECT_EQ(
            zamo_test::big_endian(static_cast<const unsigned char *>(g_delivery.whole_row) + table->columns[i].offset,
                                  table->columns[i].size),
            20);
    }
    EXPECT_EQ(classic_sql_close(id), 0);
}

}  // namespace
