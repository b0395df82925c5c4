// A handle of the classic dialect is served by the classic seam's function of each operation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/tools_release.h"
#include "sql/Legacy/ClassicSqlSeam.h"
#include "sql/Legacy/SQLInterface.h"

namespace {

// The replacement functions of the seam capture nothing, so they log into this file-level vector,
// which SetUp empties before each test.
std::vector<std::string> gCalls;
int gQuery = 0;
// The address of gQuery serves as the classic query; the tests compare it and never read through
// it.
SqlId *query() { return reinterpret_cast<SqlId *>(&gQuery); }

class ClassicSeam : public testing::Test {
protected:
    void SetUp() override {
        saved = classic_sql_seam;
        release = get_DT_version();
        // is_GTEQ_Vorne() has to be false here: otherwise sql_parse would take the engine for
        // flags without a dialect bit and refuse SQL_PARSE_CLASSIC with 102.
        set_DT_version("okq61a");
        gCalls.clear();
        classic_sql_seam.parse = [](char *text, int transaction, int mode) {
            gCalls.push_back(std::string("parse ") + text + " " + std::to_string(transaction) + " " +
                             std::to_string(mode));
            return query();
        };
        classic_sql_seam.exec = [](SqlId *q, int company) {
            // A pointer other than the one parse returned adds " foreign", which breaks the exact
            // comparison of gCalls.
            gCalls.push_back("exec " + std::to_string(company) + (q == query() ? "" : " foreign"));
            return 0;
        };
        classic_sql_seam.fetch = [](SqlId *) {
            gCalls.push_back("fetch");
            kfx_errno = 110;
            return -1;
        };
        classic_sql_seam.close = [](SqlId *) {
            gCalls.push_back("close");
            return 7;
        };
        classic_sql_seam.action_type = [](SqlId *) { return 4; };
    }
    void TearDown() override {
        classic_sql_seam = saved;
        set_DT_version(release.c_str());
    }
    ClassicSqlSeam saved;
    std::string release;
};

TEST_F(ClassicSeam, EveryOperationOfAClassicHandleGoesToTheClassicSide) {
    char text[] = "select * from t";
    // No dialect bit before the Vorne release is the classic dialect; 0x001 and 0x080 are its modes.
    QPCStatement *handle = sql_parse(text, 3, 0x081);
    ASSERT_NE(handle, nullptr) << kfx_errno;
    EXPECT_EQ(sql_exec(handle, 12), 0);
    EXPECT_EQ(sql_fetch(handle), -1);
    EXPECT_EQ(kfx_errno, 110);
    EXPECT_EQ(sql_action_type(handle), 4);
    EXPECT_EQ(sql_close(handle), 7);
    // Flags 0x081 become mode 3: the quiet bit gives 1 and 0x080 gives 2. The action type is
    // missing from the list because its replacement logs nothing.
    EXPECT_EQ(gCalls, (std::vector<std::string>{"parse select * from t 3 3", "exec 12", "fetch", "close"}));
}

TEST_F(ClassicSeam, AClassicParseWithoutQueryOrReasonRefusesTheDialect) {
    // sql_parse starts with kfx_errno at 0, so a null query alone leaves no reason and
    // refuseDialect supplies 102.
    classic_sql_seam.parse = [](char *, int, int) -> SqlId * { return nullptr; };
    char text[] = "select * from t";
    EXPECT_EQ(sql_parse(text, 3, SQL_PARSE_CLASSIC | SQL_PARSE_QUIET), nullptr);
    EXPECT_EQ(kfx_errno, 102);
    classic_sql_seam.parse = [](char *, int, int) -> SqlId * {
        // With a reason set by the classic side refuseDialect is skipped, and the caller sees 302
        // instead of 102.
        kfx_errno = 302;
        return nullptr;
    };
    EXPECT_EQ(sql_parse(text, 3, SQL_PARSE_CLASSIC | SQL_PARSE_QUIET), nullptr);
    EXPECT_EQ(kfx_errno, 302);
}

}  // namespace
