// Classic statements through the classic_sql_ operations against msqlite: the views are
// built, sent and fetched by an execution, rows arrive through the put callback, and break,
// re-execution, retry and close act on the views the driver holds.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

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
#include "sample_session.h"
#include "tz/dates.h"

namespace {

// What the put callback received for one row, as "name=value" per item.
struct Delivery {
    std::vector<std::string> rows;
    std::string row;
};
Delivery g_delivery;

// Caller variables are their names; "q" holds the value given by the test.
long g_q = 0;
std::deque<std::string> g_names;

void *create_var(const char *name, int *, void *, int *, MalId) {
    g_names.emplace_back(name);
    return g_names.back().data();
}
int get_var(void *var, void *value, int *type, int *length) {
    if (strcmp(static_cast<const char *>(var), "q") != 0) return -1;
    memcpy(value, &g_q, sizeof g_q);
    *type = CLASSIC_BIND_LONG;
    *length = sizeof g_q;
    return 0;
}
long big_endian(const unsigned char *p, int length) {
    long v = 0;
    for (int i = 0; i < length; ++i) v = v << 8 | p[i];
    if (length == 4) v = static_cast<int32_t>(v);
    return v;
}
std::string g_errors;
void error_callback(int, const char *text) { g_errors += std::string(text) + "\n"; }
const void *g_whole_row = nullptr;
void put_var(void *var, const void *value, int, int length, const void *) {
    if (length == 0) g_whole_row = value;
    g_delivery.row += std::string(static_cast<const char *>(var)) + "=" +
                      std::to_string(big_endian(static_cast<const unsigned char *>(value), length)) + " ";
}

class ClassicInterface : public zamo_test::SampleSession {
protected:
    void SetUp() override {
        SampleSession::SetUp();
        g_delivery = Delivery{};
        g_names.clear();
        g_errors.clear();
        classic_sql_init_func(SQL_FUNC_ERROR, reinterpret_cast<QpcFunc>(error_callback));
        classic_sql_init_func(SQL_CRT_EXTVAR, reinterpret_cast<QpcFunc>(create_var));
        classic_sql_init_func(SQL_GET_EXTVAR, reinterpret_cast<QpcFunc>(get_var));
        classic_sql_init_func(SQL_PUT_EXTVAR, reinterpret_cast<QpcFunc>(put_var));
    }
    // Lines 1-3 of order 7 with quantities 10, 20 and 30, committed in t1.
    void lines() {
        logOn(db("sample"));
        classic_qpc_install();
        t_ = kfx_start_session("t1");
        _dd_table *table = ddtable("pylin500");
        ASSERT_NE(table, nullptr);
        std::vector<unsigned char> row(table->row_size, 0);
        kfx_cursor *h = nullptr;
        ASSERT_EQ(kfx_open(&h, "pylin500", 1, reinterpret_cast<kfx_bind *>(row.data()), 0, t_), 0) << kfx_errno;
        kfx_internal_cursor *cursor = nullptr;
        ASSERT_EQ(kfx_get_internal_cursor(&cursor, h, 1), 0) << kfx_errno << g_errors << log();
        uint32_t argument = 0;
        ASSERT_EQ(kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno << g_errors << log();
        for (long n : {1, 2, 3}) {
            std::fill(row.begin(), row.end(), 0);
            zamo_test::put_column(table, row, "linno", n);
            zamo_test::put_column(table, row, "ordno", 7);
            zamo_test::put_column(table, row, "qty", 10 * n);
            ASSERT_EQ(kfx_exec_row(h, KFX_DB_INSERT, 0, -1), 0) << kfx_errno << g_errors << log();
        }
        ASSERT_EQ(kfx_exec_db(KFX_COMMIT_TRANS, t_), 0) << kfx_errno << g_errors << log();
    }
    SqlId *parse(const char *statement) {
        text_ = statement;
        SqlId *id = classic_sql_parse(text_.data(), t_, 0);
        EXPECT_NE(id, nullptr) << kfx_errno << " " << g_errors;
        return id;
    }
    // Every row until the end; the end's kfx_errno last.
    std::string fetch_all(SqlId *id) {
        std::string out;
        for (int i = 0; i < 20; ++i) {
            g_delivery.row.clear();
            if (classic_sql_fetch(id) != 0) return out + "end " + std::to_string(kfx_errno);
            out += g_delivery.row + "| ";
        }
        return out + "runaway";
    }

    std::string text_;
    int t_ = 0;
};

TEST_F(ClassicInterface, RowsComeThroughThePutCallbackAndTheEndIsTold) {
    lines();
    SqlId *id = parse("select linno, qty from pylin500 where qty > :q");
    ASSERT_NE(id, nullptr);
    g_q = 15;  // read through the get callback: the caller bound nothing
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(fetch_all(id), "pylin500.linno=2 pylin500.qty=20 | pylin500.linno=3 pylin500.qty=30 | end 110");
    EXPECT_EQ(classic_sql_fetch(id), -1);
    EXPECT_EQ(kfx_errno, 110);

    // Executed again with a changed caller value: the same view runs with new parameters.
    g_q = 25;
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(fetch_all(id), "pylin500.linno=3 pylin500.qty=30 | end 110");

    // No row at all is told apart from the end of the rows.
    g_q = 99;
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(fetch_all(id), "end 111");
    EXPECT_EQ(classic_sql_close(id), 0);
}

TEST_F(ClassicInterface, BreakThenExecuteStartsTheRowsAgain) {
    lines();
    SqlId *id = parse("select linno from pylin500 where qty > :q");
    ASSERT_NE(id, nullptr);
    long q = 0;
    ASSERT_EQ(classic_sql_bind_input(id, "q", CLASSIC_BIND_LONG, 4, &q), 0);
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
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
    EXPECT_EQ(fetch_all(id), "pylin500.linno=1 | pylin500.linno=2 | end 110");
    EXPECT_EQ(classic_sql_close(id), 0);
}

TEST_F(ClassicInterface, AnOpenViewKeepsItsDriverSessionInUse) {
    lines();
    SqlId *id = parse("select linno from pylin500");
    ASSERT_NE(id, nullptr);
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    ASSERT_EQ(classic_sql_fetch(id), 0) << kfx_errno << g_errors << log();
    _kfx_session *session = id->db_views->attachment->session;
    EXPECT_EQ(classic_qpc_session_used(session), 1);
    EXPECT_EQ(classic_qpc_session_used(nullptr), 0);
    EXPECT_EQ(classic_sql_close(id), 0);
    EXPECT_EQ(classic_qpc_session_used(session), 0);
}

TEST_F(ClassicInterface, FetchTimesArePrintedAtClose) {
    lines();
    Qpc_debug = QP_TRACE_TIMES;
    SqlId *id = parse("select linno from pylin500");
    ASSERT_NE(id, nullptr);
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(fetch_all(id), "pylin500.linno=1 | pylin500.linno=2 | pylin500.linno=3 | end 110");
    testing::internal::CaptureStderr();
    EXPECT_EQ(classic_sql_close(id), 0);
    std::string trace = testing::internal::GetCapturedStderr();
    Qpc_debug = 0;
    EXPECT_NE(trace.find(std::string(61, '=') + "\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Fetch times of Query (QID : "), std::string::npos) << trace;
    EXPECT_NE(trace.find("in SqlClose :\n\nselect linno from pylin500\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Nr Rows Fetched                 :     3\n"), std::string::npos) << trace;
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
    // The views are built again over the retry condition.
    ASSERT_EQ(classic_sql_retry(id), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(id->state, SQLID_EXECUTED);
    EXPECT_EQ(id->flags & (SQLID_FROM_RETRY | SQLID_RETRY_SAVED), SQLID_FROM_RETRY);
    ASSERT_NE(id->db_views, nullptr);
    EXPECT_EQ(id->db_views->view_id, 0);
    // An execution leaves the retry point and runs the query as written.
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(id->flags & SQLID_FROM_RETRY, 0);
    EXPECT_EQ(fetch_all(id), "pylin500.linno=1 | pylin500.linno=2 | pylin500.linno=3 | end 110");
    EXPECT_EQ(classic_sql_close(id), 0);
}

TEST_F(ClassicInterface, AnUpdateRunsOnTheDriverAndAgainWithANewValue) {
    lines();
    SqlId *update = parse("update pylin500 set qty = :q where linno = 2");
    ASSERT_NE(update, nullptr);
    g_q = 77;
    ASSERT_EQ(classic_sql_exec(update, 1), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(classic_sql_fetch(update), -1);
    SqlId *id = parse("select linno, qty from pylin500 order by linno");
    ASSERT_NE(id, nullptr);
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(fetch_all(id),
              "pylin500.linno=1 pylin500.qty=10 | pylin500.linno=2 pylin500.qty=77 | pylin500.linno=3 pylin500.qty=30 "
              "| end 110");
    // Executed again, the update keeps its view and takes the new value.
    g_q = 5;
    ASSERT_EQ(classic_sql_exec(update, 1), 0) << kfx_errno << g_errors << log();
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(fetch_all(id),
              "pylin500.linno=1 pylin500.qty=10 | pylin500.linno=2 pylin500.qty=5 | pylin500.linno=3 pylin500.qty=30 | "
              "end 110");
    for (SqlId *h : {update, id}) EXPECT_EQ(classic_sql_close(h), 0);
}

TEST_F(ClassicInterface, AllColumnsComeAsTheWholeRowAfterTheirColumnsAndThePseudoVariablesHaveValues) {
    lines();
    SqlId *id = parse(
        "select pylin500.* from pylin500 where linno = current_date - current_date + 2 and qty < current_timestamp");
    ASSERT_NE(id, nullptr);
    time_t before = time(nullptr);
    ASSERT_EQ(classic_sql_exec(id, 1), 0) << kfx_errno << g_errors << log();
    EXPECT_EQ(id->current_date->value.val.lng, date_num());
    EXPECT_GE(id->current_timestamp->value.val.lng, before);
    EXPECT_LE(id->current_timestamp->value.val.lng, time(nullptr));
    EXPECT_EQ(fetch_all(id),
              "pylin500.linno=2 pylin500.ordno=7 pylin500.qty=20 pylin500._compnr=1 pylin500=0 | end 110");
    // The whole row holds the values of the row's columns at their offsets.
    _dd_table *table = ddtable("pylin500");
    ASSERT_NE(g_whole_row, nullptr);
    for (int i = 0; i < table->ncolumns; ++i) {
        if (strcmp(table->columns[i].name, "pylin500.qty") != 0) continue;
        EXPECT_EQ(big_endian(static_cast<const unsigned char *>(g_whole_row) + table->columns[i].offset,
                             table->columns[i].size),
                  20);
    }
    EXPECT_EQ(classic_sql_close(id), 0);
}

}  // namespace
