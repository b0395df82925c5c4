// A fresh activity log per test, writing into a private directory, with a clock the test
// sets (every writer reads it).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "temp_dir.h"
#include "vorp/tests/vorp_file_records.h"
#include "vorp/vorp_process.h"

namespace vorp_test {

class VorpTest : public testing::Test {
protected:
    void SetUp() override {
        vorp_reset_process();
        path_ = dir_.file("vorp.log");
        vorp_file_name(path_.c_str());
        now_ = vorp_time{1700000000, 0};
        vorp_set_clock(clock);
    }
    void TearDown() override { vorp_reset_process(); }
    // Applies a template as the resource's change function does.
    static int applyTemplate(const char *text) {
        vorp_store_template(text);
        return change_res_vorp();
    }
    static void advance(long microseconds) {
        long total = static_cast<long>(now_.nanoseconds) / 1000 + microseconds;
        now_.seconds += static_cast<int32_t>(total / 1000000);
        now_.nanoseconds = static_cast<int32_t>(total % 1000000 * 1000);
    }
    std::vector<FileRecord> records() const { return fileRecords(path_); }

    static int clock(vorp_time *now) {
        *now = now_;
        return 0;
    }
    static inline vorp_time now_{};
    zamo_test::TempDir dir_;
    std::string path_;
};

}  // namespace vorp_test
