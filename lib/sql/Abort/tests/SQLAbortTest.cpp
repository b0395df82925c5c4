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
