// The child environment: the library path gains a directory once, in front or behind,
// and overlong texts are cut to the environment's limit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "al_1/al_time.h"
#include "al_1/system_vars.h"

namespace {

// Sets library path and home in the test's own environment, runs the system variable set-up and
// reads the variables back; a last test times the sleep calls. PathCase holds one library path
// before and after the call, with the directory to add and the side it goes to. The variables
// belong to the whole process, so both tests unset them at the end to leave nothing to later ones.
struct PathCase {
    const char *before;  // null: unset
    const char *directory;
    int prepend;
    const char *after;  // null: still unset
};

TEST(SystemVars, LibraryPath) {
    // A directory already in the path stays where it is, even when asked to go in front, and an
    // empty or null one adds nothing, not even a colon.
    const PathCase cases[] = {
        {nullptr, "/q/shlib", 0, "/q/shlib"},
        {"/a:/b", "/q/shlib", 0, "/a:/b:/q/shlib"},
        {"/a:/b", "/q/shlib", 1, "/q/shlib:/a:/b"},
        {"/a:/q/shlib:/b", "/q/shlib", 1, "/a:/q/shlib:/b"},
        {"/a", "", 0, "/a"},
        {nullptr, nullptr, 0, nullptr},
    };
    for (const PathCase &c : cases) {
        if (c.before != nullptr)
            setenv("LD_LIBRARY_PATH", c.before, 1);
        else
            unsetenv("LD_LIBRARY_PATH");
        EXPECT_EQ(setSystemVarsEx(c.directory, c.prepend), 0);
        const char *after = std::getenv("LD_LIBRARY_PATH");
        if (c.after == nullptr)
            EXPECT_EQ(after, nullptr);
        else
            EXPECT_STREQ(after, c.after) << (c.before ? c.before : "(unset)");
    }
    unsetenv("LD_LIBRARY_PATH");
}

TEST(SystemVars, OverlongTextsAreCut) {
    std::string longHome(3000, 'h');
    setenv("KELOHOME", longHome.c_str(), 1);
    std::string longPath(3000, 'p');
    setenv("LD_LIBRARY_PATH", longPath.c_str(), 1);
    testing::internal::CaptureStderr();
    setSystemVars("/x");
    std::string log = testing::internal::GetCapturedStderr();
    // The limit of 2048 counts name, '=', value and the NUL, which leaves 2047 visible characters:
    // "KELOHOME=" takes 9, so 2038 of the 3000 remain.
    EXPECT_EQ(std::string("KELOHOME=").size() + std::string(std::getenv("KELOHOME")).size(), 2047u);
    EXPECT_EQ(std::string("LD_LIBRARY_PATH=").size() + std::string(std::getenv("LD_LIBRARY_PATH")).size(), 2047u);
    EXPECT_NE(log.find("KELOHOME exceeds maximum of 2048 characters"), std::string::npos);
    EXPECT_NE(log.find("Value of environment variable LD_LIBRARY_PATH exceeds maximum of 2048"), std::string::npos);
    unsetenv("KELOHOME");
    unsetenv("LD_LIBRARY_PATH");
}

TEST(Sleep, WaitsAndReturnsItsArgument) {
    time_t before = 0;
    EXPECT_EQ(al_time(&before), before);
    struct timespec start, end;
    clock_gettime(CLOCK_MONOTONIC, &start);
    EXPECT_EQ(al_msleep(120), 120);
    EXPECT_EQ(al_usleep(30000), 30000);
    clock_gettime(CLOCK_MONOTONIC, &end);
    double waited = (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
    // 120 ms and 30000 us add up to 0.15 s. There is no upper bound, as a busy machine may wake
    // the process late.
    EXPECT_GE(waited, 0.15);
}

}  // namespace
