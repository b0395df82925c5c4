// A copy of the sample installation for one test case, logged on as its super user `admin`
// with the case's table definitions; msqlite serves as `msqlite` and as `audit`.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_table.h"
#include "qpd/qpd.h"
#include "temp_dir.h"

namespace zamo_test {

// A column's big-endian integer in a row of the table, written and read.
inline void put_column(const _dd_table *table, std::vector<unsigned char> &row, const char *column, long v) {
    const _dd_column *c = ddcolumn_by_ddtable(table, column);
    ASSERT_NE(c, nullptr) << column;
    for (int i = c->size - 1; i >= 0; --i, v >>= 8) row[c->offset + i] = static_cast<unsigned char>(v);
}
inline long get_column(const _dd_table *table, const std::vector<unsigned char> &row, const char *column) {
    const _dd_column *c = ddcolumn_by_ddtable(table, column);
    uint32_t v = 0;
    for (int i = 0; i < c->size; ++i) v = v << 8 | row[c->offset + i];
    return c->size == 4 ? static_cast<int32_t>(v) : static_cast<long>(v);
}

inline int occurrences(const std::string &trace, const std::string &text) {
    int count = 0;
    for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1)) ++count;
    return count;
}

class SampleSession : public testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        root_ = dir_.file("qve");
        fs::copy(ZAMO_SAMPLE_QVE, root_, fs::copy_options::recursive);
        fs::remove_all(root_ + "/log");
        fs::create_directories(root_ + "/log");
        // Each case starts from empty driver files, without the sample's rows.
        fs::remove_all(root_ + "/data");
        fs::create_directories(root_ + "/data");
        fs::copy_file(root_ + "/lib/uxs_mbstore6.2.utft", root_ + "/lib/uxs_mbstore6.2",
                      fs::copy_options::overwrite_existing);
        struct passwd *self = getpwuid(getuid());
        std::ofstream(root_ + "/lib/user/u/uadmin", std::ios::app) << "unixuser: " << self->pw_name << "\n";
        std::ofstream(root_ + "/lib/ipc_info") << "msqlite p " MSQLITE_PROGRAM "\naudit p " MSQLITE_PROGRAM "\n";
        setenv("QVE", root_.c_str(), 1);
        setenv("QVE_USER", "admin", 1);
        setenv("LD_LIBRARY_PATH", UXSCONVERT_DIR, 1);
        for (const char *name :
             {"QVE_REM", "KFX_DEBUG", "DB_MANUAL", "KFX_DRIVER", "USR_DBC_RES", "QVE_TMP", "KFX_ALWAYS_FLUSH"})
            unsetenv(name);
    }

    // Log-off closes the case's tables, frees their sets and stops the drivers.
    void TearDown() override {
        if (kfx_info.logged_on) kfx_logoff();
    }

    // The table definitions of the case, then start and log on.
    void logOn(const std::string &servers) {
        std::ofstream(root_ + "/lib/tabledef6.2") << "*:*:" << servers << "\n";
        ASSERT_EQ(kfx_init_api("dbc_table_tests", 1, 0, nullptr), 0);
        ASSERT_EQ(kfx_logon("zamo"), 0) << log();
    }
    // An msqlite driver on its own file of the case, with further settings.
    std::string db(const std::string &name, const std::string &settings = "") const {
        return "msqlite(db=" + root_ + "/data/" + name + ".db" + settings + ")";
    }
    std::string log() const {
        std::ifstream in(root_ + "/log/log.dbc_table_tests");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    kfx_cursor *handle(const char *table, const char *transaction = "t1", int company = 1) {
        int t = kfx_start_session(transaction);
        kfx_cursor *h = nullptr;
        EXPECT_EQ(kfx_open(&h, table, company, nullptr, 0, t), 0) << kfx_errno << log();
        return h;
    }
    kfx_internal_cursor *open(const char *table, const char *transaction = "t1", int company = 1) {
        kfx_cursor *h = handle(table, transaction, company);
        kfx_internal_cursor *cursor = nullptr;
        if (h) {
            EXPECT_EQ(kfx_get_internal_cursor(&cursor, h, company), 0) << kfx_errno << log();
        }
        return cursor;
    }
    static uint32_t word(int code) { return static_cast<uint32_t>(code) | type_commu_table_action(code); }

    TempDir dir_;
    std::string root_;
};

}  // namespace zamo_test
