// The lock log's end of a transaction on hand-made records: which sessions print (the test
// accumulates over the sessions), the threshold's arithmetic, end labels, flush errors, and
// that every transaction end releases the table entries' records.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_locklog.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table.h"
#include "qpd/qpd.h"

namespace {

HAL_clock g_now{};
int fixed_clock(HAL_clock *clock) {
    *clock = g_now;
    return 0;
}
const char *here() { return "here"; }

// A transaction with one table entry on each of two driver sessions (in that list order).
class LocklogEnd : public testing::Test {
protected:
    void SetUp() override {
        locklog_forget_stream();
        locklog_set_clock(fixed_clock);
        kfx_set_loc_callback(here);
        saved_ = kfx_info.resources;
        kfx_info.resources.log_locking_threshold = 1000;
        transaction_.id = 9;
        transaction_.end_counter = 4;
        transaction_.sessions = &sessions_[0];
        sessions_[0].next_in_trans = &sessions_[1];
        for (int i = 0; i < 2; ++i) {
            std::snprintf(tables_[i].name, sizeof tables_[i].name, "tab%d", i);
            infos_[i].table = &tables_[i];
            infos_[i].company = i + 1;
            entries_[i].info = &infos_[i];
            entries_[i].session = &sessions_[i];
            sessions_[i].tables = &entries_[i];
            sessions_[i].transaction = &transaction_;
        }
    }
    void TearDown() override {
        kfx_info.resources = saved_;
        locklog_set_clock(nullptr);
        kfx_set_loc_callback(kfx_default_location);
        locklog_forget_stream();
    }
    void at(int seconds, int ms) { g_now = HAL_clock{seconds, ms * 1000000}; }
    // A table action on the session's entry at the time, flushed with the error.
    void action(int session, int seconds, int ms, int error = 0) {
        at(seconds, ms);
        locklog_store_table_action(&entries_[session], KFX_LOCK_TABLE);
        locklog_store_table_flush(&entries_[session], error, &g_now);
    }
    // Ends the transaction at the time; the lock-log lines, each as its fields after the time.
    std::vector<std::string> end(int seconds, int ms, int code, int error = 0) {
        at(seconds, ms);
        locklog_store_trans_end(&transaction_);
        testing::internal::CaptureStderr();
        locklog_trans_end(&transaction_, code, error);
        std::stringstream in(testing::internal::GetCapturedStderr());
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            size_t at = 0;
            for (int i = 0; i < 6 && at != std::string::npos; ++i) at = line.find('!', at + 1);
            if (line.rfind("L:!", 0) == 0 && line.find("LOG_LOCKING") == std::string::npos &&
                line.find("KFX_ALWAYS_FLUSH") == std::string::npos)
                out.push_back(line.substr(at + 1));
        }
        return out;
    }

    kfx_resources saved_{};
    kfx_transaction transaction_{};
    _kfx_session sessions_[2]{};
    kfx_table_entry entries_[2]{};
    kfx_table_info infos_[2]{};
    _dd_table tables_[2]{};
};

// Once a session had a counting table every later session prints; an earlier one does not.
TEST_F(LocklogEnd, TheOutcomeAccumulatesOverTheSessions) {
    struct Case {
        int held_ms[2];
        std::vector<std::string> lines;
    } cases[] = {
        {{100, 2000}, {"PH table!tab1002!lock_table!", "FL!tab1002!0!", "CM!0!"}},
        {{2000, 100},
         {"PH table!tab0001!lock_table!", "FL!tab0001!0!", "CM!0!", "PH table!tab1002!lock_table!", "FL!tab1002!0!",
          "CM!0!"}},
        {{999, 999}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.held_ms[0] << " " << c.held_ms[1]);
        action(0, 100, 2000 - c.held_ms[0]);
        action(1, 100, 2000 - c.held_ms[1]);
        std::vector<std::string> lines = end(102, 0, 1);
        for (std::string &l : lines) l = l.substr(l.find('!') + 1);  // without the location
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(entries_[0].locklog, nullptr) << "released, printed or not";
        EXPECT_EQ(entries_[1].locklog, nullptr);
    }
}

// Whole milliseconds between the stamps, the nanoseconds borrowing from the seconds; a start at
// second 0 never counts, threshold 0 counts everything else.
TEST_F(LocklogEnd, TheThresholdArithmetic) {
    struct Case {
        int start_s, start_ms, end_s, end_ms, threshold;
        bool prints;
    } cases[] = {
        {10, 900, 11, 899, 1000, false}, {10, 900, 11, 900, 1000, true}, {10, 0, 10, 0, 0, true},
        {0, 500, 90, 0, 0, false},       {10, 0, 12, 0, 2001, false},    {10, 0, 12, 1, 2001, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start_s << "." << c.start_ms << " to " << c.end_s << "." << c.end_ms);
        kfx_info.resources.log_locking_threshold = c.threshold;
        action(0, c.start_s, c.start_ms);
        EXPECT_EQ(!end(c.end_s, c.end_ms, 1).empty(), c.prints);
    }
}

// The end label of each final code; trans_not_active writes none. A flush's 520 shows the
// transaction's detail error.
TEST_F(LocklogEnd, EndLabelsAndFlushErrors) {
    kfx_info.resources.log_locking_threshold = 0;
    struct Case {
        int code;
        const char *label;  // null: no end line
    } cases[] = {{1, "CM"}, {3, "AB"}, {0, "AB"}, {2, kfx_db_action(2)}, {KFX_TRANS_NOT_ACTIVE, nullptr}};
    sessions_[0].next_in_trans = nullptr;
    transaction_.detail_error = 100;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        action(0, 50, 0, 520);
        std::vector<std::string> lines = end(51, 0, c.code, 7);
        std::vector<std::string> expected = {"here!PH table!tab0001!lock_table!", "here!FL!tab0001!100!"};
        if (c.label) expected.push_back(std::string("here!") + c.label + "!7!");
        EXPECT_EQ(lines, expected);
    }
    ASSERT_NE(kfx_db_action(2), nullptr);
}

}  // namespace
