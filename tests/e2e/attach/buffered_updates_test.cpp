// Buffered row updates in the classic processor's result data sets, through real msqlite
// drivers.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/stream.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_layers.h"
#include "dbc/dbc_rds.h"
#include "dbc/dd_info_body.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table.h"
#include "dbc/kfx_updates.h"
#include "qpd/qpd.h"
#include "dd_body.h"
#include "sample_session.h"

namespace {

using zamo_test::occurrences;

// Fixture that works below the handle interface. line() builds a row image in the table's layout,
// insert() hands it to the row executor, and read() fetches it again by key. The tests look
// between these steps at the update set of the cursor's share and at the trace on stderr.
class BufferedUpdates : public zamo_test::SampleSession {
protected:
    void SetUp() override {
        SampleSession::SetUp();
        kfx_forget_always_flush();
    }

    // A row of pylin500: line number, order number, quantity (big-endian integers).
    std::vector<unsigned char> line(uint32_t number, uint32_t order, const _dd_table *table) {
        // The whole row starts at zero, so a column that is not put below has a defined value when
        // rows are compared.
        std::vector<unsigned char> row(table->row_size, 0);
        auto put = [&](const char *column, uint32_t v) {
            _dd_column *c = ddcolumn_by_ddtable(table, column);
            // A fatal assertion leaves just the lambda. For an unknown column the failure is
            // recorded, and line() still returns the row with that column at zero.
            ASSERT_NE(c, nullptr) << column;
            // Fills the column from its last byte backwards, low byte first: 300 in a four-byte
            // column becomes 00 00 01 2C. A narrower column keeps the low bytes.
            for (int i = c->size - 1; i >= 0; --i, v >>= 8) row[c->offset + i] = static_cast<unsigned char>(v);
        };
        put("linno", number);
        put("ordno", order);
        put("qty", number * 10);
        return row;
    }
    int insert(kfx_internal_cursor *cursor, const std::vector<unsigned char> &row, uint32_t flags = 0) {
        // The record only points at the row. Tests pass temporaries and flush later, so the bytes
        // have to be taken over during the call.
        kfx_update_record record{1, flags, row.data()};
        return kfx_do_exec_row(cursor, &record, flags, 0);
    }
    // The committed row of the line number as the driver returns it.
    std::vector<unsigned char> read(kfx_internal_cursor *cursor, uint32_t number) {
        const _dd_table *table = cursor->entry->info->table;
        // The order number is passed as 0, so the lookup finds a row of another order only as long
        // as key 1 does not contain ordno.
        std::vector<unsigned char> image = line(number, 0, table);
        // One buffer serves both ways: it takes the packed key to the read and holds the row
        // afterwards.
        unsigned char row[256] = {};
        // kfx_extract_key returns the position after the packed key, so the difference from the
        // start is the key length.
        int length = static_cast<int>(kfx_extract_key(row, image.data(), key_desc(table, 1)) - row);
        // A failed read gives an empty vector, which then differs from the expected row in the
        // caller's comparison.
        if (kfx_do_exec_read_eq(cursor, 0, row, sizeof row, length, nullptr, 1) != 0) return {};
        return std::vector<unsigned char>(row, row + commu.row_length);
    }
};

TEST_F(BufferedUpdates, RowsWaitForTheFlushAndArriveByteExact) {
    setenv("KFX_DEBUG", "2", 1);
    logOn(db("sample"));
    kfx_internal_cursor *cursor = open("pylin500");
    ASSERT_NE(cursor, nullptr);
    uint32_t argument = 0;
    ASSERT_EQ(kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno;
    const _dd_table *table = cursor->entry->info->table;
    // The first capture spans the inserts alone, which shows that none of them sent anything.
    testing::internal::CaptureStderr();
    for (uint32_t n = 1; n <= 3; ++n) ASSERT_EQ(insert(cursor, line(n, 7, table)), 0) << kfx_errno;
    std::string trace = testing::internal::GetCapturedStderr();
    // The searched text is also the beginning of "-> EXE_UPDATE2", so a continuation message would
    // be counted too.
    EXPECT_EQ(occurrences(trace, "-> EXE_UPDATE"), 0) << trace;
    testing::internal::CaptureStderr();
    ASSERT_EQ(flush_updates(cursor->entry->session), 0) << kfx_errno;
    // Runs inside the same capture as the flush. The single EXE_UPDATE expected below therefore
    // also shows that this step does not send the rows a second time.
    ASSERT_EQ(kfx_do_exec_db(cursor->entry->session, 1), 0) << kfx_errno;
    trace = testing::internal::GetCapturedStderr();
    // Three buffered rows travel in one message, with one group of actions for the table.
    EXPECT_EQ(occurrences(trace, "-> EXE_UPDATE: session "), 1) << trace;
    EXPECT_EQ(occurrences(trace, "Update actions on pylin500001"), 1) << trace;
    EXPECT_EQ(dbc_rds_rows(cursor->share->dub->update_actions), 0);
    for (uint32_t n = 1; n <= 3; ++n) {
        std::vector<unsigned char> expected = line(n, 7, table);
        // Only the first real_len bytes are compared; whatever row_size adds behind them is not
        // part of the check.
        expected.resize(table->real_len);
        std::vector<unsigned char> got = read(cursor, n);
        // Taking the minimum keeps a short or empty result short. A plain resize would pad it with
        // zeros, which could hide missing bytes.
        got.resize(std::min<size_t>(got.size(), table->real_len));
        EXPECT_EQ(got, expected) << n;
    }
}

TEST_F(BufferedUpdates, AlwaysFlushSendsEveryRow) {
    for (const char *value : {"1", "0", ""}) {
        SCOPED_TRACE(value);
        // Each value gets a process of its own, so neither the environment nor the logon state
        // carries over to the next one.
        pid_t runner = fork();
        // The child has to end through _exit: on return it would go on running the parent's tests,
        // and assertion results recorded in it would not reach the parent. Its exit code tells the
        // outcome: 0 for the expected count, 1 for another count, 2 for a failed open or create, 3
        // for a failed insert.
        if (runner == 0) {
            setenv("KFX_DEBUG", "2", 1);
            // With no characters in the value, setenv is skipped and the child keeps the
            // environment it inherited.
            if (*value) setenv("KFX_ALWAYS_FLUSH", value, 1);
            logOn(db(*value ? value : "unset"));
            kfx_internal_cursor *cursor = open("pylin500");
            uint32_t argument = 0;
            if (!cursor || kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument) != 0) _exit(2);
            testing::internal::CaptureStderr();
            for (uint32_t n = 1; n <= 3; ++n)
                if (insert(cursor, line(n, 7, cursor->entry->info->table)) != 0) _exit(3);
            std::string trace = testing::internal::GetCapturedStderr();
            // With "1" the three inserts give three messages before any flush; otherwise the rows
            // stay in the buffer and the count is 0.
            int expected = std::string(value) == "1" ? 3 : 0;
            _exit(occurrences(trace, "-> EXE_UPDATE: session ") == expected ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(runner, &status, 0), runner);
        // WIFEXITED comes first so that a child ended by a signal counts as a failure as well.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
    }
}

// A driver that lacks the dictionary answers 513: it gets the dictionary and a continuation
// without tables, and the rows arrive once.
TEST_F(BufferedUpdates, AMissingDictionaryIsSentAndTheRowsContinue) {
    setenv("KFX_DEBUG", "2", 1);
    logOn(db("sample", ",sessions=1"));
    kfx_internal_cursor *creator = open("pylin500", "t1");
    ASSERT_NE(creator, nullptr);
    uint32_t argument = 0;
    ASSERT_EQ(kfx_do_exec_table(creator, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno;
    // A second transaction gets a driver of its own, which has no dictionary yet.
    kfx_internal_cursor *cursor = open("pylin500", "t2");
    ASSERT_NE(cursor, nullptr);
    // Precondition of the test: the creator's driver already has the dictionary, so sharing it
    // would not bring about the 513 answer.
    ASSERT_NE(cursor->entry->session->server, creator->entry->session->server);
    const _dd_table *table = cursor->entry->info->table;
    for (uint32_t n = 1; n <= 2; ++n) ASSERT_EQ(insert(cursor, line(n, 9, table)), 0) << kfx_errno;
    testing::internal::CaptureStderr();
    // The result is kept and asserted after the capture has ended, so a failure neither leaves
    // stderr redirected nor loses the trace.
    int flushed = flush_updates(cursor->entry->session);
    std::string trace = testing::internal::GetCapturedStderr();
    ASSERT_EQ(flushed, 0) << kfx_errno << trace;
    EXPECT_EQ(occurrences(trace, "<- EXE_UPDATE: Some DD missing: 1:"), 1) << trace;
    EXPECT_EQ(occurrences(trace, "-> DD_INFO_TABLE: send DD of pylin500"), 1) << trace;
    EXPECT_EQ(occurrences(trace, "-> EXE_UPDATE2: session "), 1) << trace;
    ASSERT_EQ(kfx_do_exec_db(cursor->entry->session, 1), 0) << kfx_errno;
    argument = 0;
    ASSERT_EQ(kfx_do_exec_table(cursor, word(KFX_NR_ROWS), &argument), 0) << kfx_errno;
    // Two rows went in and two are counted: the continuation did not store again what the first
    // message carried.
    EXPECT_EQ(argument, 2u);
}

}  // namespace

namespace {

// The orders are audited: the audit driver receives its rows after the main driver.
TEST_F(BufferedUpdates, AuditSessionsAreSentLast) {
    setenv("KFX_DEBUG", "2", 1);
    logOn(db("sample"));
    kfx_internal_cursor *cursor = open("pxord400");
    ASSERT_NE(cursor, nullptr);
    ASSERT_NE(cursor->share->audit, nullptr);
    uint32_t argument = 0;
    ASSERT_EQ(kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno << log();
    const _dd_table *table = cursor->entry->info->table;
    std::vector<unsigned char> row(table->row_size, 0);
    // Sets the second byte of the big-endian column, which makes order 5 when the column is two
    // bytes wide.
    row[ddcolumn_by_ddtable(table, "ordno")->offset + 1] = 5;
    kfx_update_record record{1, 0, row.data()};
    ASSERT_EQ(kfx_do_exec_row(cursor, &record, 0, 0), 0) << kfx_errno;
    testing::internal::CaptureStderr();
    ASSERT_EQ(flush_updates(cursor->entry->session), 0) << kfx_errno;
    std::string trace = testing::internal::GetCapturedStderr();
    char main_server[64], audit_server[64];
    // The trace names a server by its pointer, so the search text is formatted with the same %p.
    std::snprintf(main_server, sizeof main_server, "from server %p",
                  static_cast<void *>(cursor->entry->session->server));
    std::snprintf(audit_server, sizeof audit_server, "from server %p",
                  static_cast<void *>(cursor->share->audit->entry->session->server));
    size_t main_at = trace.find(main_server), audit_at = trace.find(audit_server);
    // Both positions must be checked before they are compared: npos is the largest size_t, so an
    // absent audit server would otherwise pass as coming last.
    ASSERT_NE(main_at, std::string::npos) << trace;
    ASSERT_NE(audit_at, std::string::npos) << trace;
    EXPECT_LT(main_at, audit_at) << trace;
}

// A refused send to the main driver leaves the audit driver untold, and the rows are dropped.
TEST_F(BufferedUpdates, AFailedSendToldNoAuditDriver) {
    setenv("KFX_DEBUG", "2", 1);
    logOn(db("sample", ",fail=11:523"));
    kfx_internal_cursor *cursor = open("pxord400");
    ASSERT_NE(cursor, nullptr);
    const _dd_table *table = cursor->entry->info->table;
    std::vector<unsigned char> row(table->row_size, 0);
    kfx_update_record record{1, 0, row.data()};
    // Succeeds although the driver is set to fail, because the row is merely buffered; the error
    // comes up at the flush.
    ASSERT_EQ(kfx_do_exec_row(cursor, &record, 0, 0), 0) << kfx_errno;
    testing::internal::CaptureStderr();
    // Not a fatal assertion, so the capture below is ended even when the result differs.
    EXPECT_EQ(flush_updates(cursor->entry->session), -1);
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(kfx_errno, 523);
    // A second message of this kind would be the one to the audit driver.
    EXPECT_EQ(occurrences(trace, "-> EXE_UPDATE: session "), 1) << trace;
    // The set is empty after the failure too, so a later flush has nothing of this row left to
    // send.
    EXPECT_EQ(dbc_rds_rows(cursor->share->dub->update_actions), 0);
}

// The first byte is cast before its shift, since 0x80 or more shifted by 24 does not fit a signed
// int.
uint32_t be32(const unsigned char *p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// A pending counter change for the primary key of a buffered row enters the stream just
// before that row.
TEST_F(BufferedUpdates, APendingCounterChangeGoesJustBeforeItsRow) {
    logOn(db("sample"));
    kfx_internal_cursor *cursor = open("pxcus010");
    ASSERT_NE(cursor, nullptr);
    const _dd_table *table = cursor->entry->info->table;
    ASSERT_NE(table->refcnt_up_column, nullptr);
    std::vector<unsigned char> image(table->row_size, 0);
    image[ddcolumn_by_ddtable(table, "cusno")->offset + 3] = 42;
    // The counter set: the packed key, then the delete and the update counter.
    RDS *counters = dbc_rds.open_refcount_actions(table);
    ASSERT_NE(counters, nullptr);
    // The counters follow the packed key directly, four bytes each, so their low bytes are at
    // key_length + 3 and key_length + 7.
    int key_length = _kfx_key_size(key_desc(table, 1)->parts);
    std::vector<unsigned char> counter(dbc_rds.row_length(counters), 0);
    kfx_extract_key(counter.data(), image.data(), key_desc(table, 1));
    counter[key_length + 3] = 3;  // delete counter
    counter[key_length + 7] = 4;  // update counter
    dbc_rds.set_all_columns(counters);
    ASSERT_EQ(dbc_rds.put_group(counters, counter.data(), 3 | 24), 0) << kfx_errno;
    // The insert below looks for pending counter changes in this member, so it must be set before
    // the row is executed.
    cursor->share->dub->refcount_actions = counters;
    kfx_update_record record{1, 0, image.data()};
    ASSERT_EQ(kfx_do_exec_row(cursor, &record, 0, 0), 0) << kfx_errno;
    RDS *updates = cursor->share->dub->update_actions;
    ASSERT_EQ(dbc_rds_rows(updates), 2);
    // The change was moved, not copied: it would otherwise be applied once more.
    EXPECT_EQ(dbc_rds_rows(counters), 0);
    // A row of the update set starts with three big-endian words, 12 bytes in all, and the table's
    // row image follows them.
    std::vector<unsigned char> merged(dbc_rds.row_length(updates)), inserted(merged.size());
    dbc_rds.start_get_seq(updates);
    ASSERT_EQ(dbc_rds.get_seq(updates, merged.data()), 0);
    ASSERT_EQ(dbc_rds.get_seq(updates, inserted.data()), 0);
    // The second word is the action: 5 for the merged counter change, and 1 for the insert, as
    // given in the record.
    EXPECT_EQ(be32(merged.data() + 4), 5u);
    EXPECT_EQ(be32(merged.data() + 8), 0u);
    EXPECT_EQ(be32(inserted.data() + 4), 1u);
    // The first word numbers the actions, and consecutive numbers show that nothing stands between
    // the change and its row.
    EXPECT_EQ(be32(inserted.data()), be32(merged.data()) + 1);
    // The group keeps a set counter as the odd value 2v + 1, and the driver reads it so.
    EXPECT_EQ(be32(merged.data() + 12 + table->refcnt_up_column->offset), 2 * 4 + 1u);
    // The delete counter 3 arrives in the down column as 7, the update counter 4 in the up column
    // as 9.
    EXPECT_EQ(be32(merged.data() + 12 + table->refcnt_down_column->offset), 2 * 3 + 1u);
    EXPECT_EQ(merged[12 + ddcolumn_by_ddtable(table, "cusno")->offset + 3], 42);
}

}  // namespace

namespace {

// A copy of one notification, so that the test can look at it after the commit has returned.
struct Noted {
    std::string name;
    int company, rows;
    uint32_t offset;
};
std::vector<Noted> g_noted;
// As the test reads them: a number that grows from commit to commit, the number of rows, and a
// time.
int32_t g_values[3];

// The notification layer's place: takes down what the audit driver answered.
int note(kfx_transaction *t) {
    g_noted.clear();
    // Inserting at the front reverses the list while it is walked.
    for (auto *n = static_cast<kfx_notification *>(t->notification_list); n; n = n->next)
        g_noted.insert(g_noted.begin(), {n->name, n->value1, n->value2, n->value3});
    for (int i = 0; i < 3; ++i) g_values[i] = t->notification[i];
    return 0;
}

// The audit driver keeps the rows of the transaction and tells them at the commit; an abort
// discards them.
TEST_F(BufferedUpdates, TheAuditDriverNotifiesWhatItReceived) {
    logOn(db("sample"));
    dbc_layers.write_transaction_notification = note;
    kfx_internal_cursor *cursor = open("pxord400");
    ASSERT_NE(cursor, nullptr);
    uint32_t argument = 0;
    ASSERT_EQ(kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno << log();
    const _dd_table *table = cursor->entry->info->table;
    int t = cursor->entry->session->transaction->id;
    auto order = [&](int number) {
        std::vector<unsigned char> row(table->row_size, 0);
        row[ddcolumn_by_ddtable(table, "ordno")->offset + 1] = static_cast<unsigned char>(number);
        kfx_update_record record{1, 0, row.data()};
        return kfx_do_exec_row(cursor, &record, 0, 0);
    };
    ASSERT_EQ(order(1), 0);
    ASSERT_EQ(order(2), 0);
    int32_t before = static_cast<int32_t>(time(nullptr));
    // No flush was called for, so the commit itself has to send the two buffered rows.
    ASSERT_EQ(kfx_exec_db(KFX_COMMIT_TRANS, t), 0) << kfx_errno << log();
    ASSERT_EQ(g_noted.size(), 1u);
    EXPECT_EQ(g_noted[0].name, "pxord400");
    EXPECT_EQ(g_noted[0].company, 1);
    EXPECT_EQ(g_noted[0].rows, 2);
    EXPECT_EQ(g_noted[0].offset, 0u);
    // Kept aside because the next commit overwrites g_values.
    int32_t first = g_values[0];
    EXPECT_GE(first, 1);
    EXPECT_EQ(g_values[1], 2);
    EXPECT_GE(g_values[2], before);
    ASSERT_EQ(order(3), 0);
    // Flushed so that the row has left the client's buffer; the abort then has to discard it at
    // the audit driver.
    ASSERT_EQ(flush_updates(cursor->entry->session), 0);
    ASSERT_EQ(kfx_exec_db(KFX_ABORT_TRANS, t), 0) << kfx_errno;
    ASSERT_EQ(order(4), 0);
    ASSERT_EQ(kfx_exec_db(KFX_COMMIT_TRANS, t), 0) << kfx_errno;
    ASSERT_EQ(g_noted.size(), 1u);
    EXPECT_EQ(g_noted[0].rows, 1);  // the aborted row is not in the trail
    EXPECT_GT(g_values[0], first);
}

}  // namespace
