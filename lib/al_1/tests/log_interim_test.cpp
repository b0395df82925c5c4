// The interim log writes a framed block to standard error and keeps errno.
#include <gtest/gtest.h>

#include <cerrno>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"

TEST(LogInterim, WritesFramedBlockAndKeepsErrno) {
    testing::internal::CaptureStderr();
    errno = ENOENT;
    kfx_errno = 111;
    LOG_MESG("test", LOG_WARNING, "value %d", 42);
    EXPECT_EQ(errno, ENOENT);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("S T A R T of Warning message"), std::string::npos);
    EXPECT_NE(out.find("keyword: test"), std::string::npos);
    EXPECT_NE(out.find("Log_mesg: value 42"), std::string::npos);
    EXPECT_NE(out.find("kfx_errno 111"), std::string::npos);
    kfx_errno = 0;
}
