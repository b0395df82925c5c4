// A database view of a classic statement run by msqlite through the database client: the
// view is attached to a driver session, sent as request 17, answered with its rows, and
// closed on its attachment.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "al_1/kfx_errno.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_table.h"
#include "dbc/tabledef.h"
#include "qp/classic_sql.h"
#include "qp/qpc_view_messages.h"
#include "qp/tests/hand_built_view.h"
#include "qpd/qpd.h"
#include "sample_session.h"

namespace {

class ClassicView : public zamo_test::SampleSession {
protected:
    // Lines 1-3 of order 7 with quantities 10, 20 and 30, committed in t1.
    void lines() {
        logOn(db("sample"));
        t_ = kfx_start_session("t1");
        table_ = ddtable("pylin500");
        ASSERT_NE(table_, nullptr);
        row_.assign(table_->row_size, 0);
        kfx_cursor *h = nullptr;
        ASSERT_EQ(kfx_open(&h, "pylin500", 1, reinterpret_cast<kfx_bind *>(row_.data()), 0, t_), 0) << kfx_errno;
        kfx_internal_cursor *cursor = nullptr;
        ASSERT_EQ(kfx_get_internal_cursor(&cursor, h, 1), 0) << kfx_errno << log();
        uint32_t argument = 0;
        ASSERT_EQ(kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno << log();
        for (long n : {1, 2, 3}) {
            std::fill(row_.begin(), row_.end(), 0);
            zamo_test::put_column(table_, row_, "linno", n);
            zamo_test::put_column(table_, row_, "ordno", 7);
            zamo_test::put_column(table_, row_, "qty", 10 * n);
            ASSERT_EQ(kfx_exec_row(h, KFX_DB_INSERT, 0, -1), 0) << kfx_errno << log();
        }
        ASSERT_EQ(kfx_exec_db(KFX_COMMIT_TRANS, t_), 0) << kfx_errno << log();
    }
    // The result rows as (linno, qty).
    std::vector<std::pair<long, long>> rows(DbView &v) {
        std::vector<std::pair<long, long>> out;
        std::vector<unsigned char> row(v.result->row_len);
        rds_start_get_seq(v.result);
        while (rds_get_seq(v.result, row.data()) == 0)
            out.emplace_back(long_from_rdscol(v.result, 0, row.data()), long_from_rdscol(v.result, 1, row.data()));
        return out;
    }

    _dd_table *table_ = nullptr;
    std::vector<unsigned char> row_;
    int t_ = 0;
};

TEST_F(ClassicView, MsqliteAnswersAViewWithItsRows) {
    lines();
    classic_qpc_install();
    char text[] = "select linno, qty from pylin500 where qty > :q";
    SqlId *id = classic_sql_parse(text, t_, 0);
    ASSERT_NE(id, nullptr) << kfx_errno;
    long q = 15;  // a long, as the interface binds integers
    ASSERT_EQ(classic_sql_bind_input(id, "q", CLASSIC_BIND_LONG, 4, &q), 0);
    id->compnr = 1;
    qp_test::HandBuiltView built;
    DbView &v = built.build(id);
    DriverEntry driver{};
    driver.definition = read_driver_for_table("pylin500", 1);
    ASSERT_NE(driver.definition, nullptr) << log();
    ASSERT_EQ(dbv_attch_srv_by_drvdef(&v, &driver), 0) << kfx_errno << log();
    ASSERT_NE(v.attachment, nullptr);
    EXPECT_EQ(driver.attachments, v.attachment);

    ASSERT_EQ(dbv_request(&v), 0) << kfx_errno << log();
    EXPECT_NE(v.view_id, 0);
    EXPECT_EQ(v.result_state, DBV_LAST);
    EXPECT_EQ(rows(v), (std::vector<std::pair<long, long>>{{2, 20}, {3, 30}}));

    // A new value: the parameters go again and the driver runs the view anew.
    v.result_state = DBV_READY;
    v.send_state = DBV_SENT_QUERY;
    q = 25;
    ASSERT_EQ(classic_sql_bind_input(id, "q", CLASSIC_BIND_LONG, 4, &q), 0);
    Qpc_top = id;
    ASSERT_EQ(dbv_request(&v), 0) << kfx_errno << log();
    EXPECT_EQ(rows(v), (std::vector<std::pair<long, long>>{{3, 30}}));

    // The close travels at once when flushed; the driver answers it with the id alone.
    ASSERT_EQ(qpc_close_db_view(&v, nullptr, 1), 0) << kfx_errno << log();
    EXPECT_EQ(v.send_state, DBV_CLOSE_QUEUED);
    EXPECT_EQ(v.attachment->nclose, 0);
    DriverAttachment *a = v.attachment;
    driver.attachments = nullptr;
    built.view.attachment = nullptr;
    classic_sql_close(id);
    mal_free(a);
}

// The driver lacks the customers' dictionary: it is sent and the view asked again, and the
// driver's own error (the table was never made) comes back as the view's.
TEST_F(ClassicView, MissingDictionariesAreSentAndTheViewAskedAgain) {
    setenv("KFX_DEBUG", "2", 1);
    lines();
    classic_qpc_install();
    char text[] = "select cusno, name from pxcus010";
    SqlId *id = classic_sql_parse(text, t_, 0);
    ASSERT_NE(id, nullptr) << kfx_errno;
    id->compnr = 1;
    qp_test::HandBuiltView built;
    DbView &v = built.build(id);
    DriverEntry driver{};
    driver.definition = read_driver_for_table("pxcus010", 1);
    ASSERT_EQ(dbv_attch_srv_by_drvdef(&v, &driver), 0) << kfx_errno << log();
    testing::internal::CaptureStderr();
    int result = dbv_request(&v);
    std::string trace = testing::internal::GetCapturedStderr();
    ASSERT_EQ(result, 0) << kfx_errno << log() << trace;
    EXPECT_NE(trace.find("send DD of pxcus010"), std::string::npos) << trace;
    EXPECT_EQ(zamo_test::occurrences(trace, "-> SQL_MESSAGE: do sql_function"), 2) << trace;
    EXPECT_EQ(v.result_state, DBV_FAILED);
    int error = 0;
    char *message = nullptr;
    classic_sql_get_error(id, &error, &message);
    EXPECT_EQ(error, 506);
    EXPECT_STREQ(message, "table pxcus010 does not exist");
    mal_free(v.attachment);
    built.view.attachment = nullptr;
    classic_sql_close(id);
}

}  // namespace
