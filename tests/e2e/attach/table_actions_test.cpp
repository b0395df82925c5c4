// Table and database actions of handles and transactions against msqlite drivers.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/stream.h"
#include "dbc/dbc_rds.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_perm.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_updates.h"
#include "qpd/qpd.h"
#include "dd_body.h"
#include "sample_session.h"

namespace {

using zamo_test::occurrences;

// Runs table and database actions through the client's entry points and checks the return value,
// kfx_errno, the request trace on stderr and the log. A case logs on with its own server list,
// opens a handle and, where the driver needs the table, creates it before the action under test.
// Handle and transaction belong together: the handle names the table, and its transaction's id is
// what the database actions take. The capture of stderr starts after this preparation, so counts
// in the trace cover the tested call alone.
class TableActions : public zamo_test::SampleSession {
protected:
    void SetUp() override {
        SampleSession::SetUp();
        // Comes after the base SetUp, which has just unset KFX_ALWAYS_FLUSH: the cases below need
        // their rows to stay buffered until something flushes them.
        kfx_forget_always_flush();
    }
    int trans(kfx_cursor *h) { return h->transaction->id; }
    // Creates the table on every server of the handle's company-1 cursor.
    void create(kfx_cursor *h) {
        uint32_t argument = 0;
        ASSERT_EQ(kfx_exec_table(h, KFX_CREATE_TABLE, &argument, 1), 0) << kfx_errno << log();
    }
    // Queues one all-zero row of the table's size through the company-1 cursor and leaves it
    // waiting in the transaction. A cursor that cannot be had also gives -1, so callers assert 0
    // before they rely on a waiting row.
    int buffer_row(kfx_cursor *h) {
        kfx_internal_cursor *cursor = nullptr;
        if (kfx_get_internal_cursor(&cursor, h, 1) != 0) return -1;
        std::vector<unsigned char> row(h->table->row_size, 0);
        kfx_update_record record{1, 0, row.data()};
        return kfx_do_exec_row(cursor, &record, 0, 0);
    }
};

TEST_F(TableActions, ACommitWhoseFlushFailsAbortsEverySession) {
    // The trace counted below depends on KFX_DEBUG, which the base SetUp unset, so it is set again
    // before the log-on.
    setenv("KFX_DEBUG", "2", 1);
    // Two servers joined by '&' mirror the table. Only the second is set to fail, and with a
    // setting that lets the create through, so error 523 first shows when the commit flushes the
    // row.
    logOn(db("first") + "&" + db("second", ",fail=11:523"));
    kfx_cursor *h = handle("pylin500");
    ASSERT_NE(h, nullptr);
    create(h);
    ASSERT_EQ(buffer_row(h), 0) << kfx_errno;
    testing::internal::CaptureStderr();
    int result = kfx_exec_db(KFX_COMMIT_TRANS, trans(h));
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(kfx_errno, 523) << trace;
    // The flush precedes the commit, so its failure means no driver is told to commit. The two
    // database requests are then the two aborts, one for each server, including the one that had
    // not failed.
    EXPECT_EQ(occurrences(trace, "commit_trans"), 0) << trace;
    EXPECT_EQ(occurrences(trace, "-> EXE_DB_CNTR on srv "), 2) << trace;
    EXPECT_EQ(occurrences(trace, "abort_trans"), 2) << trace;
    EXPECT_EQ(transaction_has_buffered_updates(h->transaction), 0);
    // The transaction has ended once although the call returned -1: the abort counts as its end.
    EXPECT_EQ(h->transaction->end_counter, 1);
}

TEST_F(TableActions, NotActiveIsRefusedWhileRowsWait) {
    logOn(db("sample"));
    kfx_cursor *h = handle("pylin500");
    ASSERT_NE(h, nullptr);
    create(h);
    ASSERT_EQ(buffer_row(h), 0);
    // The row still waits in the client, so the transaction cannot be declared inactive; the call
    // gives 203 instead of dropping or sending the row.
    EXPECT_EQ(kfx_exec_db(KFX_TRANS_NOT_ACTIVE, trans(h)), -1);
    EXPECT_EQ(kfx_errno, 203);
}

// A driver that answers 213 to trans_not_active does not keep the others from getting it.
TEST_F(TableActions, TransactionStartedButNotUpdatedIsCarriedOn) {
    setenv("KFX_DEBUG", "2", 1);
    logOn(db("first", ",fail=5:213") + "&" + db("second", ",fail=5:213"));
    kfx_cursor *h = handle("pylin500");
    ASSERT_NE(h, nullptr);
    create(h);
    testing::internal::CaptureStderr();
    EXPECT_EQ(kfx_exec_db(KFX_TRANS_NOT_ACTIVE, trans(h)), -1);
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(kfx_errno, 213);
    // Both drivers answer 213, yet two requests went out: the first answer did not stop the loop,
    // and the error still reaches the caller.
    EXPECT_EQ(occurrences(trace, "-> EXE_DB_CNTR on srv "), 2) << trace;
}

TEST_F(TableActions, ClearWithArgumentOneCommits) {
    setenv("KFX_DEBUG", "2", 1);
    logOn(db("sample"));
    kfx_cursor *h = handle("pylin500");
    ASSERT_NE(h, nullptr);
    create(h);
    // Argument 1 asks for a commit within the same call; the create above passed 0 and left the
    // transaction open.
    uint32_t argument = 1;
    testing::internal::CaptureStderr();
    int result = kfx_exec_table(h, KFX_CLEAR_TABLE, &argument, 1);
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0) << kfx_errno << trace;
    size_t clear = trace.find("action clear_table"), commit = trace.find("commit_trans");
    ASSERT_NE(clear, std::string::npos) << trace;
    ASSERT_NE(commit, std::string::npos) << trace;
    EXPECT_LT(clear, commit);
    // The clear put the table in the transaction's list; the commit emptied it.
    EXPECT_EQ(h->transaction->updated_tables, nullptr);
    // One end in all, from the clear's commit. Had the create ended the transaction too, the
    // counter would stand at 2.
    EXPECT_EQ(h->transaction->end_counter, 1);
}

