// Row actions through the client's entry points against msqlite drivers: reads by key,
// delayed locks, the preconditions of writes, the update records they queue and send.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "dbc/dbc_layers.h"
#include "dbc/dbc_rds.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_dlock.h"
#include "dbc/kfx_references.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_row_capability.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table.h"
#include "dbc/kfx_updates.h"
#include "qpd/qpd.h"
#include "sample_session.h"

namespace {

using zamo_test::occurrences;

// The update records as they enter the buffered-update sets: action and flags.
struct Queued {
    uint32_t action, flags;
};
std::vector<Queued> g_queued;
// The put_seq that noteRecords replaced. Null means nothing was replaced, and TearDown relies on
// that to decide whether to put it back.
int (*g_put_seq)(RDS *, const unsigned char *) = nullptr;

// Reads four bytes with the highest first, so 00 00 01 02 gives 0x102 = 258 whatever the byte
// order of the host.
uint32_t be32(const unsigned char *p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// Stands in front of the real put_seq: it notes the record and then passes it on unchanged, so the
// set still fills and the request still goes out. g_put_seq must be set before this is installed.
int noting_put_seq(RDS *set, const unsigned char *row) {
    // A buffered row starts with three big-endian words of 4 bytes, and the column data follows
    // from byte 12. The words at 4 and 8 are the action and the flags; the one at 0 is not noted.
    g_queued.push_back({be32(row + 4), be32(row + 8)});
    return g_put_seq(set, row);
}

// The positioned-read layer's place: takes down the codes and answers the chosen row or error.
std::vector<int> g_read_codes;
std::vector<unsigned char> g_read_row;
int g_read_error = 0;

// Takes effect when a test assigns it to dbc_layers.ssts_read. The code is noted before the
// outcome is decided, so failing reads are counted too.
int standin_read(unsigned char *row, int action, kfx_internal_cursor *) {
    g_read_codes.push_back(action);
    if (g_read_error) {
        kfx_errno = g_read_error;
        return 1;
    }
    // Copies the full length of g_read_row, so that must not be longer than the caller's row. The
    // tests fill it from row_, which has the table's row size.
    if (!g_read_row.empty()) std::memcpy(row, g_read_row.data(), g_read_row.size());
    return 0;
}

// Fixture with one session, one open table and one bound row. Tests fill row_ through put, text or
// line, run an action through exec, and check the result in row_, in the cursor's flags, in
// g_queued or in the log. start has to come first, since it sets table_, handle_ and cursor_.
class RowActions : public zamo_test::SampleSession {
protected:
    void SetUp() override {
        SampleSession::SetUp();
        // The layer table is kept by value, so a test may overwrite its function pointers freely
        // and TearDown restores them together.
        saved_layers_ = dbc_layers;
        kfx_forget_always_flush();
        g_queued.clear();
        g_read_codes.clear();
        g_read_row.clear();
        g_read_error = 0;
    }
    // The base teardown still runs with the test's replacement layers and put_seq in place; the
    // originals come back after it.
    void TearDown() override {
        SampleSession::TearDown();
        dbc_layers = saved_layers_;
        if (g_put_seq) dbc_rds.put_seq = g_put_seq;
        // Back to null, or the next test's TearDown would restore put_seq without having replaced
        // it.
        g_put_seq = nullptr;
    }
    // Leaves the reference work of the writes out: the case is about the row action itself.
    void withoutReferenceWork() {
        // Both replacements return 0, which the write takes as success, so it goes on as if there
        // were no references to work on.
        dbc_layers.reference_before = [](kfx_internal_cursor *, const unsigned char *, const unsigned char *, int,
                                         uint32_t) { return 0; };
        dbc_layers.reference_after = [](kfx_internal_cursor *, const unsigned char *, unsigned char *, int, uint32_t) {
            return 0;
        };
    }
    // Call it at most once in a test: a second call would store noting_put_seq as its own target
    // and recurse without end. Records buffered before the call are not noted, so its place in a
    // test decides what g_queued holds.
    void noteRecords() {
        g_put_seq = dbc_rds.put_seq;
        dbc_rds.put_seq = noting_put_seq;
    }
    // Logs on, opens the table of company 1 in t1 with the row buffer as its bound area and
    // creates the table in the driver.
    void start(const char *table, const std::string &settings = "", const char *transaction = "t1") {
        // The order matters: the session needs the logon, and the create request goes through
        // cursor_, which openOn sets. A failing ASSERT in these helpers leaves just the helper,
        // not the test that called it.
        logOn(db("sample", settings));
        openOn(table, transaction);
        uint32_t argument = 0;
        ASSERT_EQ(kfx_do_exec_table(cursor_, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno << log();
    }
    void openOn(const char *table, const char *transaction) {
        t_ = kfx_start_session(transaction);
        _dd_table *record = ddtable(table);
        ASSERT_NE(record, nullptr);
        table_ = record;
        // Sized before kfx_open, because the cursor is bound to the address of this buffer. From
        // here on row_ may be overwritten in place but must not be resized, or the cursor would
        // keep a stale address.
        row_.assign(record->row_size, 0);
        ASSERT_EQ(kfx_open(&handle_, table, 1, reinterpret_cast<kfx_bind *>(row_.data()), 0, t_), 0) << kfx_errno;
        ASSERT_EQ(kfx_get_internal_cursor(&cursor_, handle_, 1), 0) << kfx_errno << log();
    }
    void put(const char *column, uint32_t v) { put(row_, column, v); }
    // Writes v big-endian over the column's whole size, starting from its last byte. A value of
    // 258 in a 4-byte column becomes 00 00 01 02; a wider column gets leading zeros, and a
    // narrower one keeps the low bytes.
    void put(std::vector<unsigned char> &row, const char *column, uint32_t v) {
        _dd_column *c = ddcolumn_by_ddtable(table_, column);
        ASSERT_NE(c, nullptr) << column;
        for (int i = c->size - 1; i >= 0; --i, v >>= 8) row[c->offset + i] = static_cast<unsigned char>(v);
    }
    // The reverse of put. The value is built in 32 bits, so of a column wider than 4 bytes the
    // last four remain. The column name must exist in the table, since the lookup result is used
    // directly.
    uint32_t get(const char *column) const {
        _dd_column *c = ddcolumn_by_ddtable(table_, column);
        uint32_t v = 0;
        for (int i = 0; i < c->size; ++i) v = v << 8 | row_[c->offset + i];
        return v;
    }
    // Pads with spaces to the column's size, so an empty value gives a blank column. The value
    // must fit the column, because its full length is copied.
    void text(const char *column, const std::string &value) {
        _dd_column *c = ddcolumn_by_ddtable(table_, column);
        ASSERT_NE(c, nullptr) << column;
        std::memset(row_.data() + c->offset, ' ', c->size);
        std::memcpy(row_.data() + c->offset, value.data(), value.size());
    }
    // A pylin500 line into the bound row.
    void line(uint32_t number, uint32_t quantity) {
        // Zeroing the whole row also wipes the delayed lock id that an earlier read left in it, so
        // the row is then known by its key alone.
        std::fill(row_.begin(), row_.end(), 0);
        put("linno", number);
        put("ordno", 7);
        put("qty", quantity);
    }
    // Company -1 stands for the default company of the cursor, which is 1 after openOn opened it.
    int exec(int code, uint32_t flags = 0, int company = -1) { return kfx_exec_row(handle_, code, flags, company); }
    // The flags are those of the cursor's current read set, which is where the row actions leave
    // their position and lock marks.
    uint16_t flags() const { return cursor_->share->set_read->cursor_flags; }
    void commit() { ASSERT_EQ(kfx_exec_db(KFX_COMMIT_TRANS, t_), 0) << kfx_errno << log(); }

    DbcLayers saved_layers_{};
    _dd_table *table_ = nullptr;
    kfx_cursor *handle_ = nullptr;
    kfx_internal_cursor *cursor_ = nullptr;
    // The cursor's bound area: reads deliver into it and writes take their row from it.
    std::vector<unsigned char> row_;
    int t_ = 0;
};

TEST_F(RowActions, TheCompanyMustBeKnown) {
    start("pylin500");
    line(1, 10);
    // 1000 is the first number above the range, as the 999 case below shows by getting past this
    // check.
    EXPECT_EQ(exec(KFX_DB_EQ, 0, 1000), -1);
    EXPECT_EQ(kfx_errno, 519);
    EXPECT_NE(log().find("Unknown compnr 1000 for db_eq on 'pylin500'."), std::string::npos) << log();
    EXPECT_EQ(exec(KFX_DB_EQ, 0, -7), -1);
    EXPECT_EQ(kfx_errno, 519);
    // With no default left, -1 has nothing to stand for and is unknown as well.
    handle_->default_company = -1;
    EXPECT_EQ(exec(KFX_DB_EQ, 0, -1), -1);
    EXPECT_EQ(kfx_errno, 519);
    // The read still fails, but for another reason. As kfx_errno was 519 before the call, a
    // different value shows that this call got further and set its own error.
    EXPECT_EQ(exec(KFX_DB_EQ, 0, 999), -1);
    EXPECT_NE(kfx_errno, 519) << "999 passes the company check";
    // Company 1 is valid here, so the error comes from the missing row area and not from the
    // company check.
    kfx_cursor *bare = nullptr;
    ASSERT_EQ(kfx_open(&bare, "pylin500", 1, nullptr, 0, t_), 0);
    EXPECT_EQ(kfx_exec_row(bare, KFX_DB_EQ, 0, -1), -1) << "no row area";
    EXPECT_EQ(kfx_errno, 503);
}

// Actions on the current row or its position are refused before any request.
TEST_F(RowActions, NoCurrentRowSendsNothing) {
    setenv("KFX_DEBUG", "2", 1);
    start("pylin500");
    // Capturing starts after start, whose logon and create table requests would otherwise be found
    // in the trace.
    testing::internal::CaptureStderr();
    EXPECT_EQ(exec(KFX_DB_NEXT), -1);
    EXPECT_EQ(kfx_errno, 112);
    EXPECT_EQ(exec(KFX_DB_CURR), -1);
    EXPECT_EQ(kfx_errno, 112);
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(trace, "-> "), 0) << trace;
}

// A multi-language title (one text and its status byte per data language) written by insert and
// by update reads back whole, every language's bytes in place, the column behind it untouched.
TEST_F(RowActions, MultiLanguageTextsReadBackWhole) {
    start("pxprd020");
    _dd_column *title = ddcolumn_by_ddtable(table_, "title");
    ASSERT_NE(title, nullptr);
    // With a single language the test would not show that the texts stay apart.
    ASSERT_GT(title->dept, 1);
    // The column's size covers all languages together, so this is the width of one text including
    // its status byte.
    const int element = title->size / title->dept;
    auto titles = [&](const std::string &base) {
        for (int j = 0; j < title->dept; ++j) {
            unsigned char *at = row_.data() + title->offset + j * element;
            std::memset(at, ' ', size_t(element));
            std::string text = base + std::to_string(j);
            // Cut to one byte less than the element, so a long text cannot reach the status byte.
            // Language 0 of "chair" gets "chair0" with status 1, language 1 gets "chair1" with
            // status 2.
            std::memcpy(at, text.data(), std::min<size_t>(text.size(), size_t(element - 1)));
            at[element - 1] = static_cast<unsigned char>(j + 1);  // the status byte
        }
    };
    std::fill(row_.begin(), row_.end(), 0);
    put("prdno", 7);
    put("qty", 772);
    titles("chair");
    std::vector<unsigned char> written = row_;
    ASSERT_EQ(exec(KFX_DB_INSERT), 0) << kfx_errno << log();
    commit();
    auto title_bytes = [&](const std::vector<unsigned char> &row) {
        return std::vector<unsigned char>(row.begin() + title->offset, row.begin() + title->offset + title->size);
    };
    // Cleared down to the key, so the title and qty compared below can have come only from the
    // read.
    std::fill(row_.begin(), row_.end(), 0);
    put("prdno", 7);
    ASSERT_EQ(exec(KFX_DB_EQ), 0) << kfx_errno;
    EXPECT_EQ(title_bytes(row_), title_bytes(written));
    EXPECT_EQ(get("qty"), 772u);
    // KFX_DB_UPDATE needs a physical lock on the row, which the plain read above does not give.
    ASSERT_EQ(exec(KFX_DB_EQ_LOCKED), 0) << kfx_errno;
    titles("table");
    put("qty", 5);
    // Taken after the locked read and the changes, so it is the image the update sends.
    written = row_;
    ASSERT_EQ(exec(KFX_DB_UPDATE), 0) << kfx_errno << log();
    commit();
    std::fill(row_.begin(), row_.end(), 0);
    put("prdno", 7);
    ASSERT_EQ(exec(KFX_DB_EQ), 0) << kfx_errno;
    EXPECT_EQ(title_bytes(row_), title_bytes(written));
    EXPECT_EQ(get("qty"), 5u);
}

TEST_F(RowActions, InsertReadByKeyUpdateAndDelete) {
    setenv("KFX_DEBUG", "2", 1);
    start("pylin500");
    noteRecords();
    line(1, 10);
    testing::internal::CaptureStderr();
    ASSERT_EQ(exec(KFX_DB_INSERT), 0) << kfx_errno << log();
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(trace, "-> EXE_UPDATE: session "), 1) << "an insert is sent at once\n" << trace;
    commit();
    // Quantity 0 in the buffer, so the 10 checked below must come from the driver.
    line(1, 0);
    ASSERT_EQ(exec(KFX_DB_EQ), 0) << kfx_errno;
    EXPECT_EQ(get("qty"), 10u);
    EXPECT_EQ(flags() & (KFX_CURSOR_HAS_ROW | KFX_CURSOR_POSITIONED), KFX_CURSOR_HAS_ROW | KFX_CURSOR_POSITIONED);
    // A plain read leaves lock id 0 in the row; the delayed read after it puts id 1 both in the
    // row and in the read set.
    EXPECT_EQ(get_dlock_from_row(table_, row_.data()), 0u);
    ASSERT_EQ(exec(KFX_DB_EQ_DELAYED), 0) << kfx_errno;
    EXPECT_EQ(get_dlock_from_row(table_, row_.data()), 1u);
    EXPECT_EQ(cursor_->share->set_read->dlock_id, 1u);
    EXPECT_EQ(exec(KFX_DB_DELETE), -1) << "a delayed lock is no physical one";
    EXPECT_EQ(kfx_errno, 206);
    // The locked read turns the existing delayed lock into a physical one, after which the update
    // is accepted.
    ASSERT_EQ(exec(KFX_DB_EQ_LOCKED), 0) << kfx_errno;
    EXPECT_EQ(get_dlock_from_row(table_, row_.data()), 1u) << "the same key keeps its id";
    put("qty", 11);
    g_queued.clear();
    ASSERT_EQ(exec(KFX_DB_UPDATE), 0) << kfx_errno << log();
    // An update travels as two records, here action 3 followed by action 7; the flags that matter
    // are read from the second.
    ASSERT_EQ(g_queued.size(), 2u);
    EXPECT_EQ(g_queued[0].action, 3u);
    EXPECT_EQ(g_queued[1].action, 7u) << "no cascading children: the driver does the update";
    EXPECT_EQ(g_queued[1].flags & KFX_A_AT_ONCE, KFX_A_AT_ONCE);
    g_queued.clear();
    // The buffer still equals the copy kept with the lock, which the first update brought up to
    // date, so there is no difference to send.
    ASSERT_EQ(exec(KFX_DB_UPDATE), 0) << kfx_errno;
    EXPECT_TRUE(g_queued.empty()) << "an unchanged update sends nothing";
    ASSERT_EQ(exec(KFX_DB_CHECK_ROW_CHANGED), 0) << kfx_errno << log();
    ASSERT_EQ(g_queued.size(), 2u) << "a check sends without comparing";
    EXPECT_EQ(g_queued[1].action, 4u);
    EXPECT_EQ(g_queued[1].flags, KFX_A_CHECK_ONLY | KFX_A_AT_ONCE | KFX_A_DLOCK_REFRESHED)
        << "the copy was refreshed by the update";
    g_queued.clear();
    ASSERT_EQ(exec(KFX_DB_DELETE), 0) << kfx_errno << log();
    ASSERT_EQ(g_queued.size(), 1u);
    EXPECT_EQ(g_queued[0].action, 6u) << "no cascading children: the driver does the delete";
    EXPECT_EQ(flags() & KFX_CURSOR_HAS_ROW, 0);
    commit();
    line(1, 0);
    EXPECT_EQ(exec(KFX_DB_EQ), -1);
    EXPECT_EQ(kfx_errno, 111);
    // The buffer as the failed read left it; ignoring not-found has to leave it untouched as well.
    std::vector<unsigned char> stood = row_;
    EXPECT_EQ(exec(KFX_DB_EQ, KFX_A_IGNORE_NOT_FOUND), 0) << "0x4: not found is success";
    EXPECT_EQ(row_, stood);
}

// A refused buffered record reports its own error; the transaction keeps 520 as its detail.
TEST_F(RowActions, ADuplicateInsertReportsItsOwnError) {
    start("pylin500");
    line(2, 20);
    ASSERT_EQ(exec(KFX_DB_INSERT), 0) << kfx_errno;
    commit();
    EXPECT_EQ(exec(KFX_DB_INSERT), -1);
    EXPECT_EQ(kfx_errno, 100);
    EXPECT_EQ(handle_->transaction->detail_error, 520);
    EXPECT_EQ(exec(KFX_DB_INSERT, KFX_A_IGNORE_DUPLICATE), 0) << "0x10: a duplicate is success";
    EXPECT_EQ(kfx_errno, 0);
}

// After a commit the next lock takes the id after the ended transaction's last one.
TEST_F(RowActions, DelayedLockIdsGrowAcrossTransactions) {
    start("pylin500");
    for (uint32_t n = 1; n <= 3; ++n) {
        line(n, n);
        ASSERT_EQ(exec(KFX_DB_INSERT), 0) << kfx_errno;
    }
    commit();
    // Two of the three rows are locked, giving ids 1 and 2; the third row is kept for the next
    // transaction.
    for (uint32_t n = 1; n <= 2; ++n) {
        line(n, 0);
        ASSERT_EQ(exec(KFX_DB_EQ_DELAYED), 0) << kfx_errno;
        EXPECT_EQ(get_dlock_from_row(table_, row_.data()), n);
    }
    commit();
    // The commit ended the locks, so an id that was valid a moment ago now gives null and 206.
    EXPECT_EQ(get_dlock_row(cursor_->entry, 2), nullptr);
    EXPECT_EQ(kfx_errno, 206);
    line(3, 0);
    ASSERT_EQ(exec(KFX_DB_EQ_DELAYED), 0) << kfx_errno;
    // The id is 3 because the last one given out was 2; that the line number is 3 too plays no
    // part.
    EXPECT_EQ(get_dlock_from_row(table_, row_.data()), 3u);
    // An id with the top bit set is turned down with 517, not with the 206 of an id that has
    // ended.
    put_dlock_in_row(table_, row_.data(), 0x80000005u);
    unsigned char *copy = nullptr;
    EXPECT_EQ(kfx_retrieve_dlock_row(handle_, row_.data(), &copy), -1);
    EXPECT_EQ(kfx_errno, 517);
    put_dlock_in_row(table_, row_.data(), 3);
    ASSERT_EQ(kfx_retrieve_dlock_row(handle_, row_.data(), &copy), 0);
    EXPECT_EQ(std::memcmp(copy, row_.data(), table_->real_len), 0);
    EXPECT_EQ(kfx_check_row_dlocked(handle_, row_.data(), -1), 3);
    line(1, 0);
    EXPECT_EQ(kfx_check_row_dlocked(handle_, row_.data(), -1), 0) << "ids of the ended transaction";
    handle_->default_company = -1;
    EXPECT_EQ(kfx_check_row_dlocked(handle_, row_.data(), -1), -1);
    EXPECT_EQ(kfx_errno, 519);
    EXPECT_NE(log().find("Unknown compnr for 'pylin500'."), std::string::npos);
    // The default company is put back before the fixture tears the session down.
    handle_->default_company = 1;
}

// A delete or update on a locked table takes its current row as a delayed lock first; plain
// reads on it become their delayed variants.
TEST_F(RowActions, ALockedTableReadsDelayed) {
    start("pylin500");
    dbc_layers.ssts_read = standin_read;
    line(4, 40);
    ASSERT_EQ(exec(KFX_DB_INSERT), 0) << kfx_errno;
    commit();
    uint32_t argument = 0;
    ASSERT_EQ(kfx_exec_table(handle_, KFX_LOCK_TABLE, &argument, 1), 0) << kfx_errno << log();
    ASSERT_EQ(exec(KFX_DB_FIRST), 0) << kfx_errno;
    ASSERT_EQ(g_read_codes.size(), 1u);
    EXPECT_EQ(g_read_codes[0], KFX_DB_FIRST_DELAYED);
    EXPECT_EQ(flags() & KFX_CURSOR_DLOCKED, 0) << "a successful db_first clears the lock mark";
    line(4, 40);
    int id = put_dlock_row(cursor_, row_.data(), DLOCK_DELAYED);
    ASSERT_GT(id, 0);
    cursor_->share->set_read->dlock_id = static_cast<uint32_t>(id);
    g_read_codes.clear();
    g_read_row = row_;
    ASSERT_EQ(exec(KFX_DB_DELETE), 0) << kfx_errno << log();
    ASSERT_EQ(g_read_codes.size(), 1u);
    EXPECT_EQ(g_read_codes[0], KFX_DB_CURR_DELAYED);
}

TEST_F(RowActions, CursorFlagsAfterFailedReads) {
    start("pylin500");
    dbc_layers.ssts_read = standin_read;
    constexpr uint16_t position = KFX_CURSOR_HAS_ROW | KFX_CURSOR_POSITIONED;
    struct Case {
        int code, error;
        // Each case gives the code, the error, the flags before and the flags after. Error 107
        // leaves the position alone, and 208 leaves the cursor on the refused row, setting both
        // bits even from 0. Errors 110 and 111 clear both.
        uint16_t before, after;
    } cases[] = {
        {KFX_DB_NEXT, 107, position, position}, {KFX_DB_NEXT, 208, KFX_CURSOR_POSITIONED, position},
        {KFX_DB_NEXT, 110, position, 0},        {KFX_DB_FIRST, 208, 0, position},
        {KFX_DB_FIRST, 111, position, 0},
    };
    for (const Case &c : cases) {
        // The flags are forced before each read, so a case does not depend on the outcome of the
        // one before it.
        cursor_->share->set_read->cursor_flags = c.before;
        g_read_error = c.error;
        EXPECT_EQ(exec(c.code), -1);
        EXPECT_EQ(kfx_errno, c.error);
        EXPECT_EQ(flags(), c.after) << c.code << " " << c.error;
    }
    g_read_error = 0;
    // The lock mark alone is set, so the equality below also shows that the insert adds no row or
    // position bit.
    cursor_->share->set_read->cursor_flags = KFX_CURSOR_DLOCKED;
    line(9, 1);
    ASSERT_EQ(exec(KFX_DB_INSERT), 0) << kfx_errno;
    EXPECT_EQ(flags(), KFX_CURSOR_DLOCKED) << "an insert leaves the lock mark";
}

// A reads delayed, B (another driver process) changes the row and commits: A's update is
// refused unless it ignores the change.
TEST_F(RowActions, AnotherSessionsChangeRefusesTheUpdate) {
    start("pylin500", ",sessions=1");
    line(5, 50);
    ASSERT_EQ(exec(KFX_DB_INSERT), 0) << kfx_errno;
    commit();
    line(5, 0);
    ASSERT_EQ(exec(KFX_DB_EQ_DELAYED), 0) << kfx_errno;
    int other = kfx_start_session("t2");
    std::vector<unsigned char> b(row_.begin(), row_.end());
    // The copied row carries the lock id of t1, which means nothing in t2, so it is cleared before
    // t2 uses the buffer.
    put_dlock_in_row(table_, b.data(), 0);
    kfx_cursor *hb = nullptr;
    ASSERT_EQ(kfx_open(&hb, "pylin500", 1, reinterpret_cast<kfx_bind *>(b.data()), 0, other), 0);
    ASSERT_EQ(kfx_exec_row(hb, KFX_DB_EQ_LOCKED, 0, -1), 0) << kfx_errno << log();
    // The case depends on two separate drivers; with a shared one, B's change would not come from
    // another session.
    ASSERT_NE(hb->internals->entry->session->server, cursor_->entry->session->server);
    put(b, "qty", 51);
    ASSERT_EQ(kfx_exec_row(hb, KFX_DB_UPDATE, 0, -1), 0) << kfx_errno << log();
    ASSERT_EQ(kfx_exec_db(KFX_COMMIT_TRANS, other), 0) << kfx_errno << log();
    put("qty", 52);
    EXPECT_EQ(exec(KFX_DB_CHECK_ROW_CHANGED), -1);
    EXPECT_EQ(kfx_errno, 201) << log();
    EXPECT_EQ(exec(KFX_DB_UPDATE_DELAYED), -1);
    EXPECT_EQ(kfx_errno, 201) << log();
    // The same update with the same buffer goes through once the change is ignored; it writes 52
    // over B's 51.
    EXPECT_EQ(exec(KFX_DB_UPDATE_DELAYED, KFX_A_IGNORE_CHANGED), 0) << kfx_errno << log();
    // The buffer now differs from the stored row on purpose. The check still succeeds, because it
    // compares the copy kept with the lock and not the buffer.
    put("qty", 99);
    EXPECT_EQ(exec(KFX_DB_CHECK_ROW_CHANGED), 0) << "the copy is the row written: " << kfx_errno << log();
    commit();
    line(5, 0);
    ASSERT_EQ(exec(KFX_DB_EQ), 0) << kfx_errno;
    // 52 is the ignoring update; the 99 was in the buffer during the check and was never written.
    EXPECT_EQ(get("qty"), 52u) << "a check changes nothing";
}

// Writes into an audited table with a counted reference: an insert ignoring duplicates goes
// out at once without the ignore bit; rcd_utc is stamped unless 0x800000.
TEST_F(RowActions, CountedReferencesSendIgnoringInsertsAtOnce) {
    start("pxord400");
    ASSERT_NE(cursor_->share->audit, nullptr);
    noteRecords();
    put("ordno", 3);
    put("cusno", 0);
    ASSERT_EQ(exec(KFX_DB_INSERT_51, KFX_A_IGNORE_DUPLICATE), 0) << kfx_errno << log();
    ASSERT_FALSE(g_queued.empty());
    EXPECT_EQ(g_queued[0].action, 1u);
    // Neither bit may reach the driver, although the caller passed the ignore bit.
    EXPECT_EQ(g_queued[0].flags & (KFX_A_IGNORE_DUPLICATE | KFX_A_DRIVER_COUNTS), 0u);
    EXPECT_EQ(dbc_rds_rows(cursor_->share->dub->update_actions), 0) << "sent at once";
    g_queued.clear();
    put("ordno", 4);
    ASSERT_EQ(exec(KFX_DB_INSERT_51), 0) << kfx_errno;
    // Without the ignore bit there is no reason to hurry, and the record stays in the set until a
    // later flush.
    EXPECT_GT(dbc_rds_rows(cursor_->share->dub->update_actions), 0) << "a code 62 insert waits";
}

TEST_F(RowActions, RcdUtcIsStampedUnlessAsked) {
    start("pxcus010");
    // The stamp is the start time of the transaction, not the moment of the insert, so it can be
    // compared exactly.
    int32_t start_time = kfx_get_trans_start_time(t_);
    put("cusno", 1);
    ASSERT_EQ(exec(KFX_DB_INSERT_51), 0) << kfx_errno << log();
    EXPECT_EQ(static_cast<int32_t>(get("rcd_utc")), start_time);
    // Wipes the stamp of the first insert from the buffer; otherwise the 0 checked below would
    // prove nothing.
    std::fill(row_.begin(), row_.end(), 0);
    put("cusno", 2);
    ASSERT_EQ(exec(KFX_DB_INSERT_51, KFX_A_NO_RCD_UTC), 0) << kfx_errno;
    EXPECT_EQ(get("rcd_utc"), 0u);
}

TEST_F(RowActions, PromotionAndRepairAreSentAtOnce) {
    start("pylin500");
    noteRecords();
    line(6, 60);
    ASSERT_EQ(exec(KFX_DB_INSERT), 0) << kfx_errno;
    commit();
    // Drops the record of the insert, so the counts below belong to the promotion alone.
    g_queued.clear();
    line(6, 0);
    ASSERT_EQ(exec(KFX_DB_EQ_DELAYED), 0) << kfx_errno;
    // Goes to the inner entry point with the cursor and row given directly. The promotion makes
    // one record whose flags are exactly KFX_A_PROMOTE, and the set is empty afterwards.
    ASSERT_EQ(kfx_exec_row_1(cursor_, row_.data(), KFX_DB_PROMOTE, 0), 0) << kfx_errno << log();
    ASSERT_EQ(g_queued.size(), 1u);
    EXPECT_EQ(g_queued[0].action, 2u);
    EXPECT_EQ(g_queued[0].flags, KFX_A_PROMOTE);
    EXPECT_EQ(dbc_rds_rows(cursor_->share->dub->update_actions), 0);
    g_queued.clear();
    ASSERT_EQ(exec(KFX_DB_REPAIR_MLF, KFX_A_AT_ONCE), 0) << kfx_errno << log();
    ASSERT_EQ(g_queued.size(), 1u);
    EXPECT_EQ(g_queued[0].action, 11u);
    EXPECT_EQ(dbc_rds_rows(cursor_->share->dub->update_actions), 0);
}

// A BLOB append needs the row locked: the delayed lock is promoted first, once. The appended
// value belongs to the transaction.
TEST_F(RowActions, ABlobAppendPromotesTheDelayedLockFirst) {
    start("pxcus010");
    put("cusno", 1);
    ASSERT_EQ(exec(KFX_DB_INSERT), 0) << kfx_errno << log();
    commit();
    std::fill(row_.begin(), row_.end(), 0);
    put("cusno", 1);
    ASSERT_EQ(exec(KFX_DB_EQ_DELAYED), 0) << kfx_errno;
    const _dd_column *photo = ddcolumn_by_ddtable(table_, "photo");
    // The first 19 characters of the locator are the table (8), the company (3) and the column
    // name padded to 8. The next 8 hold the lock id.
    std::string id(reinterpret_cast<char *>(row_.data()) + photo->offset + 19, 8);
    EXPECT_EQ(id, "00000001") << "the lock id in the row's BLOB locator";
    std::string locator = "pxcus010001photo   " + id + std::string(22, 'u');
    noteRecords();
    unsigned char data[] = {'a', 'b', 'c'};
    // Returns the data size the request holds afterwards, or -1 on failure. The locator is
    // captured by reference, so the new lock id put into it further down is used by later calls.
    auto blob = [&](int action, uint32_t offset, uint32_t size) {
        kfx_blob_request request{locator.c_str(), data, size, offset};
        int r = kfx_exec_blob(t_, action, &request);
        return r == 0 ? static_cast<int>(request.data_size) : -1;
    };
    ASSERT_EQ(blob(111, 0, 3), 3) << kfx_errno << log();
    ASSERT_EQ(g_queued.size(), 1u);
    EXPECT_EQ(g_queued[0].action, 2u);
    EXPECT_EQ(g_queued[0].flags, KFX_A_PROMOTE);
    ASSERT_EQ(blob(111, 3, 3), 3) << kfx_errno << log();
    EXPECT_EQ(g_queued.size(), 1u) << "the row is locked already";
    // Both appends count: 3 bytes at offset 0 and 3 at offset 3 make 6, though nothing is
    // committed yet.
    EXPECT_EQ(blob(113, 0, 0), 6) << "the transaction sees its append";
    ASSERT_EQ(kfx_exec_db(KFX_ABORT_TRANS, t_), 0);
    EXPECT_EQ(blob(113, 0, 0), 0) << "an abort drops the append";
    // The locator still carries the id of the aborted transaction, which no longer names a lock.
    EXPECT_EQ(blob(111, 0, 3), -1) << "the lock went with the transaction";
    EXPECT_EQ(kfx_errno, 206);
    ASSERT_EQ(exec(KFX_DB_EQ_DELAYED), 0) << kfx_errno;
    // The new read gave the row a new lock id, so those 8 characters are replaced; the rest of the
    // locator stays as it is.
    locator.replace(19, 8, std::string(reinterpret_cast<char *>(row_.data()) + photo->offset + 19, 8));
    ASSERT_EQ(blob(111, 0, 3), 3) << kfx_errno << log();
    commit();
    int other = kfx_start_session("t2");
    kfx_blob_request request{locator.c_str(), data, 0, 0};
    ASSERT_EQ(kfx_exec_blob(other, 113, &request), 0) << kfx_errno;
    // Read from another session, so the value is the committed one. It is 3 and not 9, as the 6
    // bytes of the aborted appends are gone.
    EXPECT_EQ(request.data_size, 3u) << "a commit applies it";
}

// An update ignoring missing rows keeps the bit while its counted reference column stays; a
// change of that column strips it and sends the update at once.
TEST_F(RowActions, ACountedReferenceChangeStripsTheIgnoreBit) {
    start("pxord400");
    withoutReferenceWork();
    // Takes the place of writing the notifications: it frees those of the transaction and returns
    // 1.
    dbc_layers.write_transaction_notification = [](kfx_transaction *t) {
        kfx_free_notifications(t);
        return 1;
    };
    put("ordno", 1);
    put("cusno", 5);
    ASSERT_EQ(exec(KFX_DB_INSERT), 0) << kfx_errno << log();
    commit();
    ASSERT_EQ(exec(KFX_DB_EQ_DELAYED), 0) << kfx_errno;
    noteRecords();
    // qty is not the counted reference column, so the ignore bit may stay and the two records can
    // wait in the set.
    put("qty", 3);
    ASSERT_EQ(exec(KFX_DB_UPDATE_51, KFX_A_IGNORE_NOT_FOUND), 0) << kfx_errno << log();
    ASSERT_EQ(g_queued.size(), 2u);
    EXPECT_EQ(g_queued[1].flags & KFX_A_IGNORE_NOT_FOUND, KFX_A_IGNORE_NOT_FOUND);
    EXPECT_EQ(dbc_rds_rows(cursor_->share->dub->update_actions), 2) << "queued";
    g_queued.clear();
    put("cusno", 6);
    ASSERT_EQ(exec(KFX_DB_UPDATE_51, KFX_A_IGNORE_NOT_FOUND), 0) << kfx_errno << log();
    ASSERT_EQ(g_queued.size(), 2u);
    EXPECT_EQ(g_queued[0].flags & KFX_A_IGNORE_NOT_FOUND, 0u);
    EXPECT_EQ(g_queued[1].flags & KFX_A_IGNORE_NOT_FOUND, 0u);
    // The set held two records from the first update; zero means they went out along with the new
    // ones.
    EXPECT_EQ(dbc_rds_rows(cursor_->share->dub->update_actions), 0) << "sent at once";
}

// Counter changes wait in the counter set unless the flags ask for a flush.
TEST_F(RowActions, ACounterChangeWaitsUnlessSentAtOnce) {
    setenv("KFX_DEBUG", "2", 1);
    start("pxcus010");
    put("cusno", 9);
    // Tracing is captured around the action alone, so a request in the trace must come from the
    // counter change.
    testing::internal::CaptureStderr();
    ASSERT_EQ(exec(KFX_DB_REFCNT_51, 0x800 | 0x100), 0) << kfx_errno << log();
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(trace, "-> EXE_UPDATE"), 0) << trace;
    EXPECT_EQ(dbc_rds_rows(cursor_->share->dub->refcount_actions), 1);
    testing::internal::CaptureStderr();
    // The same change with the flush flag makes exactly one request. Customer 9 was never
    // inserted, so the driver refuses it, yet the counter set is empty afterwards, including the
    // change that waited from before.
    EXPECT_EQ(exec(KFX_DB_REFCNT_51, 0x800 | 0x100 | KFX_A_AT_ONCE), -1) << "the parent row is missing";
    trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(trace, "-> EXE_UPDATE: session "), 1) << trace;
    EXPECT_EQ(dbc_rds_rows(cursor_->share->dub->refcount_actions), 0);
}

