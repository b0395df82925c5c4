// Host file services: copy, move, links, access checks, clock, user name and redirection.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "hal/hal.h"
#include "temp_dir.h"

namespace {

// Exercises the host file services on files in a fresh temporary folder, checking the return
// value, errno where it matters, and what is left on disk. Later tests cover the clock, the user
// name and the redirection of the standard streams. Redirection replaces descriptors 0 to 2 for
// the whole process, the ones the test runner reports through, so those tests run their body
// inside with_saved_std. Several permission results depend on whether the tests run as root.
bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

TEST(HalFiles, CopyMakesAnEqualFile) {
    zamo_test::TempDir dir;
    std::string content(10000, 'a');
    // A repeating alphabet makes lost or misplaced data visible: 26 does not divide 4096, for
    // instance, so a dropped block of that size would shift the letters after it.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
    dir.write("src", content);
    dir.write("dst", "old longer content that must go away entirely.............");
    EXPECT_EQ(0, HAL_cp(dir.file("src").c_str(), dir.file("dst").c_str()));
    EXPECT_EQ(content, dir.read("dst"));
    errno = 0;
    // Copying a file onto itself answers 0 but sets errno to EPERM, and the content must survive;
    // opening the target with truncation first would empty the source.
    EXPECT_EQ(0, HAL_cp(dir.file("src").c_str(), dir.file("src").c_str()));
    EXPECT_EQ(EPERM, errno);
    EXPECT_EQ(content, dir.read("src"));
    EXPECT_EQ(-1, HAL_cp(dir.file("missing").c_str(), dir.file("x").c_str()));
    EXPECT_FALSE(exists(dir.file("x")));
}

TEST(HalFiles, CopyOfUnreadableSourceRemovesTheTarget) {
    zamo_test::TempDir dir;
    // Reading a directory fails after the target was created.
    mkdir(dir.file("d").c_str(), 0755);
    EXPECT_EQ(-1, HAL_cp(dir.file("d").c_str(), dir.file("t").c_str()));
    EXPECT_FALSE(exists(dir.file("t")));
}

TEST(HalFiles, MoveReplacesAndRefusesItself) {
    zamo_test::TempDir dir;
    dir.write("a", "A");
    dir.write("b", "B");
    // Unlike the copy, a move onto itself is reported as a failure.
    EXPECT_EQ(-1, HAL_mv(dir.file("a").c_str(), dir.file("a").c_str()));
    EXPECT_EQ("A", dir.read("a"));
    EXPECT_EQ(0, HAL_mv(dir.file("a").c_str(), dir.file("b").c_str()));
    EXPECT_FALSE(exists(dir.file("a")));
    EXPECT_EQ("A", dir.read("b"));
    EXPECT_EQ(-1, HAL_mv(dir.file("a").c_str(), dir.file("c").c_str()));
}

TEST(HalFiles, MoveAcrossFileSystemsCopiesAndRemoves) {
    zamo_test::TempDir dir;
    if (access("/dev/shm", W_OK) != 0) GTEST_SKIP() << "no second file system";
    struct stat a, b;
    stat(dir.path().c_str(), &a);
    stat("/dev/shm", &b);
    // A rename cannot cross devices, so the copy-and-remove path is reached only when the two
    // device numbers differ.
    if (a.st_dev == b.st_dev) GTEST_SKIP() << "same file system";
    dir.write("a", "payload");
    // The process id keeps test runs at the same time from sharing one target, which lies outside
    // the temporary folder and is removed by hand at the end.
    std::string target = "/dev/shm/hal_mv_" + std::to_string(getpid());
    EXPECT_EQ(0, HAL_mv(dir.file("a").c_str(), target.c_str()));
    EXPECT_FALSE(exists(dir.file("a")));
    FILE *f = fopen(target.c_str(), "r");
    ASSERT_NE(nullptr, f);
    char buf[16] = {};
    EXPECT_EQ(7u, fread(buf, 1, sizeof buf, f));
    fclose(f);
    EXPECT_STREQ("payload", buf);
    unlink(target.c_str());
}

TEST(HalFiles, ReadlinkNeedsRoomForTheTerminator) {
    zamo_test::TempDir dir;
    ASSERT_EQ(0, HAL_symlink("abcd", dir.file("l").c_str()));
    // The target has 4 characters. A buffer of 5 is refused and one of 6 accepted, so callers must
    // offer at least two bytes more than the target's length.
    char small[5];
    EXPECT_EQ(-1, HAL_readlink(dir.file("l").c_str(), small, sizeof small));
    char big[6];
    EXPECT_EQ(4, HAL_readlink(dir.file("l").c_str(), big, sizeof big));
    EXPECT_STREQ("abcd", big);
}

TEST(HalFiles, DirectoryTestRemoveAndChmod) {
    zamo_test::TempDir dir;
    dir.write("f", "x");
    mkdir(dir.file("d").c_str(), 0755);
    EXPECT_EQ(1, HAL_isDirectory(dir.file("d").c_str()));
    EXPECT_EQ(0, HAL_isDirectory(dir.file("f").c_str()));
    // A missing path gives 0 just like a plain file, so 0 does not tell a caller that the path
    // exists.
    EXPECT_EQ(0, HAL_isDirectory(dir.file("none").c_str()));
    // The mode includes the regular-file type bits, as st_mode would; only the permission part,
    // 0640, is expected to take effect.
    EXPECT_EQ(0, HAL_chmod(dir.file("f").c_str(), 0100640));
    struct stat st;
    stat(dir.file("f").c_str(), &st);
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(0, HAL_rm(dir.file("f").c_str()));
    EXPECT_EQ(0, HAL_rmdir(dir.file("d").c_str()));
    EXPECT_EQ(-1, HAL_diskinfo());
}

TEST(HalFiles, ChownByNameAndUnknownNames) {
    zamo_test::TempDir dir;
    dir.write("f", "x");
    // A null or empty name leaves that owner unchanged, so this call succeeds without privileges.
    EXPECT_EQ(0, HAL_chown(dir.file("f").c_str(), nullptr, ""));
    EXPECT_EQ(-1, HAL_chown(dir.file("f").c_str(), "no-such-user-zz", nullptr));
    EXPECT_EQ(-1, HAL_chown(dir.file("f").c_str(), nullptr, "no-such-group-zz"));
}

TEST(HalFiles, AccessByPermissionBits) {
    zamo_test::TempDir dir;
    dir.write("f", "x");
    EXPECT_EQ(-1, HAL_access_ex(dir.file("f").c_str(), 4, 1));
    EXPECT_EQ(-1, HAL_access(dir.file("none").c_str(), 4));
    chmod(dir.file("f").c_str(), 0400);
    // Root is expected to pass every case, even mode 1 on a file with no execute bit. For other
    // users mode 6 fails because read is granted but write is not.
    bool root = geteuid() == 0;
    struct Case {
        int mode;
        int expected;
    } cases[] = {{4, 0}, {2, root ? 0 : -1}, {1, root ? 0 : -1}, {6, root ? 0 : -1}};
    for (const Case &c : cases) {
        // Cleared each time so that an EACCES left by an earlier case cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(c.expected, HAL_access(dir.file("f").c_str(), c.mode)) << c.mode;
        if (c.expected != 0) {
            EXPECT_EQ(EACCES, errno);
        }
    }
    chmod(dir.file("f").c_str(), 0);
    EXPECT_EQ(root ? 0 : -1, HAL_access(dir.file("f").c_str(), 4));
    EXPECT_EQ(root ? 0 : -1, HAL_access_ex(dir.file("f").c_str(), 4, 2));
}

TEST(HalClock, ClockAndMilliseconds) {
    HAL_clock c;
    ASSERT_EQ(0, HAL_getclock(&c));
    EXPECT_GT(c.seconds, 1600000000);
    EXPECT_GE(c.nanoseconds, 0);
    EXPECT_LT(c.nanoseconds, 1000000000);
    EXPECT_EQ(0, HAL_getUnrelatedClock(&c));
    // This first reading is dropped. The one after the 20 ms sleep must be an elapsed time, not a
    // time of day: 19 allows for rounding down, and 5000 leaves room for a busy machine.
    HAL_mtime();
    usleep(20000);
    long ms = HAL_mtime();
    EXPECT_GE(ms, 19);
    EXPECT_LT(ms, 5000);
}

TEST(HalUser, NameIntoBufferOrStatic) {
    char *own = HAL_CurUserName(nullptr, 0);
    ASSERT_NE(nullptr, own);
    // Copied at once, because without a buffer the call returns storage of its own that a later
    // call may overwrite.
    std::string name = own;
    char buf[64];
    EXPECT_EQ(buf, HAL_CurUserName(buf, sizeof buf));
    EXPECT_EQ(name, buf);
    // Two bytes hold one character and the terminator, so a long name is cut rather than refused.
    char tiny[2];
    HAL_CurUserName(tiny, sizeof tiny);
    EXPECT_EQ(name.substr(0, 1), tiny);
}

// Runs body with the standard descriptors saved and put back afterwards.
template <typename Body>
void with_saved_std(Body body) {
    int saved[3] = {dup(0), dup(1), dup(2)};
    // Text already buffered must go out to the real stdout before the body points descriptor 1
    // elsewhere.
    fflush(stdout);
    // A failed ASSERT inside the body returns from the lambda alone, so the descriptors are still
    // put back.
    body();
    // Flushed while the redirection still stands, so that output buffered during the body does not
    // spill onto the restored descriptors.
    fflush(stdout);
    fflush(stderr);
    for (int fd = 0; fd < 3; ++fd) {
        dup2(saved[fd], fd);
        close(saved[fd]);
    }
}

TEST(HalRedirect, StreamsGoToFiles) {
    zamo_test::TempDir dir;
    dir.write("in", "input text");
    with_saved_std([&] {
        ASSERT_EQ(0, HAL_redirect('o', dir.file("out").c_str()));
        ASSERT_EQ(0, HAL_redirect('e', dir.file("err").c_str()));
        ASSERT_EQ(0, HAL_redirect('i', dir.file("in").c_str()));
        // Writing to the descriptors directly bypasses stdio buffering, so the bytes are in the
        // files without a flush.
        write(1, "to out", 6);
        write(2, "to err", 6);
        char buf[16] = {};
        EXPECT_EQ(10, read(0, buf, sizeof buf - 1));
        EXPECT_STREQ("input text", buf);
    });
    EXPECT_EQ("to out", dir.read("out"));
    EXPECT_EQ("to err", dir.read("err"));
    // These flags are global and remain set after the descriptors themselves have been restored.
    EXPECT_EQ(1, std_in_redirected);
    EXPECT_EQ(1, std_out_redirected);
    EXPECT_EQ(1, std_err_redirected);
    EXPECT_EQ(-1, HAL_redirect('i', dir.file("none").c_str()));
    // An unknown stream letter is not an error: the file is still created and 0 returned.
    EXPECT_EQ(0, HAL_redirect('x', dir.file("made").c_str()));
    EXPECT_TRUE(exists(dir.file("made")));
}

// With a standard descriptor closed, the file opens on that very number: it must stay open.
TEST(HalRedirect, ClosedStandardDescriptorTakesTheFile) {
    zamo_test::TempDir dir;
    dir.write("in", "input text");
    with_saved_std([&] {
        // An open takes the lowest free number, so the file lands on 0 itself. Closing the opened
        // descriptor after duplicating it, as is right for other numbers, would here close the new
        // standard input.
        close(0);
        ASSERT_EQ(0, HAL_redirect('i', dir.file("in").c_str()));
        char buf[16] = {};
        EXPECT_EQ(10, read(0, buf, sizeof buf - 1));
        EXPECT_STREQ("input text", buf);
        close(1);
        ASSERT_EQ(0, HAL_redirect('o', dir.file("out").c_str()));
        EXPECT_EQ(6, write(1, "to out", 6));
        // Now the shared file lands on 1, and descriptor 2 must be made to refer to it as well.
        close(1);
        ASSERT_EQ(0, HAL_redir(dir.file("both").c_str()));
        EXPECT_EQ(1, write(1, "a", 1));
        EXPECT_EQ(1, write(2, "b", 1));
    });
    EXPECT_EQ("to out", dir.read("out"));
    EXPECT_EQ("ab", dir.read("both"));
}

TEST(HalRedirect, RedirSendsOutputAndErrorToOneFile) {
    zamo_test::TempDir dir;
    with_saved_std([&] {
        ASSERT_EQ(0, HAL_redir(dir.file("both").c_str()));
        write(1, "a", 1);
        write(2, "b", 1);
    });
    // Seeing both letters in order shows that the second write did not start again at offset 0 and
    // overwrite the first.
    EXPECT_EQ("ab", dir.read("both"));
    EXPECT_EQ(-1, HAL_redir(dir.file("no/such/dir").c_str()));
}

}  // namespace