// Company 2 of the px package is stored as company 1.
TEST_F(TableActions, DropTableOnAMappedCompanyIsRefused) {
    setenv("KFX_DEBUG", "2", 1);
    logOn(db("sample"));
    kfx_cursor *h = handle("pxord400", "t1", 2);
    ASSERT_NE(h, nullptr);
    uint32_t argument = 0;
    testing::internal::CaptureStderr();
    // Both companies share one stored table, so a drop for company 2 would take company 1's rows
    // with it. The client refuses before sending, which is why the case needs no create.
    EXPECT_EQ(kfx_exec_table(h, KFX_DROP_TABLE, &argument, 2), -1);
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(kfx_errno, 214);
    EXPECT_EQ(trace.find("-> EXE_TBL_CNTR"), std::string::npos) << trace;
    // The message gives the stored company first, 001, then the one asked for, 002.
    EXPECT_NE(log().find("Unallowed operation (drop_table) for mapped compnr (001 mapped to 002)"), std::string::npos)
        << log();
}

TEST_F(TableActions, ChangeOrderStaysInTheClient) {
    setenv("KFX_DEBUG", "2", 1);
    logOn(db("sample"));
    kfx_cursor *h = handle("pxord400");
    ASSERT_NE(h, nullptr);
    kfx_internal_cursor *cursor = nullptr;
    ASSERT_EQ(kfx_get_internal_cursor(&cursor, h, 1), 0);
    // Set by hand, as no read takes place here. The row and the position belong to the old order
    // and must go with it, while KFX_CURSOR_DLOCKED has to survive the change.
    cursor->share->set_read->cursor_flags = KFX_CURSOR_HAS_ROW | KFX_CURSOR_POSITIONED | KFX_CURSOR_DLOCKED;
    uint32_t argument = 103;
    testing::internal::CaptureStderr();
    EXPECT_EQ(kfx_exec_table(h, KFX_CHANGE_ORDER, &argument, 1), -1);
    EXPECT_EQ(kfx_errno, 103);
    argument = 2;
    EXPECT_EQ(kfx_exec_table(h, KFX_CHANGE_ORDER, &argument, 1), 0);
    std::string trace = testing::internal::GetCapturedStderr();
    // Covers both calls, the refused key 103 and the accepted key 2. The table was never created,
    // so neither could have leaned on a driver.
    EXPECT_EQ(trace.find("-> EXE_TBL_CNTR"), std::string::npos) << trace;
    EXPECT_EQ(cursor->share->index, 2);
    EXPECT_EQ(cursor->share->index_dupl, 1);
    EXPECT_EQ(cursor->share->set_read->cursor_flags, KFX_CURSOR_DLOCKED);
    EXPECT_NE(log().find("Illegal key 103 specified for table 'pxord400'."), std::string::npos) << log();
}

