// The activity log's transaction records of commits and aborts against msqlite drivers: the
// transaction's own records and one per driver session, as the type's threshold filters them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_updates.h"
#include "qpd/qpd.h"
#include "sample_session.h"
#include "vorp/client/vorp_client.h"
#include "vorp/tests/vorp_file_records.h"
#include "vorp/vorp_process.h"

namespace {

using vorp_test::FileRecord;

// The kind that marks a wrapped record: its elapsed time sits at offset 4 and the real record
// begins at byte 8, as records() unpacks it.
constexpr int kWrapped = 0x7FFF;
// 3,600 s in microseconds, 3,600,000,000, which is past the 2,147,483,647 a signed 32-bit int can
// hold, hence the long literal.
constexpr long kAnHour = 3600L * 1000000;

// A transaction's record unwrapped, with the elapsed time of its wrapper (-1 without one).
struct TransRecord {
    int kind;
    int32_t transaction;
    // Wider than the unsigned 32-bit value in the file, so -1 stays distinct from a real elapsed
    // time.
    long elapsed;
    FileRecord record;
};

class TransactionRecords : public zamo_test::SampleSession {
protected:
    void SetUp() override {
        SampleSession::SetUp();
        vorp_reset_process();
        path_ = dir_.file("vorp.log");
        // The final 1 overwrites a VORP already in the environment, so settings of the calling
        // shell don't reach the test.
        setenv("VORP", "trans 1", 1);
        setenv("VORPLOG", path_.c_str(), 1);
        vorp_client_install();
    }
    // The session goes first, while the log is still set up; the variables are then removed so
    // that later tests in the same process don't inherit them.
    void TearDown() override {
        SampleSession::TearDown();
        vorp_reset_process();
        unsetenv("VORP");
        unsetenv("VORPLOG");
    }
    // Two drivers, one of which may fail; the transaction holds a session on each.
    kfx_cursor *start(const std::string &first = "", const std::string &second = "") {
        logOn(db("first", first) + "&" + db("second", second));
        kfx_cursor *h = handle("pylin500");
        EXPECT_NE(h, nullptr);
        // gtest's ASSERT macros need a void function, so a missing handle comes back as null and
        // the tests assert it themselves.
        if (h == nullptr) return nullptr;
        uint32_t argument = 0;
        EXPECT_EQ(kfx_exec_table(h, KFX_CREATE_TABLE, &argument, 1), 0) << kfx_errno << log();
        return h;
    }
    // Puts in one all-zero row that the client holds back: the call itself gives 0, and a driver's
    // refusal of the row shows up at the commit. Gives -1 if there is no internal cursor.
    static int bufferRow(kfx_cursor *h) {
        kfx_internal_cursor *cursor = nullptr;
        if (kfx_get_internal_cursor(&cursor, h, 1) != 0) return -1;
        std::vector<unsigned char> row(h->table->row_size, 0);
        kfx_update_record record{1, 0, row.data()};
        return kfx_do_exec_row(cursor, &record, 0, 0);
    }
    // The driver sessions of the transaction as (pid, driver session id), in its order.
    static std::vector<std::pair<int, int>> drivers(kfx_transaction *t) {
        // Copied as plain numbers, so the pairs can still be compared after records() has logged
        // off. The order matters, because expectDrivers matches by position.
        std::vector<std::pair<int, int>> list;
        for (_kfx_session *s = t->sessions; s; s = s->next_in_trans)
            list.emplace_back(s->server->pid, s->driver_session_id);
        return list;
    }
    // The type-3 records of the file, after log-off has closed it.
    std::vector<TransRecord> records() {
        if (kfx_info.logged_on) kfx_logoff();
        std::vector<TransRecord> list;
        for (FileRecord &r : vorp_test::fileRecords(path_)) {
            if (r.header.type != VORP_TRANS) continue;
            long elapsed = -1;
            if (r.kind() == kWrapped) {
                // Read as unsigned so that long times stay positive: 3,000,000,000 would otherwise
                // come out as -1,294,967,296.
                elapsed = static_cast<uint32_t>(r.i32(4));
                // Dropping the 8 wrapper bytes gives wrapped and plain records the same offsets,
                // so the kind has to be read again below.
                r.bytes.erase(r.bytes.begin(), r.bytes.begin() + 8);
            }
            int kind = r.kind();
            // A failed commit's record is 8 bytes long and ends with the id at offset 4; the
            // others checked here carry it at 12.
            int32_t id = r.i32(kind == VORP_TRANS_COMMIT_FAILED ? 4 : 12);
            list.push_back({kind, id, elapsed, std::move(r)});
        }
        return list;
    }
    static std::vector<int> kinds(const std::vector<TransRecord> &list) {
        std::vector<int> k;
        for (const TransRecord &r : list) k.push_back(r.kind);
        return k;
    }
    // A driver record names the transaction, this host and each driver session in turn.
    static void expectDrivers(const std::vector<TransRecord> &list, size_t from, int kind, int id,
                              const std::vector<std::pair<int, int>> &sessions) {
        // Keeps the indexing below in range: two sessions from position 4 need six records. A
        // failure here leaves this helper but not the calling test.
        ASSERT_GE(list.size(), from + sessions.size());
        for (size_t i = 0; i < sessions.size(); ++i) {
            const TransRecord &r = list[from + i];
            EXPECT_EQ(r.kind, kind) << i;
            EXPECT_EQ(r.transaction, id) << i;
            // The 32-bit values at 12, 16, 20 and 24 (transaction, host, pid, driver session) end
            // exactly at byte 28.
            EXPECT_EQ(r.record.bytes.size(), 28u) << i;
            EXPECT_EQ(r.record.i32(16), vorp_get_hid()) << i;
            EXPECT_EQ(r.record.i32(20), sessions[i].first) << i;
            EXPECT_EQ(r.record.i32(24), sessions[i].second) << i;
        }
    }
    static void expectOwn(const TransRecord &r, int kind, int id) {
        EXPECT_EQ(r.kind, kind);
        EXPECT_EQ(r.transaction, id);
        // The five characters checked at offset 18 end at 23, which leaves one more byte in the
        // record.
        EXPECT_EQ(r.record.bytes.size(), 24u);
        EXPECT_EQ(r.record.text(18), "-+-+-");
    }

