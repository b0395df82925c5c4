// The internal stop writes its exact text to standard error and ends the process.
#include "sql/Abort/SQLAbort.h"

#include <gtest/gtest.h>

TEST(SQLAbortDeathTest, WritesFileLineAndMessageThenAborts) {
    EXPECT_DEATH(SQLAbort("lib/sql/Common/SQLUtil", 42, "Unexpected type %d", 128),
                 "SQL processor stopped in file lib/sql/Common/SQLUtil, line 42\\.\nInternal error:\n"
                 "Unexpected type 128\n");
}

TEST(SQLAbortDeathTest, CutsOverlongMessagesToItsBuffer) {
    std::string longText(5000, 'x');
    EXPECT_DEATH(SQLAbort("f", 1, "%s", longText.c_str()), "Internal error:\nx{1027}\n");
}

TEST(SQLAbortDeathTest, LogsAnErrorBlockWithTheCallersPosition) {
    EXPECT_DEATH(SQLAbort("lib/sql/Common/SQLUtil", 7, "Unexpected JoinType %d", 9),
                 "S T A R T of Error message.*lib/sql/Common/SQLUtil: #7 keyword: SQL.*"
                 "SQL processor stopped\\. Internal error:\nUnexpected JoinType 9");
}