TEST_F(RowActions, TheReferenceStateOfACursor) {
    start("pxcus010");
    ASSERT_EQ(init_ref_to(cursor_), 0) << kfx_errno << log();
    ASSERT_EQ(cursor_->share->child_count, 1);
    EXPECT_EQ(std::string(cursor_->share->further[0].node->from), "pxord400.cusno");
    EXPECT_EQ(cursor_->share->further[0].company, 1);
    EXPECT_EQ(init_ref_from(cursor_), 0);
    // Error 107 is turned into 601 and the text is kept as given, while 606 below stays 606 and
    // gets its own wording in front of the text. Both calls return -1, so a caller can pass the
    // result on.
    EXPECT_EQ(set_ref_error(cursor_, 107, "%s", "locked parent"), -1);
    EXPECT_EQ(kfx_errno, 601);
    EXPECT_STREQ(kfx_get_ref_error(cursor_), "locked parent");
    EXPECT_EQ(set_ref_error(cursor_, 606, "%s->%s [%s]", "pxord400.cusno", "pxcus010.cusno", "5 "), -1);
    EXPECT_EQ(kfx_errno, 606);
    EXPECT_STREQ(kfx_get_ref_error(cursor_), "Reference does not exist: pxord400.cusno->pxcus010.cusno [5 ]");
    EXPECT_NE(std::string(get_kfx_msg()).find("Reference does not exist: "), std::string::npos);
    kfx_cursor *orders = nullptr;
    std::vector<unsigned char> order(ddtable("pxord400")->row_size, 0);
    ASSERT_EQ(kfx_open(&orders, "pxord400", 1, reinterpret_cast<kfx_bind *>(order.data()), 0, t_), 0);
    kfx_internal_cursor *counted = nullptr;
    ASSERT_EQ(kfx_get_internal_cursor(&counted, orders, 1), 0);
    EXPECT_EQ(restricted_references_exists(counted, 0), 1);
    EXPECT_EQ(kfx_disable_references(1), 1);
    kfx_internal_cursor *off = nullptr;
    // Company 2 has no internal cursor yet, so this one is made while references are off. The one
    // for company 1 was made before the switch.
    ASSERT_EQ(kfx_get_internal_cursor(&off, orders, 2), 0) << kfx_errno << log();
    EXPECT_EQ(off->share->current_ref, KFX_REFS_OFF) << "new cursors have references off";
    EXPECT_EQ(restricted_references_exists(off, 0), 0);
    EXPECT_EQ(server_updates_refcnt(off), 1) << "the drivers do the reference work";
    // Switches references back on before the test ends.
    kfx_disable_references(0);
}

