// The activity log on Windows: a new file is the user's alone; the user's own file is appended
// to, a hard-linked one refused with nothing written.
#include <windows.h>

#include <gtest/gtest.h>
#include <io.h>

#include <string>

#include "private_access_win.h"
#include "temp_dir.h"
#include "vorp/vorp_io.h"

namespace {

void append(const std::string &path, const std::string &text) {
    int fd = vorp_open_append(path);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(_write(fd, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    _close(fd);
}

}  // namespace

TEST(VorpFileWin, TheLogIsTheUsersAloneAndOnlyItsOwnSinglyLinkedFileIsAppendedTo) {
    zamo_test::TempDir dir;
    const std::string path = dir.file("vorp.log");
    append(path, "one");
    zamo_test::expectOwnerOnly(path);
    append(path, "two");
    EXPECT_EQ(dir.read("vorp.log"), "onetwo");

    ASSERT_TRUE(CreateHardLinkA(dir.file("second").c_str(), path.c_str(), nullptr));
    EXPECT_EQ(vorp_open_append(path), -1);
    EXPECT_EQ(vorp_open_append(dir.file("second")), -1);
    EXPECT_EQ(dir.read("vorp.log"), "onetwo");
}