TEST_F(TableActions, AnUnknownTransactionIdIsRefused) {
    logOn(db("sample"));
    // No transaction has been started yet, so 77 cannot be an id in use; each entry point has to
    // check the id itself.
    EXPECT_EQ(kfx_flush(77), -1);
    EXPECT_EQ(kfx_errno, 518);
    EXPECT_EQ(kfx_exec_db(KFX_COMMIT_TRANS, 77), -1);
    EXPECT_EQ(kfx_errno, 518);
    EXPECT_EQ(kfx_exec_transaction(2, nullptr, 0, 77), -1);
    EXPECT_EQ(kfx_errno, 518);
    int t = kfx_start_session("t1");
    // An id in use whose transaction has no driver sends nothing.
    EXPECT_EQ(kfx_exec_server(9, nullptr, 0, t), 0);
    EXPECT_EQ(kfx_flush(t), 0);
}

}  // namespace

namespace {

// The clerk: write on the orders, no delete right, the credit limit read only.
class ClerkActions : public TableActions {
protected:
    // The order matters: the base SetUp names admin in QVE_USER, so the clerk must be set after it
    // and before the log-on. Appending keeps the sample's own lines for this user and ties it to
    // the Unix account running the test.
    void SetUp() override {
        TableActions::SetUp();
        struct passwd *self = getpwuid(getuid());
        std::ofstream(root_ + "/lib/user/u/uclerk", std::ios::app) << "unixuser: " << self->pw_name << "\n";
        setenv("QVE_USER", "clerk", 1);
    }
};

TEST_F(ClerkActions, TheRolesAnswerForHandles) {
    logOn(db("sample"));
    kfx_cursor *orders = handle("pxord400");
    ASSERT_NE(orders, nullptr);
    int bits = 0;
    // -1 without a name asks about the table as a whole; the call on the customers below passes a
    // number and a name to ask about one column.
    ASSERT_EQ(kfx_permission(orders, -1, nullptr, &bits), 0) << kfx_errno;
    EXPECT_EQ(bits, convert_permission('W'));
    kfx_cursor *customers = handle("pxcus010");
    ASSERT_NE(customers, nullptr);
    ASSERT_EQ(kfx_permission(customers, 2, "pxcus010.limit", &bits), 0) << kfx_errno;
    EXPECT_EQ(bits, convert_permission('R'));
    // Table actions 4-7 need the delete right.
    uint32_t argument = 0;
    EXPECT_EQ(kfx_exec_table(orders, KFX_CREATE_TABLE, &argument, 1), -1);
    EXPECT_EQ(kfx_errno, 208);
    EXPECT_NE(log().find("Unallowed operation (create_table) on 'pxord400'"), std::string::npos) << log();
    // This call takes no handle, and 30 is also what the super user gets for the orders in the
    // next case, while the clerk's own bits there are those of 'W'.
    EXPECT_EQ(srch_permission(), 30);
}

TEST_F(TableActions, TheSuperUserMayDoEverything) {
    // The base SetUp sets QVE_USER to admin anew for each case, so the clerk's setting does not
    // carry over into this one.
    logOn(db("sample"));
    kfx_cursor *orders = handle("pxord400");
    ASSERT_NE(orders, nullptr);
    int bits = 0;
    ASSERT_EQ(kfx_permission(orders, -1, nullptr, &bits), 0);
    EXPECT_EQ(bits, 30);
}

}  // namespace
