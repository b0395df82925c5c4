// Private files on Windows: owned by the user, with an access list of their own that lets in
// the owner alone, whatever the folder's list (checked where the file system keeps lists); a
// file that is not the user's own regular, singly linked file is refused before anything in it
// changes; appends go to the end whatever the position.
#include <windows.h>

#include <gtest/gtest.h>
#include <io.h>

#include <cerrno>
#include <initializer_list>
#include <string>
#include <vector>

#include "hal/hal.h"
#include "hal/hal_win_pwrite.h"
#include "private_access_win.h"
#include "temp_dir.h"

namespace {

void writeAndClose(int fd, const std::string &text) {
    ASSERT_GE(fd, 0);
    EXPECT_EQ(_write(fd, text.data(), static_cast<unsigned>(text.size())), static_cast<int>(text.size()));
    EXPECT_EQ(_close(fd), 0);
}

}  // namespace

TEST(PrivateFileWin, NewFileIsTheUsersReadableAndWritableAndOnlyOnce) {
    zamo_test::TempDir dir;
    const std::string path = dir.file("new");
    int fd = HAL_openPrivateFile(path.c_str(), HAL_PRIVATE_NEW);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(_write(fd, "abc", 3), 3);
    ASSERT_EQ(_lseeki64(fd, 0, SEEK_SET), 0);
    char back[4] = {};
    EXPECT_EQ(_read(fd, back, 3), 3);
    EXPECT_STREQ(back, "abc");
    _close(fd);
    zamo_test::expectOwnerOnly(path);

    ASSERT_TRUE(CreateDirectoryA(dir.file("folder").c_str(), nullptr));
    for (const char *taken : {"new", "folder"}) {
        SCOPED_TRACE(taken);
        errno = 0;
        EXPECT_EQ(HAL_openPrivateFile(dir.file(taken).c_str(), HAL_PRIVATE_NEW), -1);
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(dir.read("new"), "abc");
}

TEST(PrivateFileWin, OwnFilesAreAppendedOrTruncatedAndNarrowedOnlyWhenAsked) {
    zamo_test::TempDir dir;
    writeAndClose(HAL_openPrivateFile(dir.file("made").c_str(), HAL_PRIVATE_APPEND), "made\n");
    zamo_test::expectOwnerOnly(dir.file("made"));

    // A file made the ordinary way takes its folder's list until it is opened narrowed.
    dir.write("old", "kept\n");
    writeAndClose(HAL_openPrivateFile(dir.file("old").c_str(), HAL_PRIVATE_APPEND), "more\n");
    EXPECT_EQ(dir.read("old"), "kept\nmore\n");
    if (zamo_test::keepsAccessLists(dir.path())) {
        EXPECT_FALSE(zamo_test::accessOf(dir.file("old")).protectedList);
    }
    writeAndClose(HAL_openPrivateFile(dir.file("old").c_str(), HAL_PRIVATE_TRUNCATE | HAL_PRIVATE_NARROW), "new\n");
    EXPECT_EQ(dir.read("old"), "new\n");
    zamo_test::expectOwnerOnly(dir.file("old"));
    writeAndClose(HAL_openPrivateFile(dir.file("old").c_str(), HAL_PRIVATE_TRUNCATE), "");
    EXPECT_EQ(dir.read("old"), "");
}

// Processes appending to one file each write whole records: the system, not the position
// a descriptor holds, puts every write at the end.
TEST(PrivateFileWin, AppendsGoToTheEndWhateverThePosition) {
    zamo_test::TempDir dir;
    dir.write("log", "first\n");
    int one = HAL_openPrivateFile(dir.file("log").c_str(), HAL_PRIVATE_APPEND);
    int two = HAL_openPrivateFile(dir.file("log").c_str(), HAL_PRIVATE_APPEND);
    ASSERT_GE(one, 0);
    ASSERT_GE(two, 0);
    EXPECT_EQ(pwrite(one, "second\n", 7, 0), 7);
    EXPECT_EQ(pwrite(two, "third\n", 6, 0), 6);
    _close(one);
    _close(two);
    EXPECT_EQ(dir.read("log"), "first\nsecond\nthird\n");
}

TEST(PrivateFileWin, FoldersAndLinksAreRefusedUntouched) {
    zamo_test::TempDir dir;
    ASSERT_TRUE(CreateDirectoryA(dir.file("folder").c_str(), nullptr));
    dir.write("linked", "secret\n");
    ASSERT_TRUE(CreateHardLinkA(dir.file("second").c_str(), dir.file("linked").c_str(), nullptr));
    struct Case {
        std::string name;
        int error;
    };
    std::vector<Case> cases = {{"folder", EINVAL}, {"linked", EPERM}, {"second", EPERM}};
    // Symbolic links need a privilege; Wine 8.0 answers that it made one and makes nothing.
    const std::string symbolic = dir.file("symbolic");
    CreateSymbolicLinkA(symbolic.c_str(), dir.file("linked").c_str(), 0);
    const DWORD found = GetFileAttributesA(symbolic.c_str());
    if (found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_REPARSE_POINT))
        cases.push_back({"symbolic", ELOOP});
    for (const Case &c : cases) {
        for (int flags : std::initializer_list<int>{HAL_PRIVATE_APPEND, HAL_PRIVATE_TRUNCATE,
                                                    HAL_PRIVATE_TRUNCATE | HAL_PRIVATE_NARROW}) {
            SCOPED_TRACE(c.name + " flags " + std::to_string(flags));
            errno = 0;
            EXPECT_EQ(HAL_openPrivateFile(dir.file(c.name).c_str(), flags), -1);
            EXPECT_EQ(errno, c.error);
        }
    }
    EXPECT_EQ(dir.read("linked"), "secret\n");
    if (zamo_test::keepsAccessLists(dir.path())) {
        EXPECT_FALSE(zamo_test::accessOf(dir.file("linked")).protectedList);
    }
}