// The customers' delete cascades into the audited orders: the client runs it, and the answer
// is kept in the table entry.
TEST_F(RowActions, ACascadeOverAnAuditedChildStaysWithTheClient) {
    start("pxcus010");
    EXPECT_EQ(cascade_childs_in_server(cursor_, 1), 0) << kfx_errno << log();
    // The 2 kept in the entry records that the client has to run the cascade, matching the 0
    // returned above.
    EXPECT_EQ(cursor_->entry->complex_delete, 2);
    EXPECT_EQ(cascade_childs_in_server(cursor_, 2), 1) << "the update is restricted by counter, no cascade";
    // A list with one place and a count of 1 is already full, so adding another table must fail
    // with 215.
    kfx_table_entry *passed[1] = {};
    int count = 1;
    EXPECT_EQ(check_complex_operation(cursor_, nullptr, 1, passed, &count, 1), -1);
    EXPECT_EQ(kfx_errno, 215);
    EXPECT_NE(log().find("Used table list exceeded"), std::string::npos);
}

// The key hash and the entry blocks grow; every entry stays where it is and is found.
TEST_F(RowActions, TheKeyHashAndTheBlocksGrow) {
    start("pylin500");
    std::vector<dlock_row *> entries;
    for (uint32_t n = 1; n <= 81; ++n) {
        line(n, n);
        int id = put_dlock_row(cursor_, row_.data(), DLOCK_DELAYED);
        // Ids run without a gap from 1, which the checks below use to go from an id to its place
        // in entries.
        ASSERT_EQ(id, static_cast<int>(n));
        Dlock_hdr *h = cursor_->entry->dlock;
        // The table of 13 places takes 13 entries; the 14th makes it grow to the next size, 23.
        if (n == 13) {
            EXPECT_EQ(hash_size_primes[h->hash->size_index], 13);
        }
        if (n == 14) {
            EXPECT_EQ(hash_size_primes[h->hash->size_index], 23);
        }
        // Eighty entries still fit in 8 block slots, and the 81st doubles them to 16.
        if (n == 80) {
            EXPECT_EQ(h->block_slots, 8);
        }
        if (n == 81) {
            EXPECT_EQ(h->block_slots, 16);
        }
        // The addresses are kept to show later that growing moves no entry, as callers may hold
        // such pointers.
        entries.push_back(get_dlock_row(cursor_->entry, id));
    }
    for (uint32_t n = 1; n <= 81; ++n) {
        line(n, n);
        // Looked up twice, by id and by key. line leaves no lock id in the row, so the second
        // lookup has to go through the hash.
        EXPECT_EQ(get_dlock_row(cursor_->entry, static_cast<int>(n)), entries[n - 1]);
        EXPECT_EQ(isRowDelayedLocked(cursor_, row_.data()), static_cast<int>(n));
    }
    // A key change re-files the entry.
    line(2, 2);
    std::vector<unsigned char> old = row_;
    put("linno", 500);
    // entries[1] is the lock with id 2. Its key goes from 2 to 500: the old key then finds
    // nothing, and the new one finds the same id.
    ASSERT_EQ(dlock_update_row(cursor_, entries[1], row_.data()), 0);
    EXPECT_EQ(isRowDelayedLocked(cursor_, old.data()), 0);
    EXPECT_EQ(isRowDelayedLocked(cursor_, row_.data()), 2);
    EXPECT_EQ(entries[1]->flags, DLOCK_REFRESHED | DLOCK_PHYSICAL);
}

