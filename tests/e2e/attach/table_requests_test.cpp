// Table handles and the requests on driver sessions against real msqlite drivers: each case
// logs on to a copy of the sample installation as its super user and works through the
// client's entry points.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "al_1/kfx_errno.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_table.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

int occurrences(const std::string &trace, const std::string &text) {
    int count = 0;
    for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1)) ++count;
    return count;
}

class TableRequests : public testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.file("qve");
        fs::copy(ZAMO_SAMPLE_QVE, root_, fs::copy_options::recursive);
        fs::remove_all(root_ + "/log");
        fs::create_directories(root_ + "/log");
        fs::create_directories(root_ + "/data");
        fs::copy_file(root_ + "/lib/uxs_mbstore6.2.utft", root_ + "/lib/uxs_mbstore6.2",
                      fs::copy_options::overwrite_existing);
        struct passwd *self = getpwuid(getuid());
        std::ofstream(root_ + "/lib/user/u/uadmin", std::ios::app) << "unixuser: " << self->pw_name << "\n";
        std::ofstream(root_ + "/lib/ipc_info") << "msqlite p " MSQLITE_PROGRAM "\n";
        setenv("QVE", root_.c_str(), 1);
        setenv("QVE_USER", "admin", 1);
        setenv("LD_LIBRARY_PATH", UXSCONVERT_DIR, 1);
        for (const char *name : {"QVE_REM", "KFX_DEBUG", "DB_MANUAL", "KFX_DRIVER", "USR_DBC_RES", "QVE_TMP"})
            unsetenv(name);
    }

    void logOn(const std::string &servers) {
        std::ofstream(root_ + "/lib/tabledef6.2") << "*:*:" << servers << "\n";
        ASSERT_EQ(kfx_init_api("dbc_table_tests", 1, 0, nullptr), 0);
        ASSERT_EQ(kfx_logon("zamo"), 0) << log();
    }
    std::string db(const char *name) const { return "msqlite(db=" + root_ + "/data/" + name + ".db)"; }
    std::string log() const {
        std::ifstream in(root_ + "/log/log.dbc_table_tests");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    kfx_internal_cursor *open(const char *table, int company = 1) {
        int t = kfx_start_session("t1");
        kfx_cursor *handle = nullptr;
        EXPECT_EQ(kfx_open(&handle, table, company, nullptr, 0, t), 0) << kfx_errno << log();
        if (!handle) return nullptr;
        kfx_internal_cursor *cursor = nullptr;
        EXPECT_EQ(kfx_get_internal_cursor(&cursor, handle, company), 0) << kfx_errno << log();
        return cursor;
    }
    static uint32_t word(int code) { return static_cast<uint32_t>(code) | type_commu_table_action(code); }

    zamo_test::TempDir dir_;
    std::string root_;
};

TEST_F(TableRequests, OpenRefusesWhatItCannotMap) {
    logOn(db("sample"));
    int t = kfx_start_session("t1");
    kfx_cursor *handle = nullptr;
    EXPECT_EQ(kfx_open(&handle, "", 1, nullptr, 0, t), -1);
    EXPECT_EQ(kfx_errno, 215);
    EXPECT_EQ(kfx_open(&handle, "zzzzz999", 1, nullptr, 0, t), -1);
    EXPECT_EQ(kfx_errno, 513);
    int value = 0;
    kfx_bind binds[] = {{&value, 4, 1, "pylin500.nosuch", 3}};
    EXPECT_EQ(kfx_open(&handle, "pylin500", 1, binds, 1, t), -1);
    EXPECT_EQ(kfx_errno, 504);
    kfx_bind null_variable[] = {{nullptr, 4, 1, "pylin500.linno", 3}};
    EXPECT_EQ(kfx_open(&handle, "pylin500", 1, null_variable, 1, t), -1);
    EXPECT_EQ(kfx_errno, 503);
    EXPECT_EQ(kfx_open(&handle, "pylin500", 1, nullptr, 0, 200), -1);
    EXPECT_EQ(kfx_errno, 518);
}

// The driver lacks the dictionary: it answers 513, gets the table's dictionary and the
// request again.
TEST_F(TableRequests, AMissingDictionaryIsSentAndTheRequestRepeated) {
    setenv("KFX_DEBUG", "2", 1);
    logOn(db("sample"));
    kfx_internal_cursor *cursor = open("pylin500");
    ASSERT_NE(cursor, nullptr);
    uint32_t argument = 0;
    testing::internal::CaptureStderr();
    int result = kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument);
    std::string trace = testing::internal::GetCapturedStderr();
    ASSERT_EQ(result, 0) << kfx_errno << trace << log();
    EXPECT_EQ(occurrences(trace, "-> DD_INFO_TABLE: send DD of pylin500 compnr 001"), 1) << trace;
    EXPECT_EQ(occurrences(trace, "-> EXE_TBL_CNTR on s_id "), 1) << trace;
    EXPECT_EQ(occurrences(trace, "Some DD missing: 1:"), 1) << trace;
    EXPECT_EQ(occurrences(trace, "<- EXE_TBL_CNTR ok; arg = 0"), 1) << trace;
    argument = 0;
    EXPECT_EQ(kfx_do_exec_table(cursor, word(KFX_NR_ROWS), &argument), 0) << kfx_errno;
    EXPECT_EQ(argument, 0u);
}

// A mirrored create that fails on the second file is dropped again on the first.
TEST_F(TableRequests, AFailedMirroredCreateIsUndone) {
    setenv("KFX_DEBUG", "2", 1);
    logOn(db("first") + "&" + db("second"));
    kfx_internal_cursor *cursor = open("pylin500");
    ASSERT_NE(cursor, nullptr);
    ASSERT_NE(cursor->next_copy, nullptr);
    uint32_t argument = 0;
    // The table exists on the second file already.
    ASSERT_EQ(kfx_do_exec_table(cursor->next_copy, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno << log();
    testing::internal::CaptureStderr();
    int result = kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument);
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, -1);
    EXPECT_EQ(kfx_errno, 507) << trace;
    EXPECT_EQ(occurrences(trace, "action drop_table"), 1) << trace;
    EXPECT_NE(log().find("error in copy db on 'pylin500' error 507"), std::string::npos) << log();
    // The undo left the first file without the table: with the second dropped, the mirrored
    // create works.
    testing::internal::CaptureStderr();
    EXPECT_EQ(kfx_do_exec_table(cursor->next_copy, word(KFX_DROP_TABLE), &argument), 0);
    result = kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0) << kfx_errno;
}

}  // namespace
