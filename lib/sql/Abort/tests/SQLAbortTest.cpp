// The internal stop writes its exact text to standard error and the log, then ends the process.
#include "sql/Abort/SQLAbort.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "al_1/startup.h"
#include "al_1/tests/log_fixture.h"

// The death test runs the call in a child process and matches its standard error against a regular
// expression, hence the escaped dot.
TEST(SQLAbortDeathTest, WritesFileLineAndMessageThenAborts) {
    EXPECT_DEATH(SQLAbort("lib/sql/Common/SQLUtil", 42, "Unexpected type %d", 128),
                 "SQL processor stopped in file lib/sql/Common/SQLUtil, line 42\\.\nInternal error:\n"
                 "Unexpected type 128\n");
}

TEST(SQLAbortDeathTest, CutsOverlongMessagesToItsBuffer) {
    // The buffer holds 1028 bytes, one of them for the closing zero, so 1027 of the 5000
    // characters remain. The newline after them proves the cut.
    std::string longText(5000, 'x');
    EXPECT_DEATH(SQLAbort("f", 1, "%s", longText.c_str()), "Internal error:\nx{1027}\n");
}

class SQLAbortLogTest : public LogTest {};

TEST_F(SQLAbortLogTest, LogsAnErrorBlockWithTheCallersPosition) {
    // The environment and log name are set inside the child, so this process keeps its own; the
    // log file outlives the child and is read afterwards.
    EXPECT_DEATH(
        {
            setenv("QVE_SHLIB", UXS_CONVERT_LIBRARY_DIR, 1);
            setenv("CORE", "1", 1);
            log_set_progname("sqlabort", LOG_DEST_FILE);
            SQLAbort("lib/sql/Common/SQLUtil", 7, "Unexpected JoinType %d", 9);
        },
        "SQL processor stopped in file lib/sql/Common/SQLUtil, line 7");
    std::string log = readFile(logDirectory + "/log.sqlabort");
    EXPECT_NE(log.find("S T A R T of Error message"), std::string::npos) << log;
    EXPECT_NE(log.find("Log message called from lib/sql/Common/SQLUtil: #7 keyword: SQL"), std::string::npos) << log;
    EXPECT_NE(log.find("Log_mesg: SQL processor stopped. Internal error:"), std::string::npos) << log;
    EXPECT_NE(log.find("Unexpected JoinType 9"), std::string::npos) << log;
}