TEST_F(RowActions, ACommitResistantLockOutlivesTheCommit) {
    start("pylin500");
    // Six ordinary locks come first, so the one that survives does not have id 1, and the commit
    // has locks to drop around it.
    for (uint32_t n = 1; n <= 6; ++n) {
        line(n, n);
        ASSERT_EQ(put_dlock_row(cursor_, row_.data(), DLOCK_DELAYED), static_cast<int>(n));
    }
    line(7, 70);
    ASSERT_EQ(put_commit_resistant_dlock_row(cursor_, row_.data(), DLOCK_DELAYED), 7);
    std::vector<unsigned char> locked = row_;
    commit();
    // The surviving lock keeps both its id and its row copy, so an id held from before the commit
    // still works. The next new lock gets 8.
    dlock_row *again = get_dlock_row(cursor_->entry, 7);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::memcmp(dlock_copy(again), locked.data(), table_->real_len), 0);
    EXPECT_EQ(get_dlock_row(cursor_->entry, 6), nullptr);
    line(8, 80);
    EXPECT_EQ(put_dlock_row(cursor_, row_.data(), DLOCK_DELAYED), 8);
    ASSERT_EQ(kfx_exec_db(KFX_ABORT_TRANS, t_), 0);
    EXPECT_EQ(get_dlock_row(cursor_->entry, 7), nullptr) << "an abort ends it";
}

}  // namespace

