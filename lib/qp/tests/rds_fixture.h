// A temporary directory as the installation's temporary directory, the converter library
// within reach for string comparison, and helpers that build rows of big-endian fields.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "mb/uxs.h"
#include "qp/qp_trace.h"
#include "qp/rds.h"
#include "temp_dir.h"

namespace rds_test {

using Bytes = std::vector<unsigned char>;

inline void put32(unsigned char *p, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    p[0] = u >> 24;
    p[1] = u >> 16;
    p[2] = u >> 8;
    p[3] = u;
}
inline int32_t get32(const unsigned char *p) {
    return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]);
}

inline RdsCol col(int type, int len, int offset, int count = 1) {
    return RdsCol{
        type, RDS_VALUE, 0, static_cast<uint16_t>(len), static_cast<uint16_t>(offset), static_cast<uint16_t>(count)};
}

// The messages sql_error reported.
inline std::vector<std::string> &errors() {
    static std::vector<std::string> all;
    return all;
}
inline void collect(int, const char *text) { errors().push_back(text); }

}  // namespace rds_test

class RdsTest : public testing::Test {
protected:
    void SetUp() override {
        // The runtime keeps the temporary directory of the process once it is first used.
        setenv("QVE_TMP", tmp_.path().c_str(), 1);
        setenv("QVE", tmp_.path().c_str(), 1);
        UxsSetMode(UXS_MODE_CLASSIC);
        setenv("LD_LIBRARY_PATH", UXSCONVERT_LIBRARY_DIR, 1);
        rds_test::errors().clear();
        qpc_set_error_callback(rds_test::collect);
        kfx_errno = 0;
    }
    void TearDown() override {
        for (RDS *set : owned_) rds_close(set);
        qpc_set_error_callback(nullptr);
    }
    // A set under its own id, closed after the test.
    RDS *open(int max_row, int row_len, std::vector<RdsCol> cols, int flags) {
        RDS *set = rds_open(max_row, row_len, static_cast<int>(cols.size()), cols.data(), 0, flags, nullptr);
        if (set != nullptr) owned_.push_back(set);
        return set;
    }
    bool reported(const std::string &text) const {
        for (const std::string &e : rds_test::errors())
            if (e.find(text) != std::string::npos) return true;
        return false;
    }

    static inline zamo_test::TempDir tmp_;
    std::vector<RDS *> owned_;
};
