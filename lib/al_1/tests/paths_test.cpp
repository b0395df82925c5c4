// Path utilities: base and directory names, absolute paths and directory creation.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "al_1/paths.h"
#include "config_fixture.h"

// Splits paths into base and directory names, finds slashes, makes paths absolute and creates
// directories. The string tests need no setup. The PathsInDirectory tests take a directory from
// ConfigFixture, and relative names resolve against it, so "a/./b/../c" ends up as "/a/c" below
// dir_.path().
TEST(Paths, BaseAndDirectoryNames) {
    struct Case {
        const char *path, *base, *directory;
    };
    const Case cases[] = {
        {"host!/usr/bin/zamo", "zamo", "host!/usr/bin"},
        {"/zamo", "zamo", "/"},
        {"/usr/lib/", "", "/usr"},
        {"/usr", "usr", "/"},
        {"zamo", "zamo", "."},
        {"///", "", "/"},
        {"a//b", "b", "a"},
        {"", "", "."},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(al_basename(c.path), c.base) << c.path;
        char out[64];
        EXPECT_STREQ(al_dirname(c.path, out, sizeof out), c.directory) << c.path;
    }
    char in_place[] = "/a/b/c";
    // Input and output may be the same buffer.
    EXPECT_STREQ(al_dirname(in_place, in_place, sizeof in_place), "/a/b");
    EXPECT_STREQ(al_dirname("/abcdef/x", nullptr, 0), "/abcdef");
    char tiny[4];
    // Four bytes hold three characters and the terminator, so the result is cut to fit.
    EXPECT_STREQ(al_dirname("/abcdef/x", tiny, sizeof tiny), "/ab");
}

TEST(Paths, Slashes) {
    const char *path = "a/b/c";
    EXPECT_EQ(FindFirstSlash(path), path + 1);
    EXPECT_EQ(FindLastSlash(path), path + 3);
    // The second argument is a length: only "a/" is searched, so the slash at index 3 stays
    // unseen.
    EXPECT_EQ(_FindLastSlash(path, 2), path + 1);
    EXPECT_EQ(FindLastSlash("abc"), nullptr);
    EXPECT_TRUE(PathIsAbsolute("/x"));
    EXPECT_FALSE(PathIsAbsolute("x"));
}

using PathsInDirectory = ConfigFixture;

TEST_F(PathsInDirectory, AbsolutePaths) {
    char out[4096];
    ASSERT_EQ(make_absolute_path("a/./b/../c", out), 0);
    EXPECT_EQ(std::string(out), dir_.path() + "/a/c");
    ASSERT_EQ(make_absolute_path("/x//y/./z", out), 0);
    EXPECT_STREQ(out, "/x/y/z");
    // Going above the root is an error, not clamped to "/".
    EXPECT_EQ(make_absolute_path("/../x", out), -1);
}

TEST_F(PathsInDirectory, MakeDirCreatesWhatIsMissing) {
    dir_.write("x/.keep", "");
    EXPECT_EQ(make_dir("x"), 0);
    // 1 means something was created, 0 that the directory already existed, -1 failure.
    EXPECT_EQ(make_dir("x/y/z"), 1);
    struct stat info;
    EXPECT_EQ(stat(dir_.file("x/y/z").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(make_dir((dir_.path() + "/abs/one/").c_str()), 1);
    EXPECT_EQ(make_dir(dir_.file("abs/one").c_str()), 0);
    errno = 0;
    EXPECT_EQ(make_dir(""), -1);
    EXPECT_EQ(errno, EINVAL);
    dir_.write("file", "");
    EXPECT_EQ(make_dir("file/sub"), -1);
}
