// The lock log through the client's entry points against msqlite: which transactions log,
// the lines of delayed locks, physical locks, table actions, flushes and ends, the threshold
// on a stepped clock, the setting lines once per process and the stream's file or fallback.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "dbc/dbc_layers.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_dlock.h"
#include "dbc/kfx_locklog.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_row_print.h"
#include "dbc/kfx_table.h"
#include "qpd/qpd.h"
#include "sample_session.h"

namespace {

// The clock of a case: it moves only when the case moves it.
HAL_clock g_now{};
bool g_clock_fails = false;
int stepped_clock(HAL_clock *clock) {
    if (g_clock_fails) return -1;
    *clock = g_now;
    return 0;
}
void advance_ms(int ms) {
    long ns = g_now.nanoseconds + (ms % 1000) * 1000000L;
    g_now.seconds += ms / 1000 + static_cast<int>(ns / 1000000000L);
    g_now.nanoseconds = static_cast<int>(ns % 1000000000L);
}

// The location the application reports: what the case is doing.
std::string g_where = "start";
const char *where() { return g_where.c_str(); }

std::vector<std::string> fields(const std::string &line) {
    std::vector<std::string> out;
    std::stringstream in(line);
    for (std::string f; std::getline(in, f, '!');) out.push_back(f);
    return out;
}

std::vector<std::vector<std::string>> lock_lines(const std::string &text) {
    std::vector<std::vector<std::string>> out;
    std::stringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("L:!", 0) == 0) out.push_back(fields(line));
    return out;
}

