// Absolute names of the Windows build: drive roots and shares need no working directory.
#include <gtest/gtest.h>

#include <string>

#include "al_1/paths.h"

TEST(WindowsPaths, DriveRootsAndSharesAreAbsolute) {
    struct Case {
        const char *path;
        int absolute;
    } cases[] = {{"C:/Kelo/qve", 1}, {"z:\\tmp\\qve", 1}, {"\\\\host\\share\\qve", 1}, {"/tmp/qve", 1}, {"C:qve", 0},
                 {"qve/lib", 0},     {"1:/qve", 0}};
    for (const Case &c : cases) EXPECT_EQ(PathIsAbsolute(c.path), c.absolute) << c.path;
}

TEST(WindowsPaths, AnAbsoluteNameKeepsItsDrive) {
    char out[4096];
    ASSERT_EQ(make_absolute_path("Z:/tmp/qve/./shlib/../shlib/UxsConvert.dll", out), 0);
    EXPECT_EQ(std::string(out), "Z:/tmp/qve/shlib/UxsConvert.dll");
}