namespace {

// The clerk writes customers of company 1 in Amsterdam only; the fixture adds the delete right
// under the same condition.
class ClerkRowActions : public RowActions {
protected:
    // Adds to the user and role files before the test logs on in start. The account running the
    // test is tied to the clerk user, so the logon gets that user's rights.
    void SetUp() override {
        RowActions::SetUp();
        struct passwd *self = getpwuid(getuid());
        std::ofstream(root_ + "/lib/user/u/uclerk", std::ios::app) << "unixuser: " << self->pw_name << "\n";
        std::ofstream(root_ + "/lib/roles/db/c/clerk", std::ios::app) << "pxcus010:001:D:city = \"Amsterdam\"\n";
        setenv("QVE_USER", "clerk", 1);
    }
    // Fills the buffer from zeros, so no lock id is left from the row before. An empty city is
    // used ahead of a read, which then supplies the stored one.
    void customer(uint32_t number, const char *city) {
        std::fill(row_.begin(), row_.end(), 0);
        put("cusno", number);
        text("name", "N");
        text("city", city);
    }
    // A row stored without the client's permission test.
    void stored(uint32_t number, const char *city) {
        customer(number, city);
        // Action 1 is an insert. It goes straight to the sending step with the bound row, so rows
        // outside the clerk's condition can be put in place. The buffer is overwritten on the way.
        kfx_update_record record{1, 0, row_.data()};
        ASSERT_EQ(kfx_do_exec_row(cursor_, &record, KFX_A_AT_ONCE, 1), 0) << kfx_errno << log();
    }
};

// The condition is tested on the row the write sends: the new row of an insert, the old and
// the new image of an update, the stored copy of a delete.
TEST_F(ClerkRowActions, TheRowConditionIsTestedOnTheRowThatIsSent) {
    start("pxcus010");
    withoutReferenceWork();
    customer(1, "Utrecht");
    EXPECT_EQ(exec(KFX_DB_INSERT), -1);
    EXPECT_EQ(kfx_errno, 208);
    customer(2, "Amsterdam");
    ASSERT_EQ(exec(KFX_DB_INSERT), 0) << kfx_errno << log();
    stored(3, "Utrecht");
    stored(4, "Amsterdam");
    commit();
    customer(2, "");
    ASSERT_EQ(exec(KFX_DB_EQ_DELAYED), 0) << kfx_errno;
    text("city", "Utrecht");
    EXPECT_EQ(exec(KFX_DB_UPDATE_DELAYED), -1) << "the new row leaves the clerk's rows";
    EXPECT_EQ(kfx_errno, 208);
    customer(3, "");
    ASSERT_EQ(exec(KFX_DB_EQ_DELAYED), 0) << kfx_errno;
    // The buffer now satisfies the condition while the stored city is still Utrecht. Update and
    // delete are both refused, so a caller cannot get at a row by changing the buffer.
    text("city", "Amsterdam");
    EXPECT_EQ(exec(KFX_DB_UPDATE_DELAYED), -1) << "the old image is not the clerk's";
    EXPECT_EQ(kfx_errno, 208);
    EXPECT_EQ(exec(KFX_DB_DELETE_DELAYED), -1) << "the stored row decides, not the buffer";
    EXPECT_EQ(kfx_errno, 208);
    customer(4, "");
    ASSERT_EQ(exec(KFX_DB_EQ_DELAYED), 0) << kfx_errno;
    // Old and new image both have Amsterdam, so the update passes, and so does the delete after
    // it, which is tested on the stored copy.
    text("name", "M");
    ASSERT_EQ(exec(KFX_DB_UPDATE_DELAYED), 0) << kfx_errno << log();
    ASSERT_EQ(exec(KFX_DB_DELETE_DELAYED), 0) << kfx_errno << log();
    commit();
}

}  // namespace