std::string stamp(const HAL_clock &t) {
    char text[32];
    std::snprintf(text, sizeof text, "%10d.%06d", t.seconds, t.nanoseconds / 1000);
    return text;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class LockLog : public zamo_test::SampleSession {
protected:
    void SetUp() override {
        SampleSession::SetUp();
        for (const char *name :
             {"LOG_LOCKING_START", "LOG_LOCKING_END", "LOG_LOCKING_THRESHOLD", "LOG_LOCKING_LOGFILE"})
            unsetenv(name);
        locklog_forget_stream();
        locklog_set_clock(stepped_clock);
        g_now = HAL_clock{1700000000, 250000000};
        g_clock_fails = false;
        g_where = "start";
        kfx_set_loc_callback(where);
    }
    void TearDown() override {
        SampleSession::TearDown();
        locklog_forget_stream();
        locklog_set_clock(nullptr);
        locklog_set_max_retry(-1);
        kfx_set_loc_callback(kfx_default_location);
        for (const char *name :
             {"LOG_LOCKING_START", "LOG_LOCKING_END", "LOG_LOCKING_THRESHOLD", "LOG_LOCKING_LOGFILE"})
            unsetenv(name);
    }

    // Logs on with pylin500 on one msqlite file, creates the table and inserts line 1 (in a
    // transaction of its own, committed).
    void start() {
        logOn(db("sample"));
        t_ = kfx_start_session("t1");
        table_ = ddtable("pylin500");
        ASSERT_NE(table_, nullptr);
        row_.assign(table_->row_size, 0);
        ASSERT_EQ(kfx_open(&handle_, "pylin500", 1, reinterpret_cast<kfx_bind *>(row_.data()), 0, t_), 0);
        ASSERT_EQ(kfx_get_internal_cursor(&cursor_, handle_, 1), 0) << kfx_errno << log();
        uint32_t argument = 0;
        ASSERT_EQ(kfx_do_exec_table(cursor_, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno << log();
        for (uint32_t n = 1; n <= 2; ++n) {
            line(n);
            ASSERT_EQ(exec(KFX_DB_INSERT), 0) << kfx_errno << log();
        }
        ASSERT_EQ(kfx_exec_db(KFX_COMMIT_TRANS, t_), 0) << kfx_errno << log();
        // The set-up's own lines (the create is a table action) are not the case's.
        locklog_forget_stream();
    }
    // As start, with every transaction logged (KFX_DEBUG bit 0x100, set as the octal resource).
    void startLogged() {
        setenv("KFX_DEBUG", "0400", 1);
        start();
    }
    void put(const char *column, uint32_t v) {
        _dd_column *c = ddcolumn_by_ddtable(table_, column);
        ASSERT_NE(c, nullptr) << column;
        for (int i = c->size - 1; i >= 0; --i, v >>= 8) row_[c->offset + i] = static_cast<unsigned char>(v);
    }
    void line(uint32_t number) {
        std::fill(row_.begin(), row_.end(), 0);
        put("linno", number);
        put("ordno", 7);
        put("qty", number * 10);
    }
    int exec(int code) { return kfx_exec_row(handle_, code, 0, -1); }
    // Reads line n with the code at the clock's time, the location naming the step.
    void read(uint32_t n, int code, const char *step) {
        g_where = step;
        line(n);
        ASSERT_EQ(exec(code), 0) << kfx_errno << log();
    }
    void end(int code, const char *step) {
        g_where = step;
        ASSERT_EQ(kfx_exec_db(code, t_), 0) << kfx_errno << log();
    }
    std::string key_of(uint32_t n) {
        line(n);
        char text[256] = {};
        kfx_print_key(text, row_.data(), key_desc(table_, 1));
        return text;
    }
    kfx_transaction *transaction() { return handle_->transaction; }
    std::string user() const { return kfx_user_info_get_user_name(nullptr); }
    std::string pid() const { return std::to_string(getpid()); }

    // The lines of the lock log on standard error while f runs.
    template <typename F>
    std::vector<std::vector<std::string>> captured(F f) {
        testing::internal::CaptureStderr();
        f();
        return lock_lines(testing::internal::GetCapturedStderr());
    }

    _dd_table *table_ = nullptr;
    kfx_cursor *handle_ = nullptr;
    kfx_internal_cursor *cursor_ = nullptr;
    std::vector<unsigned char> row_;
    int t_ = 0;
};

using Fields = std::vector<std::string>;

// With KFX_DEBUG 0x100 and no resources every transaction with events prints, on standard
// error, after the setting lines; each field in its place.
TEST_F(LockLog, DebugBitLogsEveryTransactionOnStandardError) {
    startLogged();
    ASSERT_EQ(transaction()->locklog, 1);
    HAL_clock settings_time{}, read_time{}, update_time{}, end_time{};
    std::string key = key_of(1);
    auto lines = captured([&] {
        advance_ms(1);
        read_time = g_now;
        read(1, KFX_DB_EQ_DELAYED, "read");
        advance_ms(2500);
        update_time = g_now;
        g_where = "update";
        put("qty", 99);
        ASSERT_EQ(exec(KFX_DB_UPDATE_DELAYED), 0) << kfx_errno << log();
        advance_ms(1);
        end_time = settings_time = g_now;
        end(KFX_COMMIT_TRANS, "commit");
    });
    std::string id = pid() + "!" + std::to_string(t_) + "!" + std::to_string(transaction()->end_counter - 1);
    std::string head = "L:!" + user() + "!" + id;
    ASSERT_EQ(lines.size(), 8u);
    std::vector<Fields> settings(lines.begin(), lines.begin() + 4);
    const char *keys[] = {"KFX_ALWAYS_FLUSH", "LOG_LOCKING_START", "LOG_LOCKING_END", "LOG_LOCKING_THRESHOLD"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(settings[i], (Fields{"L:", user(), pid(), "0", "0", stamp(settings_time), keys[i], "0"})) << i;
    auto event = [&](const HAL_clock &t, std::vector<std::string> rest) {
        Fields f{"L:", user(), pid(), std::to_string(t_), id.substr(id.rfind('!') + 1), stamp(t)};
        f.insert(f.end(), rest.begin(), rest.end());
        return f;
    };
    EXPECT_EQ(lines[4], event(read_time, {"read", "LG", "pylin500001", key}));
    EXPECT_EQ(lines[5], event(update_time, {"update", "PH", "pylin500001", key}))
        << "the update stamps the physical lock on the delayed lock's entry";
    EXPECT_EQ(lines[6], event(update_time, {"update", "FL", "pylin500001", "0"}));
    EXPECT_EQ(lines[7], event(end_time, {"commit", "CM", "0"}));
    EXPECT_EQ(stamp(HAL_clock{7, 1500}), "         7.000001") << "seconds in ten places, microseconds in six";
}

// Setting lines come once per process, and the default location spans three fields.
TEST_F(LockLog, SettingLinesOnceAndTheDefaultLocation) {
    setenv("KFX_ALWAYS_FLUSH", "3", 1);
    locklog_set_max_retry(4);
    startLogged();
    kfx_set_loc_callback(kfx_default_location);
    auto first = captured([&] {
        read(1, KFX_DB_EQ_DELAYED, "read");
        end(KFX_COMMIT_TRANS, "commit");
    });
    unsetenv("KFX_ALWAYS_FLUSH");
    auto second = captured([&] {
        read(2, KFX_DB_EQ_DELAYED, "read");
        end(KFX_ABORT_TRANS, "abort");
    });
    ASSERT_EQ(first.size(), 7u);
    EXPECT_EQ(first[0][6], "KFX_ALWAYS_FLUSH");
    EXPECT_EQ(first[0][7], "3");
    EXPECT_EQ(first[1][6], "MAX_RETRY");
    EXPECT_EQ(first[1][7], "4");
    ASSERT_EQ(second.size(), 2u) << "no setting lines the second time";
    std::string program = "dbc_table_tests";
    EXPECT_EQ(Fields(second[0].begin() + 6, second[0].end()),
              (Fields{program, program, program + ":000000", "LG", "pylin500001", key_of(2)}));
    EXPECT_EQ(Fields(second[1].begin() + 6, second[1].end()),
              (Fields{program, program, program + ":000000", "AB", "0"}));
}

// A locked read by key: the physical time taken before the read, the flush after it; physical
// lines appear only for a table entry with a flush record.
TEST_F(LockLog, PhysicalLinesOnlyWithFlushes) {
    startLogged();
    auto delayed = captured([&] {
        read(1, KFX_DB_EQ_DELAYED, "read");
        g_where = "write";
        advance_ms(10);
        // What the table layer does before a write on the current row, without a flush after it.
        dbc_layers.locklog_store_physical_lock_time(cursor_, row_.data());
        end(KFX_ABORT_TRANS, "abort");
    });
    ASSERT_EQ(delayed.size(), 6u);
    EXPECT_EQ(delayed[4][7], "LG");
    EXPECT_EQ(delayed[5][7], "AB") << "no PH line without a flush record";

    HAL_clock before{};
    auto locked = captured([&] {
        advance_ms(10);
        before = g_now;
        g_where = "locked";
        line(2);
        ASSERT_EQ(exec(KFX_DB_EQ_LOCKED), 0) << kfx_errno << log();
        end(KFX_COMMIT_TRANS, "commit");
    });
    ASSERT_EQ(locked.size(), 4u);
    EXPECT_EQ(locked[0][7], "LG");
    EXPECT_EQ(locked[1][7], "PH");
    EXPECT_EQ(locked[1][5], stamp(before));
    EXPECT_EQ(locked[1][9], key_of(2));
    EXPECT_EQ(locked[2][7], "FL");
    EXPECT_EQ(locked[3][7], "CM");
}

// An entry locked twice prints two LG lines, the newer first; a table action prints its name.
TEST_F(LockLog, TwoLocksOfARowAndATableAction) {
    startLogged();
    auto lines = captured([&] {
        read(1, KFX_DB_EQ_DELAYED, "first");
        advance_ms(5);
        read(1, KFX_DB_EQ_DELAYED, "second");
        advance_ms(5);
        g_where = "lock table";
        uint32_t argument = 0;
        ASSERT_EQ(kfx_do_exec_table(cursor_, word(KFX_LOCK_TABLE), &argument), 0) << kfx_errno << log();
        end(KFX_COMMIT_TRANS, "commit");
    });
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[4][6], "second");
    EXPECT_EQ(lines[5][6], "first");
    EXPECT_EQ(Fields(lines[6].begin() + 6, lines[6].end()),
              (Fields{"lock table", "PH table", "pylin500001", kfx_table_action(KFX_LOCK_TABLE)}));
    EXPECT_EQ(Fields(lines[7].begin() + 6, lines[7].end()), (Fields{"lock table", "FL", "pylin500001", "0"}));
    EXPECT_EQ(lines[8][7], "CM");
}

// The set-based reads: a copy replaced while the row is locked is a new logical lock; a locked
// read records the query's start as the physical lock and a flush after it. A trailer id with
// its top bit set records nothing and says so in the log.
TEST_F(LockLog, SetBasedReadsAndABadTrailerId) {
    startLogged();
    HAL_clock query{}, fetched{};
    auto lines = captured([&] {
        read(1, KFX_DB_EQ_DELAYED, "read");
        advance_ms(5);
        query = g_now;
        g_where = "set read";
        advance_ms(5);
        fetched = g_now;
        cursor_->share->set_read->cursor_flags |= KFX_CURSOR_DLOCKED;
        int id = static_cast<int>(get_dlock_from_row(table_, row_.data()));
        ASSERT_EQ(put_dlock_row_fixed(cursor_, row_.data(), id, DLOCK_DELAYED), id);
        dbc_layers.locklog_store_read_lock(cursor_, row_.data(), &query, 0);
        put_dlock_in_row(table_, row_.data(), 0x80000005u);
        dbc_layers.locklog_store_physical_lock_time(cursor_, row_.data());
        end(KFX_ABORT_TRANS, "abort");
    });
    ASSERT_EQ(lines.size(), 9u);
    auto after_time = [&](int i) { return Fields(lines[i].begin() + 6, lines[i].end()); };
    EXPECT_EQ(after_time(4), (Fields{"set read", "LG", "pylin500001", key_of(1)}));
    EXPECT_EQ(after_time(5), (Fields{"read", "LG", "pylin500001", key_of(1)}));
    EXPECT_EQ(after_time(6), (Fields{"set read", "PH", "pylin500001", key_of(1)})) << "the older record has none";
    EXPECT_EQ(lines[6][5], stamp(query));
    EXPECT_EQ(after_time(7), (Fields{"set read", "FL", "pylin500001", "0"}));
    EXPECT_EQ(lines[7][5], stamp(fetched));
    EXPECT_EQ(after_time(8), (Fields{"abort", "AB", "0"}));
    EXPECT_NE(log().find("get dlock_id failed (id = -2147483643, cursor = "), std::string::npos) << log();
}

// The lock log reads the delayed locks without adding to their trace (KFX_DEBUG 0x4).
TEST_F(LockLog, LeavesTheDelayedLockTraceAlone) {
    setenv("KFX_DEBUG", "0404", 1);  // bits 0x100 and 0x4
    start();
    read(1, KFX_DB_EQ_DELAYED, "read");
    testing::internal::CaptureStderr();
    end(KFX_COMMIT_TRANS, "commit");
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lock_lines(trace).size(), 6u) << trace;
    EXPECT_EQ(zamo_test::occurrences(trace, "Get dlock id"), 0) << trace;
}

// Under the threshold nothing prints; a later transaction over it prints its own lines only.
TEST_F(LockLog, ThresholdOnTheSteppedClock) {
    setenv("LOG_LOCKING_THRESHOLD", "1000", 1);
    startLogged();
    auto quick = captured([&] {
        read(1, KFX_DB_EQ_DELAYED, "quick");
        advance_ms(999);
        end(KFX_COMMIT_TRANS, "commit");
    });
    EXPECT_TRUE(quick.empty()) << "999 ms is under the threshold";
    auto slow = captured([&] {
        read(2, KFX_DB_EQ_DELAYED, "slow");
        advance_ms(1000);
        end(KFX_COMMIT_TRANS, "commit");
    });
    ASSERT_EQ(slow.size(), 6u);
    EXPECT_EQ(slow[3][6], "LOG_LOCKING_THRESHOLD");
    EXPECT_EQ(slow[3][7], "1000");
    EXPECT_EQ(slow[4][6], "slow") << "the quick transaction's lock is gone";
    EXPECT_EQ(slow[5][7], "CM");

    // A clock that cannot be read gives (0, 0), which no threshold counts.
    auto failing = captured([&] {
        g_clock_fails = true;
        read(1, KFX_DB_EQ_DELAYED, "no clock");
        g_clock_fails = false;
        advance_ms(5000);
        end(KFX_COMMIT_TRANS, "commit");
    });
    EXPECT_TRUE(failing.empty());
    EXPECT_NE(log().find("Failed to determine time"), std::string::npos) << log();
}

// A trans_not_active end writes no end line; log-off ends a logged transaction as an abort.
TEST_F(LockLog, NoEndLineForTransNotActive) {
    startLogged();
    auto lines = captured([&] {
        read(1, KFX_DB_EQ_DELAYED, "read");
        g_where = "not active";
        dbc_layers.locklog_store_trans_end(transaction());
        dbc_layers.locklog_trans_end(transaction(), KFX_TRANS_NOT_ACTIVE, 0);
    });
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4][7], "LG");
    auto at_logoff = captured([&] {
        read(2, KFX_DB_EQ_DELAYED, "read");
        g_where = "logoff";
        ASSERT_EQ(kfx_logoff(), 0) << kfx_errno;
    });
    // Without a commit or abort the delayed locks (and their records) stay until log-off.
    ASSERT_EQ(at_logoff.size(), 3u);
    EXPECT_EQ(at_logoff[0][9], key_of(2));
    EXPECT_EQ(at_logoff[1][9], key_of(1));
    EXPECT_EQ(at_logoff[2][6], "logoff");
    EXPECT_EQ(at_logoff[2][7], "AB");
}

