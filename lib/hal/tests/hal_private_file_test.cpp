// Private files: made 0600 and only once for NEW; an existing file appended to or truncated
// only when it is the user's own regular file with one name, narrowed only when asked; links,
// FIFOs and folders refused with nothing changed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <initializer_list>
#include <string>

#include "hal/hal.h"
#include "temp_dir.h"

namespace {

// Checks how HAL_openPrivateFile creates, appends to, truncates and refuses files on POSIX
// systems. The tests look at the descriptor or errno it returns and then at the disk, because a
// refused call must also leave content and permissions as they were. modeOf does not follow links
// and gives 0 for a path it cannot examine, so a missing file cannot pass for a 0600 one.
mode_t modeOf(const std::string &path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// Takes over the descriptor and closes it. A negative one fails the check and ends this helper
// only; the calling test goes on.
void writeAndClose(int fd, const std::string &text) {
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    EXPECT_EQ(close(fd), 0);
}

TEST(HalPrivateFile, NewFileIsMadePrivateReadableAndOnlyOnce) {
    zamo_test::TempDir dir;
    const std::string path = dir.file("new");
    int fd = HAL_openPrivateFile(path.c_str(), HAL_PRIVATE_NEW);
    ASSERT_GE(fd, 0);
    // Close-on-exec keeps the descriptor from being inherited by programs the process starts.
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ASSERT_EQ(write(fd, "abc", 3), 3);
    char back[4] = {};
    // Reading back through the same descriptor shows that a new file is opened for reading as well
    // as writing.
    EXPECT_EQ(pread(fd, back, 3, 0), 3);
    EXPECT_STREQ(back, "abc");
    close(fd);
    EXPECT_EQ(modeOf(path), 0600u);
    // The link dangles on purpose: a create that followed it would make the file elsewhere, which
    // the last check rules out.
    ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), dir.file("link").c_str()), 0);
    for (const char *taken : {"new", "link"}) {
        SCOPED_TRACE(taken);
        errno = 0;
        EXPECT_EQ(HAL_openPrivateFile(dir.file(taken).c_str(), HAL_PRIVATE_NEW), -1);
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(dir.read("new"), "abc");
    EXPECT_EQ(access(dir.file("elsewhere").c_str(), F_OK), -1);
}

TEST(HalPrivateFile, OwnFilesAreAppendedOrTruncatedAndNarrowedOnlyWhenAsked) {
    zamo_test::TempDir dir;
    dir.write("old", "kept\n");
    ASSERT_EQ(chmod(dir.file("old").c_str(), 0644), 0);
    int fd = HAL_openPrivateFile(dir.file("old").c_str(), HAL_PRIVATE_APPEND);
    ASSERT_GE(fd, 0);
    // Append must be on and non-blocking off, so a non-blocking open must not leave its flag on
    // the descriptor the caller gets.
    EXPECT_EQ(fcntl(fd, F_GETFL) & (O_APPEND | O_NONBLOCK), O_APPEND);
    writeAndClose(fd, "more\n");
    EXPECT_EQ(dir.read("old"), "kept\nmore\n");
    EXPECT_EQ(modeOf(dir.file("old")), 0644u);
    writeAndClose(HAL_openPrivateFile(dir.file("old").c_str(), HAL_PRIVATE_TRUNCATE | HAL_PRIVATE_NARROW), "new\n");
    EXPECT_EQ(dir.read("old"), "new\n");
    EXPECT_EQ(modeOf(dir.file("old")), 0600u);
    // A missing file is created by TRUNCATE too, and is 0600 without NARROW being asked for.
    writeAndClose(HAL_openPrivateFile(dir.file("made").c_str(), HAL_PRIVATE_TRUNCATE), "made\n");
    EXPECT_EQ(modeOf(dir.file("made")), 0600u);
}

TEST(HalPrivateFile, LinksFifosFoldersAndBadFlagsAreRefusedUntouched) {
    zamo_test::TempDir dir;
    dir.write("target", "secret\n");
    ASSERT_EQ(chmod(dir.file("target").c_str(), 0644), 0);
    ASSERT_EQ(symlink(dir.file("target").c_str(), dir.file("symbolic").c_str()), 0);
    // The second name raises the link count to 2, so the file is refused with EPERM under either
    // name, the original included.
    ASSERT_EQ(link(dir.file("target").c_str(), dir.file("second").c_str()), 0);
    // Opening a FIFO for writing without blocking fails with ENXIO while nobody reads it; a
    // blocking open would hang the test.
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    const struct {
        const char *name;
        int error;
    } cases[] = {{"symbolic", ELOOP}, {"second", EPERM}, {"target", EPERM}, {"fifo", ENXIO}, {"folder", EISDIR}};
    for (const auto &c : cases) {
        // The second flag set would empty the file and change its mode, so any refusal that came
        // too late shows up in the checks on target below.
        for (int flags : std::initializer_list<int>{HAL_PRIVATE_APPEND, HAL_PRIVATE_TRUNCATE | HAL_PRIVATE_NARROW}) {
            SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(flags));
            errno = 0;
            EXPECT_EQ(HAL_openPrivateFile(dir.file(c.name).c_str(), flags), -1);
            EXPECT_EQ(errno, c.error);
        }
    }
    // In turn: no mode at all, NARROW alone, NEW with NARROW, two modes at once, and an unknown
    // bit. They are refused before the file is made.
    for (int flags : std::initializer_list<int>{0, HAL_PRIVATE_NARROW, HAL_PRIVATE_NEW | HAL_PRIVATE_NARROW,
                                                HAL_PRIVATE_APPEND | HAL_PRIVATE_TRUNCATE, HAL_PRIVATE_APPEND | 64}) {
        SCOPED_TRACE("flags " + std::to_string(flags));
        errno = 0;
        EXPECT_EQ(HAL_openPrivateFile(dir.file("unmade").c_str(), flags), -1);
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(dir.read("target"), "secret\n");
    EXPECT_EQ(modeOf(dir.file("target")), 0644u);
    EXPECT_EQ(access(dir.file("unmade").c_str(), F_OK), -1);
}

// A FIFO with a reader opens without blocking, and is refused as no regular file.
TEST(HalPrivateFile, FifoWithAReaderIsNoRegularFile) {
    zamo_test::TempDir dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // The reader must be non-blocking as well, or this open would wait for a writer. With it in
    // place ENXIO no longer occurs, and the refusal comes as EINVAL.
    int reader = open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    errno = 0;
    EXPECT_EQ(HAL_openPrivateFile(dir.file("fifo").c_str(), HAL_PRIVATE_APPEND), -1);
    EXPECT_EQ(errno, EINVAL);
    close(reader);
}

}  // namespace