    std::string path_;
};

TEST_F(TransactionRecords, CommitAndAbortAreRecordedWithEachDriverSession) {
    kfx_cursor *h = start();
    ASSERT_NE(h, nullptr);
    int id = h->transaction->id;
    std::vector<std::pair<int, int>> sessions = drivers(h->transaction);
    ASSERT_EQ(sessions.size(), 2u);
    ASSERT_EQ(kfx_exec_db(KFX_COMMIT_TRANS, id), 0) << kfx_errno << log();
    // The commit leaves the transaction and its sessions in place, so the same id can be aborted
    // and both drivers are told again.
    ASSERT_EQ(kfx_exec_db(KFX_ABORT_TRANS, id), 0) << kfx_errno << log();
    std::vector<TransRecord> r = records();
    EXPECT_EQ(kinds(r), (std::vector<int>{VORP_TRANS_COMMIT, VORP_TRANS_KFX_COMMIT, VORP_TRANS_KFX_COMMIT,
                                          VORP_TRANS_ABORT, VORP_TRANS_KFX_ABORT, VORP_TRANS_KFX_ABORT}));
    ASSERT_EQ(r.size(), 6u);
    expectOwn(r[0], VORP_TRANS_COMMIT, id);
    expectDrivers(r, 1, VORP_TRANS_KFX_COMMIT, id, sessions);
    expectOwn(r[3], VORP_TRANS_ABORT, id);
    expectDrivers(r, 4, VORP_TRANS_KFX_ABORT, id, sessions);
    // No threshold has been set, so records are written at once and without a wrapper.
    for (const TransRecord &each : r) EXPECT_EQ(each.elapsed, -1);
}

// A commit that fails turns into an abort of the sessions still to be told, so each record
// names the driver session it went to (-1: the transaction's own record).
struct FailedCommit {
    // Also the test's name suffix, so it must be unique and made of letters, digits or
    // underscores.
    const char *tag;
    // Options appended to the two drivers' connect strings; an empty one injects no failure.
    const char *first, *second;
    bool bufferedRow;
    int error;
    std::vector<std::pair<int, int>> expected;  // kind, driver session index
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of FailedCommit;
// without it a failing case would print as raw bytes.
void PrintTo(const FailedCommit &c, std::ostream *os) { *os << c.tag; }

// In the first case the flush fails before a driver is told to commit, so sessions 0 and 1 are
// both aborted. In the second, session 0 has already been sent its commit and refused it, so the
// abort goes to session 1 alone. Both give five records.
const FailedCommit kFailedCommits[] = {
    {"FlushFails",
     "",
     ",fail=11:523",
     true,
     523,
     {{VORP_TRANS_COMMIT, -1},
      {VORP_TRANS_COMMIT_FAILED, -1},
      {VORP_TRANS_ABORT, -1},
      {VORP_TRANS_KFX_ABORT, 0},
      {VORP_TRANS_KFX_ABORT, 1}}},
    {"FirstDriverRefuses",
     ",fail=5:523",
     "",
     false,
     523,
     {{VORP_TRANS_COMMIT, -1},
      {VORP_TRANS_KFX_COMMIT, 0},
      {VORP_TRANS_COMMIT_FAILED, -1},
      {VORP_TRANS_ABORT, -1},
      {VORP_TRANS_KFX_ABORT, 1}}},
};

class FailedCommits : public TransactionRecords, public testing::WithParamInterface<FailedCommit> {};

TEST_P(FailedCommits, AreRecordedAsFailedAndAborted) {
    const FailedCommit &c = GetParam();
    kfx_cursor *h = start(c.first, c.second);
    ASSERT_NE(h, nullptr);
    int id = h->transaction->id;
    std::vector<std::pair<int, int>> sessions = drivers(h->transaction);
    ASSERT_EQ(sessions.size(), 2u);
    if (c.bufferedRow) {
        ASSERT_EQ(bufferRow(h), 0) << kfx_errno;
    }
    EXPECT_EQ(kfx_exec_db(KFX_COMMIT_TRANS, id), -1);
    // Checked before records(), whose log-off is a further client call that could change
    // kfx_errno.
    EXPECT_EQ(kfx_errno, c.error);
    std::vector<TransRecord> r = records();
    ASSERT_EQ(r.size(), c.expected.size()) << testing::PrintToString(kinds(r));
    for (size_t i = 0; i < r.size(); ++i) {
        auto [kind, driver] = c.expected[i];
        if (driver >= 0) {
            // A one-element list checks record i alone: {VORP_TRANS_KFX_ABORT, 1} at i = 4
            // compares r[4] with sessions[1].
            expectDrivers(r, i, kind, id, {sessions[static_cast<size_t>(driver)]});
        } else if (kind == VORP_TRANS_COMMIT_FAILED) {
            // This record stops after the id, so expectOwn, which wants 24 bytes, can't be used.
            EXPECT_EQ(r[i].kind, kind) << i;
            EXPECT_EQ(r[i].transaction, id) << i;
            EXPECT_EQ(r[i].record.bytes.size(), 8u) << i;
        } else {
            expectOwn(r[i], kind, id);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TransactionRecords, FailedCommits, testing::ValuesIn(kFailedCommits),
                         [](const testing::TestParamInfo<FailedCommit> &info) { return std::string(info.param.tag); });

// Under a threshold each record waits for its end: a driver's for the driver's answer, the
// transaction's for the end of the whole action, so it is written last and spans the others.
TEST_F(TransactionRecords, AThresholdWrapsWhatLastedAndDropsTheRest) {
    kfx_cursor *h = start();
    ASSERT_NE(h, nullptr);
    int id = h->transaction->id;
    std::vector<std::pair<int, int>> sessions = drivers(h->transaction);
    // Zero is not the same as no threshold: whatever time an action took passes it, but its
    // records are now wrapped and carry that time.
    vorp_set_threshold(VORP_TRANS, 0);
    ASSERT_EQ(kfx_exec_db(KFX_COMMIT_TRANS, id), 0) << kfx_errno << log();
    ASSERT_EQ(kfx_exec_db(KFX_ABORT_TRANS, id), 0) << kfx_errno << log();
    // The commit that follows ends well within the hour, so it adds nothing to the six records
    // expected below.
    vorp_set_threshold(VORP_TRANS, kAnHour);
    ASSERT_EQ(kfx_exec_db(KFX_COMMIT_TRANS, id), 0) << kfx_errno << log();
    std::vector<TransRecord> r = records();
    EXPECT_EQ(kinds(r), (std::vector<int>{VORP_TRANS_KFX_COMMIT, VORP_TRANS_KFX_COMMIT, VORP_TRANS_COMMIT,
                                          VORP_TRANS_KFX_ABORT, VORP_TRANS_KFX_ABORT, VORP_TRANS_ABORT}));
    ASSERT_EQ(r.size(), 6u);
    expectDrivers(r, 0, VORP_TRANS_KFX_COMMIT, id, sessions);
    expectOwn(r[2], VORP_TRANS_COMMIT, id);
    expectDrivers(r, 3, VORP_TRANS_KFX_ABORT, id, sessions);
    expectOwn(r[5], VORP_TRANS_ABORT, id);
    for (const TransRecord &each : r) EXPECT_GE(each.elapsed, 0);
    // The sum is a lower bound because the drivers are told one after the other; overlapping waits
    // could add up to more than the whole action.
    EXPECT_GE(r[2].elapsed, r[0].elapsed + r[1].elapsed);
    EXPECT_GE(r[5].elapsed, r[3].elapsed + r[4].elapsed);
}

}  // namespace
