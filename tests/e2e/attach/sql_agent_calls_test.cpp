// Where the database client calls the SQL agent client: before every table action, when a
// driver session is detached and when a driver is stopped, against msqlite.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "al_1/kfx_errno.h"
#include "dbc/dbc_layers.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_server.h"
#include "sample_session.h"

namespace {

class SqlAgentCalls : public zamo_test::SampleSession {
protected:
    void SetUp() override {
        SampleSession::SetUp();
        saved = dbc_layers;
        // Markers in the request trace, so that the order of the calls shows.
        dbc_layers.sql_agent_flush_session = [](_kfx_session *) { std::fprintf(stderr, "[flush session]\n"); };
        dbc_layers.sql_agent_end_server = [](_kfx_server *) { std::fprintf(stderr, "[end server]\n"); };
    }
    void TearDown() override {
        SampleSession::TearDown();
        dbc_layers = saved;
    }
    DbcLayers saved;
};

TEST_F(SqlAgentCalls, EveryTableActionSessionEndAndDriverStopCallsTheAgentClient) {
    setenv("KFX_DEBUG", "2", 1);
    logOn(db("sample"));
    kfx_cursor *h = handle("pylin500");
    ASSERT_NE(h, nullptr);
    testing::internal::CaptureStderr();
    uint32_t argument = 0;
    EXPECT_EQ(kfx_exec_table(h, KFX_CREATE_TABLE, &argument, 1), 0) << kfx_errno;
    argument = 0;
    EXPECT_EQ(kfx_exec_table(h, KFX_CLEAR_TABLE, &argument, 1), 0) << kfx_errno;
    EXPECT_EQ(kfx_logoff(), 0);
    std::string trace = testing::internal::GetCapturedStderr();
    // Each table action is preceded by a flush, with nothing queued.
    size_t first = trace.find("-> EXE_TBL_CNTR");
    ASSERT_NE(first, std::string::npos) << trace;
    size_t second = trace.find("-> EXE_TBL_CNTR", first + 1);
    ASSERT_NE(second, std::string::npos) << trace;
    EXPECT_EQ(zamo_test::occurrences(trace.substr(0, first), "[flush session]"), 1) << trace;
    EXPECT_EQ(zamo_test::occurrences(trace.substr(first, second - first), "[flush session]"), 1) << trace;
    // Log-off detaches the session after a flush and ends the driver before it is detached.
    size_t detachSession = trace.find("DET_SESSION", second);
    size_t endServer = trace.find("[end server]", second);
    size_t detachServer = trace.find("-> DET_SERVER", second);
    ASSERT_NE(detachSession, std::string::npos) << trace;
    ASSERT_NE(endServer, std::string::npos) << trace;
    ASSERT_NE(detachServer, std::string::npos) << trace;
    EXPECT_NE(trace.rfind("[flush session]", detachSession), std::string::npos);
    EXPECT_GT(trace.rfind("[flush session]", detachSession), second);
    EXPECT_LT(detachSession, endServer);
    EXPECT_LT(endServer, detachServer);
}

}  // namespace