// The period of the resources: start alone logs nothing; a period around now logs into
// $QVE/tmp/log_locking.<pid>, created 0600.
TEST_F(LockLog, ThePeriodAndItsFile) {
    setenv("LOG_LOCKING_START", std::to_string(time(nullptr) - 60).c_str(), 1);
    start();
    EXPECT_EQ(locklog_check_start_end_time(), 0) << "a period without an end";
    EXPECT_EQ(transaction()->locklog, 0);
    kfx_info.resources.log_locking_end = static_cast<int32_t>(time(nullptr) + 60);
    EXPECT_EQ(locklog_check_start_end_time(), 1);
    ASSERT_EQ(kfx_stop_session(t_), 0);
    ASSERT_EQ(kfx_start_session("t1"), t_);
    ASSERT_EQ(transaction()->locklog, 1);
    std::filesystem::create_directories(root_ + "/tmp");
    std::string path = root_ + "/tmp/log_locking." + pid();
    auto on_stderr = captured([&] {
        read(1, KFX_DB_EQ_DELAYED, "read");
        end(KFX_COMMIT_TRANS, "commit");
    });
    EXPECT_TRUE(on_stderr.empty());
    auto lines = lock_lines(read_file(path));
    ASSERT_EQ(lines.size(), 6u) << read_file(path);
    EXPECT_EQ(lines[1][6], "LOG_LOCKING_START");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The named file is written from its start when it is a regular file of the user with one name;
// a link, a hard-linked file, a file of another user or one that cannot be made falls back to
// standard error with the message.
TEST_F(LockLog, TheFileOrTheFallback) {
    namespace fs = std::filesystem;
    std::string target = dir_.file("target");
    std::ofstream(target) << "kept\n";
    struct Case {
        const char *what;
        std::function<std::string()> make;  // the name to give
        bool to_file;
    };
    std::vector<Case> cases = {
        {"a file of the user, written from its start",
         [&] {
             std::ofstream(dir_.file("own")) << "old text that is longer than the log\n";
             return dir_.file("own");
         },
         true},
        {"a new file", [&] { return dir_.file("new"); }, true},
        {"a symbolic link",
         [&] {
             fs::create_symlink(target, dir_.file("link"));
             return dir_.file("link");
         },
         false},
        {"a second name of a file",
         [&] {
             fs::create_hard_link(target, dir_.file("second"));
             return dir_.file("second");
         },
         false},
        {"a file of another user",
         [&] {
             std::ofstream(dir_.file("foreign")) << "theirs\n";
             EXPECT_EQ(chown(dir_.file("foreign").c_str(), 65534, 65534), 0);
             return dir_.file("foreign");
         },
         false},
        {"a FIFO",
         [&] {
             EXPECT_EQ(mkfifo(dir_.file("fifo").c_str(), 0600), 0);
             return dir_.file("fifo");
         },
         false},
        {"a missing directory", [&] { return dir_.file("none") + "/log"; }, false},
    };
    startLogged();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        locklog_forget_stream();
        std::string name = c.make();
        kfx_info.resources.log_locking_logfile = const_cast<char *>(name.c_str());
        std::string before_log = log();
        auto on_stderr = captured([&] {
            read(1, KFX_DB_EQ_DELAYED, "read");
            end(KFX_COMMIT_TRANS, "commit");
        });
        kfx_info.resources.log_locking_logfile = nullptr;
        std::string message = "Can not open " + name + " to log about locking. Defaulting to" +
                              (std_err_redirected ? " redirected" : "") + " stderr";
        if (c.to_file) {
            EXPECT_TRUE(on_stderr.empty());
            std::string text = read_file(name);
            EXPECT_EQ(lock_lines(text).size(), 6u) << text;
            EXPECT_EQ(text.find("old text"), std::string::npos) << text;
            struct stat st {};
            ASSERT_EQ(stat(name.c_str(), &st), 0);
            if (std::string(c.what) == "a new file") {
                EXPECT_EQ(st.st_mode & 0777, 0600u);
            }
        } else {
            EXPECT_EQ(on_stderr.size(), 6u);
            EXPECT_NE(log().substr(before_log.size()).find(message), std::string::npos) << log();
        }
    }
    EXPECT_EQ(read_file(target), "kept\n");
    EXPECT_EQ(read_file(dir_.file("foreign")), "theirs\n");
}

}  // namespace
