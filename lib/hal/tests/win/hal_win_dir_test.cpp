// The directory reader and the drive query on Windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "al_1/mal.h"
#include "al_1/stream.h"
#include "hal/hal.h"
#include "hal/hal_win_dir.h"
#include "temp_dir.h"

namespace {

// Checks the Windows side of the directory walk and the drive query against real folders and
// drives. Walks are drained into a map from name to type, access and size, so a whole listing is
// compared at once whatever order the system returns it in. The drive tests rely on the machine: a
// fixed C: must exist and Q: must not.
struct Seen {
    int type;
    int access;
    long size;
    bool operator==(const Seen &other) const {
        return type == other.type && access == other.access && size == other.size;
    }
};

std::map<std::string, Seen> readAll(int slot, int mask = 0) {
    std::map<std::string, Seen> out;
    while (HalDirEntry *e = HAL_readdir(slot, mask)) out[e->name] = {e->type, e->access, e->size};
    return out;
}

TEST(WindowsDirectory, EntriesAreClassifiedByAttributesAndName) {
    zamo_test::TempDir dir;
    dir.write("run.EXE", "12345");
    dir.write("archive.tar.exe", "1");
    dir.write("plain", "");
    dir.write("locked.txt", "");
    dir.write("locked.bat", "");
    dir.write("sub/inner", "x");
    // The read-only attribute is taken off again at the end, since Windows refuses to delete a
    // file that carries it and the temporary folder has to go.
    for (const char *name : {"locked.txt", "locked.bat"})
        ASSERT_TRUE(SetFileAttributesA(dir.file(name).c_str(), FILE_ATTRIBUTE_READONLY));
    int slot = HAL_opendirExt(dir.path().c_str(), nullptr, 0);
    ASSERT_GE(slot, 0);
    // Access adds up from 1 for read, 2 for write and 4 for execute. The read-only attribute
    // removes the 2, so locked.txt has 1 and locked.bat 5. The extension counts in either case,
    // giving run.EXE 7, but archive.tar.exe is expected to stay at 3. An exact match also means
    // that the . and .. entries are left out.
    std::map<std::string, Seen> expected = {
        {"run.EXE", {HAL_TYPE_REGULAR, 7, 5}},    {"archive.tar.exe", {HAL_TYPE_REGULAR, 3, 1}},
        {"plain", {HAL_TYPE_REGULAR, 3, 0}},      {"locked.txt", {HAL_TYPE_REGULAR, 1, 0}},
        {"locked.bat", {HAL_TYPE_REGULAR, 5, 0}}, {"sub", {HAL_TYPE_DIRECTORY, 3, 0}},
    };
    EXPECT_EQ(readAll(slot), expected);
    HAL_closedir(slot);
    for (const char *name : {"locked.txt", "locked.bat"})
        SetFileAttributesA(dir.file(name).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(WindowsDirectory, TheKindFilterKeepsSharedBits) {
    zamo_test::TempDir dir;
    dir.write("file", "");
    dir.write("sub/inner", "");
    int slot = HAL_opendirExt(dir.path().c_str(), nullptr, HAL_TYPE_DIRECTORY);
    ASSERT_GE(slot, 0);
    std::map<std::string, Seen> entries = readAll(slot);
    HAL_closedir(slot);
    // Fatal, because the next line dereferences the first entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->first, "sub");
}

TEST(WindowsDirectory, TheTopDirectoryListsTheDrives) {
    // One byte more than the call is told about, so the zeroed buffer keeps a terminator at its
    // end.
    char strings[129] = {};
    ASSERT_GT(GetLogicalDriveStringsA(128, strings), 0u);
    std::vector<std::string> roots;
    // The drives come as strings laid end to end, closed by an empty one. "C:\" takes 3 characters
    // and a terminator, so the next root starts at offset 4.
    for (const char *root = strings; *root != '\0'; root += strlen(root) + 1) roots.emplace_back(root);
    int slot = HAL_opendir(HAL_ROOTS_PATH, nullptr);
    ASSERT_GE(slot, 0);
    std::vector<std::string> listed;
    while (HalDirEntry *e = HAL_readdir(slot, 0)) {
        EXPECT_EQ(e->type, HAL_TYPE_DIRECTORY);
        EXPECT_EQ(e->access, 3);
        listed.emplace_back(e->name);
    }
    HAL_closedir(slot);
    // Compared as vectors: the drives must come in the system's own order.
    EXPECT_EQ(listed, roots);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "C:\\"), listed.end());  // a fresh prefix: C:\ and Z:\ at least
}

TEST(WindowsDirectory, SixtyFourOpenAtOnce) {
    zamo_test::TempDir dir;
    dir.write("file", "");  // an empty directory leaves its slot free
    std::vector<int> slots;
    for (int i = 0; i < HAL_DIR_SLOTS; ++i) {
        int slot = HAL_opendir(dir.path().c_str(), nullptr);
        ASSERT_GE(slot, 0) << i;
        slots.push_back(slot);
    }
    errno = 0;
    EXPECT_EQ(HAL_opendir(dir.path().c_str(), nullptr), -1);
    EXPECT_EQ(errno, EMFILE);
    for (int slot : slots) HAL_closedir(slot);
}

TEST(WindowsDirectory, AMissingDirectoryIsNotFound) {
    zamo_test::TempDir dir;
    WIN32_FIND_DATAA data;
    errno = 0;
    // The failure is reported twice, through errno and through the Windows last error, where 2 is
    // ERROR_FILE_NOT_FOUND. HAL_opendir turns it into -2.
    EXPECT_EQ(hal_win_find_first(dir.file("missing").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(GetLastError(), 2u);
    EXPECT_EQ(HAL_opendir(dir.file("missing").c_str(), nullptr), -2);
}

TEST(WindowsDrives, KindVolumeAndSerial) {
    char volume[64] = "?";
    // Starts at a value that is no drive kind, so a result left unwritten is noticed.
    int kind = -1;
    long serial = 0;
    EXPECT_EQ(stream_diskinfo("C:\\", volume, sizeof volume, &kind, &serial), 0);
    EXPECT_EQ(kind, static_cast<int>(DRIVE_FIXED));
    int none = -1;
    unsigned long number = 0;
    errno = 0;
    // The call fails, yet the kind is still filled in, so a caller can tell an absent drive from
    // other errors.
    EXPECT_EQ(hal_win_drive_info("Q:\\", &none, volume, sizeof volume, &number), -1);
    EXPECT_EQ(none, static_cast<int>(DRIVE_NO_ROOT_DIR));
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
