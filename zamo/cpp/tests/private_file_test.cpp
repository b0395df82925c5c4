// Trace and capture files: the file at the path is judged before anything in it changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "PrivateFile.h"
#include "temp_dir.h"

namespace {

// Uses lstat, so a symbolic link is judged itself and not its target. The mask drops the file type
// bits. A file that cannot be examined gives 0, which none of the tests expects.
unsigned modeOf(const std::string &path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// Closes the stream as well, so the text has reached the file before the caller reads it back. The
// stream must not be used afterwards.
void writeThrough(std::FILE *stream, const char *text) {
    std::fputs(text, stream);
    std::fclose(stream);
}

}  // namespace

TEST(PrivateFile, OwnFilesAreNarrowedAndTruncatedOrAppended) {
    zamo_test::TempDir dir;
    std::FILE *fresh = openPrivateFile(dir.file("new").c_str(), false);
    ASSERT_NE(fresh, nullptr);
    writeThrough(fresh, "x");
    EXPECT_EQ(modeOf(dir.file("new")), 0600u);

    // The mode is set with chmod because the umask does not limit it. The file really is 0666
    // before the call, and the 0600 found later comes from openPrivateFile.
    dir.write("old", "old contents");
    ::chmod(dir.file("old").c_str(), 0666);
    std::FILE *truncated = openPrivateFile(dir.file("old").c_str(), false);
    ASSERT_NE(truncated, nullptr);
    writeThrough(truncated, "new");
    EXPECT_EQ(dir.read("old"), "new");
    EXPECT_EQ(modeOf(dir.file("old")), 0600u);

    std::FILE *appended = openPrivateFile(dir.file("old").c_str(), true);
    ASSERT_NE(appended, nullptr);
    writeThrough(appended, "+more");
    EXPECT_EQ(dir.read("old"), "new+more");
}

TEST(PrivateFile, RefusedFilesKeepTheirContentsAndMode) {
    zamo_test::TempDir dir;
    dir.write("target", "keep me");
    ::chmod(dir.file("target").c_str(), 0666);
    std::filesystem::create_symlink(dir.file("target"), dir.file("symlink"));
    // The hard link raises the link count of the target to 2. That is why the target is refused
    // under its own name too, although the process owns it.
    std::filesystem::create_hard_link(dir.file("target"), dir.file("hardlink"));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    struct Case {
        const char *name;
        int error;
    } cases[] = {
        {"symlink", ELOOP}, {"hardlink", EPERM}, {"target", EPERM}, {"fifo", ENXIO}};  // a FIFO without reader: no hang
    for (const Case &c : cases) {
        for (bool append : {false, true}) {
            // Cleared so that an error left by an earlier case cannot satisfy the check below.
            errno = 0;
            EXPECT_EQ(openPrivateFile(dir.file(c.name).c_str(), append), nullptr) << c.name;
            EXPECT_EQ(errno, c.error) << c.name;
            // Checked after each refusal, for truncating and appending alike: opening with
            // truncation before judging the file would already have emptied it.
            EXPECT_EQ(dir.read("target"), "keep me") << c.name;
            EXPECT_EQ(modeOf(dir.file("target")), 0666u) << c.name;
        }
    }
}

TEST(PrivateFile, AnotherUsersFileIsNeitherEmptiedNorNarrowed) {
    zamo_test::TempDir dir;
    dir.write("theirs", "their data");
    ::chmod(dir.file("theirs").c_str(), 0666);
    // A group of -1 leaves the group unchanged. Only a privileged process can give a file away,
    // and file permissions would not stop such a process, so the refusal has to come from looking
    // at the owner.
    if (::chown(dir.file("theirs").c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0)
        GTEST_SKIP() << "files of another user can only be made by root";
    for (bool append : {false, true}) {
        errno = 0;
        EXPECT_EQ(openPrivateFile(dir.file("theirs").c_str(), append), nullptr);
        EXPECT_EQ(errno, EPERM);
        EXPECT_EQ(dir.read("theirs"), "their data");
        EXPECT_EQ(modeOf(dir.file("theirs")), 0666u);
    }
}
