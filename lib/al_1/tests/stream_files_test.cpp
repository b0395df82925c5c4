// Streams by name: opening, the remembered name, file and directory operations, record
// locks, traces, and the hand-over of remote names to the file server.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "al_1/stream.h"
#include "al_1/stream_seams.h"
#include "temp_dir.h"

namespace {

// Opens, stats, copies, moves, lists, locks and traces real files in temporary directories, and
// checks return values together with errno and the last remembered name. Errors are read from
// errno, which is often zeroed just before a call so that a stale code cannot pass for a new one.
// The trace hook, DEBUG_LEVEL and stream_remote_ops are process-wide, so the tests that set them
// must put them back before they end. Lock conflicts are asked from a forked child, and remote
// names are answered by local fakes that record some of their calls.
bool exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

TEST(StreamOpen, OpensAndRemembersTheName) {
    zamo_test::TempDir dir;
    dir.write("f", "content");
    Stream *s = sopen(dir.file("f").c_str(), "r");
    ASSERT_NE(nullptr, s);
    EXPECT_STREQ(dir.file("f").c_str(), get_last_exploded_fname_ptr());
    char small[4];
    // The copy is cut to the buffer and still counts as success: four bytes hold three characters
    // of the name and the terminator.
    EXPECT_EQ(0, get_last_exploded_fname(small, sizeof small));
    EXPECT_EQ(dir.file("f").substr(0, 3), small);
    // The descriptor must carry close-on-exec, or programs started by this process would inherit
    // the open file.
    EXPECT_TRUE(fcntl(sfileno(s), F_GETFD) & FD_CLOEXEC);
    sclose(s);
    errno = 0;
    EXPECT_EQ(nullptr, sopen(dir.file("missing").c_str(), "r"));
    EXPECT_EQ(ENOENT, errno);
    errno = 0;
    // An empty name is a bad argument, so it gives EINVAL and not the ENOENT of a name that was
    // looked up and not found.
    EXPECT_EQ(nullptr, sopen("", "r"));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(1, get_explode_fname(dir.file("f").c_str()));
    EXPECT_EQ(0, get_explode_fname(dir.file("missing").c_str()));
}

TEST(StreamOpen, ReadingTakesRegularFilesOnly) {
    // A FIFO without writer would block a plain open for good; a device never ends.
    zamo_test::TempDir dir;
    dir.write("f", "content");
    ASSERT_EQ(0, mkfifo(dir.file("fifo").c_str(), 0600));
    // A plain read-only open succeeds on a directory and on the device, so the EINVAL has to come
    // from a check of the file type. Clearing errno inside the loop makes each name prove its own
    // error.
    for (const std::string &name : {dir.file("fifo"), std::string("/dev/zero"), dir.path()}) {
        errno = 0;
        EXPECT_EQ(nullptr, sopen(name.c_str(), "r")) << name;
        EXPECT_EQ(EINVAL, errno) << name;
    }
    // The semicolon separates alternatives. The refused FIFO does not end the search, and the
    // remembered name is the alternative that was opened, not the whole list.
    Stream *s = sopen((dir.file("fifo") + ";" + dir.file("f")).c_str(), "r");
    ASSERT_NE(nullptr, s);
    EXPECT_STREQ(dir.file("f").c_str(), get_last_exploded_fname_ptr());
    // Opening a FIFO without waiting takes O_NONBLOCK. The flag must not stay on the stream handed
    // out, because later reads are expected to block as usual.
    EXPECT_FALSE(fcntl(sfileno(s), F_GETFL) & O_NONBLOCK);
    char line[16];
    ASSERT_NE(nullptr, sgets(line, sizeof line, s));
    EXPECT_STREQ("content", line);
    sclose(s);
}

TEST(StreamOpen, WriteRefusedStopsTheSearch) {
    if (geteuid() == 0) GTEST_SKIP() << "permission bits do not bind the super user";
    zamo_test::TempDir dir;
    dir.write("f", "x");
    // With mode 0444 the file exists but cannot be written, which gives EACCES and not ENOENT. The
    // name is remembered although the open failed.
    chmod(dir.file("f").c_str(), 0444);
    errno = 0;
    EXPECT_EQ(nullptr, sopen(dir.file("f").c_str(), "w"));
    EXPECT_EQ(EACCES, errno);
    EXPECT_STREQ(dir.file("f").c_str(), get_last_exploded_fname_ptr());
}

TEST(StreamOpen, CredentialNameNeedsItsHostPart) {
    errno = 0;
    // A leading colon marks the credential form, which also needs a host part ending in '!'.
    // Without it the name is rejected as malformed and not looked up as a local file, which would
    // give ENOENT.
    EXPECT_EQ(nullptr, sopen(":user:secret:qve", "r"));
    EXPECT_EQ(EINVAL, errno);
}

TEST(StreamOpen, ReopenMovesToAnotherFile) {
    zamo_test::TempDir dir;
    dir.write("a", "first");
    Stream *s = sopen(dir.file("a").c_str(), "r");
    EXPECT_EQ('f', sgetc(s));
    // Reopening keeps the same Stream object, so pointers held elsewhere stay valid. File b does
    // not exist yet and is created by mode "w".
    EXPECT_EQ(s, sreopen(dir.file("b").c_str(), "w", s));
    // The comparison is for equality: no read flag or other mark from the first file may survive
    // the move.
    EXPECT_EQ(SF_WRITE, s->flags);
    sputs("second", s);
    EXPECT_EQ(nullptr, sreopen(dir.file("no/such/c").c_str(), "r", s));
    sputs("!", s);  // the stream still writes to b
    // An unknown mode is refused without harm to the stream as well; the close below still has to
    // deliver both earlier writes, "second" and "!".
    EXPECT_EQ(nullptr, sreopen(dir.file("a").c_str(), "bad", s));
    errno = 0;
    // A stream cannot be moved to a name on another host. That case has its own code, EXDEV, so a
    // caller can tell it from a missing file.
    EXPECT_EQ(nullptr, sreopen(("host!" + dir.file("a")).c_str(), "r", s));
    EXPECT_EQ(EXDEV, errno);
    EXPECT_EQ(0, sclose(s));
    EXPECT_EQ("second!", dir.read("b"));
    // A memory stream has no file behind it and cannot be turned into one by reopening.
    Stream *memory = sopenVariableByteArray("w", 0, 0);
    EXPECT_EQ(nullptr, sreopen(dir.file("a").c_str(), "r", memory));
    sclose(memory);
}

TEST(StreamFiles, StatAccessChmod) {
    zamo_test::TempDir dir;
    dir.write("f", "12345");
    struct stat st;
    EXPECT_EQ(0, stream_stat(dir.file("f").c_str(), &st));
    EXPECT_EQ(5, st.st_size);
    EXPECT_EQ(0, stream_stat_with_explode(dir.file("f").c_str(), &st));
    EXPECT_EQ(-1, stream_stat(dir.file("none").c_str(), &st));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(-1, stream_stat_with_explode(dir.file("none").c_str(), &st));
    errno = 0;
    EXPECT_EQ(-1, stream_stat("", &st));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(0, stream_chmod(dir.file("f").c_str(), 0600));
    EXPECT_EQ(0, stream_access(dir.file("f").c_str(), 4));
    // Null for both owner and group asks for no change and succeeds.
    EXPECT_EQ(0, stream_chown(dir.file("f").c_str(), nullptr, nullptr));
    Stream *s = sopen(dir.file("f").c_str(), "r");
    EXPECT_EQ(0, stream_fstat(s, &st));
    // The mask removes the file type bits from st_mode, leaving the permissions set by
    // stream_chmod above.
    EXPECT_EQ(0600u, st.st_mode & 0777);
    EXPECT_EQ(1, stream_isBinModeCompatible(s));
    sclose(s);
    Stream *memory = sopenVariableByteArray("w", 0, 0);
    errno = 0;
    EXPECT_EQ(-1, stream_fstat(memory, &st));
    EXPECT_EQ(EBADF, errno);
    EXPECT_EQ(1, stream_isBinModeCompatible(memory));
    sclose(memory);
    char text[8];
    int v1;
    long v2;
    // The directory exists, so the -1 is not about a bad path: the call reports failure even here.
    EXPECT_EQ(-1, stream_diskinfo(dir.path().c_str(), text, sizeof text, &v1, &v2));
}

TEST(StreamFiles, DirectoriesAndRemoval) {
    zamo_test::TempDir dir;
    // Missing parents are created along the way. The result is 1 when something was created, 0
    // when the directory was already there (a trailing slash does not matter) and -1 on failure,
    // such as a parent that is a regular file.
    EXPECT_EQ(1, stream_mkdir(dir.file("x/y/z").c_str()));
    EXPECT_TRUE(exists(dir.file("x/y/z")));
    EXPECT_EQ(0, stream_mkdir(dir.file("x/y/z/").c_str()));
    dir.write("file", "x");
    EXPECT_EQ(-1, stream_mkdir(dir.file("file/sub").c_str()));
    EXPECT_EQ(1, stream_rmdir(dir.file("x/y/z").c_str()));
    EXPECT_EQ(-1, stream_rmdir(dir.file("x/y/z").c_str()));
    // stream_rm accepts a directory too, and x/y is empty by now because z was removed first. Like
    // stream_rmdir it returns 1 on success, while stream_unlink returns 0.
    EXPECT_EQ(1, stream_rm(dir.file("x/y").c_str()));
    EXPECT_EQ(0, stream_unlink(dir.file("file").c_str()));
    EXPECT_EQ(-1, stream_unlink(dir.file("file").c_str()));
    EXPECT_EQ(-1, stream_rm(dir.file("file").c_str()));
}

TEST(StreamFiles, CopyAndMove) {
    zamo_test::TempDir dir;
    dir.write("a", "payload");
    EXPECT_EQ(0, stream_cp(dir.file("a").c_str(), dir.file("b").c_str()));
    EXPECT_EQ("payload", dir.read("b"));
    EXPECT_EQ(0, stream_mv(dir.file("b").c_str(), dir.file("c").c_str()));
    EXPECT_FALSE(exists(dir.file("b")));
    EXPECT_EQ("payload", dir.read("c"));
    EXPECT_EQ(-1, stream_cp(dir.file("none").c_str(), dir.file("d").c_str()));
    EXPECT_EQ(-1, stream_mv(dir.file("none").c_str(), dir.file("d").c_str()));
}

// Reads from the walk's current position to its end, so a second listing of the same walk needs a
// rewind first. A set is used because directory order is unspecified, and inserting copies the
// text, so the result does not depend on the walk's own storage.
std::set<std::string> listing(StreamDir *d, int mask) {
    std::set<std::string> names;
    int kind;
    long access, size;
    while (const char *name = stream_readdir(d, mask, &kind, &access, &size)) names.insert(name);
    return names;
}

TEST(StreamFiles, DirectoryListings) {
    zamo_test::TempDir dir;
    dir.write("d/f", "123");
    dir.write("d/s/g", "x");
    // A dangling link and a FIFO are neither directory nor regular file, so the listings below
    // must leave both out.
    symlink("/nonexistent", dir.file("d/broken").c_str());
    mkfifo(dir.file("d/fifo").c_str(), 0600);
    StreamDir *d = stream_opendir(dir.file("d").c_str());
    ASSERT_NE(nullptr, d);
    EXPECT_EQ((std::set<std::string>{"f", "s"}), listing(d, 0));  // mask 0 means directories and files
    EXPECT_EQ(0, stream_rewinddir(d));
    EXPECT_EQ((std::set<std::string>{"f"}), listing(d, 4 | 2));  // the other-kind bit is masked away
    EXPECT_EQ(0, stream_rewinddir(d));
    int kind = 0;
    long access = 0, size = 0;
    const char *name;
    // The null test comes first because strcmp must not see the end of the walk. Stopping at "f"
    // leaves kind and size describing that entry.
    while ((name = stream_readdir(d, 4, &kind, &access, &size)) && strcmp(name, "f") != 0) {
    }
    ASSERT_NE(nullptr, name);
    EXPECT_EQ(4, kind);
    EXPECT_EQ(3, size);
    EXPECT_EQ(0, stream_closedir(d));

    StreamDir *tree = stream_opentree(dir.file("d").c_str(), 0);
    ASSERT_NE(nullptr, tree);
    // A tree walk descends into subdirectories and returns names that begin with the opened path,
    // whereas stream_opendir gives bare names of one level.
    EXPECT_EQ((std::set<std::string>{dir.file("d/f"), dir.file("d/s"), dir.file("d/s/g")}), listing(tree, 0));
    stream_closedir(tree);
    EXPECT_EQ(nullptr, stream_opendir(dir.file("d/f").c_str()));
    EXPECT_EQ(ENOTDIR, errno);
}

TEST(StreamFiles, EmptyListingDoesNotFollowTheNextWalk) {
    zamo_test::TempDir dir;
    dir.write("full/f", "x");
    mkdir(dir.file("empty").c_str(), 0755);
    StreamDir *empty = stream_opendir(dir.file("empty").c_str());
    ASSERT_NE(nullptr, empty);
    // The second walk is opened before the first is read, so an empty walk that took its entries
    // from whatever was opened next would show "f" here.
    StreamDir *full = stream_opendir(dir.file("full").c_str());
    EXPECT_EQ(std::set<std::string>{}, listing(empty, 0));
    EXPECT_EQ(0, stream_rewinddir(empty));
    EXPECT_EQ(0, stream_closedir(empty));
    EXPECT_EQ((std::set<std::string>{"f"}), listing(full, 0));  // closing the empty one left it alone
    stream_closedir(full);
}

// Runs probe in a child process (locks are held per process) and returns its exit status.
template <typename Probe>
int in_child(Probe probe) {
    // The child leaves through _exit so that it neither runs exit handlers nor flushes output
    // buffers copied from the parent. An exit status keeps only eight bits: a probe returning -1
    // reads as 255, the same as a child that was killed.
    pid_t pid = fork();
    if (pid == 0) _exit(probe());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

TEST(StreamLocks, RangesAndWholeFile) {
    zamo_test::TempDir dir;
    dir.write("f", std::string(100, 'x'));
    std::string path = dir.file("f");
    Stream *s = sopen(path.c_str(), "r+");
    // Start 10 and length 5 cover bytes 10 to 14. A probe of byte 12 therefore conflicts, one of
    // bytes 15 to 24 does not, and a whole-file probe does.
    ASSERT_EQ(0, stream_lock(s, 2, 10, 5));
    // The child opens the file for itself, so the question comes from another process and the
    // parent's stream and its lock are left as they are.
    auto probe = [&](int kind, long start, long length) {
        return in_child([&] {
            Stream *other = sopen(path.c_str(), "r+");
            return stream_islocked(other, kind, start, length);
        });
    };
    EXPECT_EQ(1, probe(1, 12, 1));
    EXPECT_EQ(0, probe(1, 15, 10));
    EXPECT_EQ(1, probe(4, 0, 0));
    EXPECT_EQ(0, stream_islocked(s, 2, 10, 5));  // the process's own lock does not conflict
    EXPECT_EQ(0, stream_unlock(s, 2, 10, 5));
    EXPECT_EQ(0, probe(2, 10, 5));
    // Kind 3 covers the whole file and is shared: another process may still take kind 1 on byte
    // 50, but not kind 2.
    EXPECT_EQ(0, stream_lock(s, 3, 0, 0));
    EXPECT_EQ(0, probe(1, 50, 1));
    EXPECT_EQ(1, probe(2, 50, 1));
    EXPECT_EQ(0, stream_unlock(s, 3, 0, 0));
    struct Bad {
        int kind;
        long start, length;
        int expected_errno;
    } bad[] = {{1, -1, 5, 0}, {2, 0, 0, 0}, {5, 0, 1, EINVAL}, {0, 0, 1, EINVAL}};
    for (const Bad &b : bad) {
        errno = 0;
        EXPECT_EQ(-1, stream_lock(s, b.kind, b.start, b.length)) << b.kind;
        EXPECT_EQ(b.expected_errno, errno) << b.kind;
    }
    sclose(s);
    Stream *memory = sopenVariableByteArray("w", 0, 0);
    EXPECT_EQ(-1, stream_lock(memory, 4, 0, 0));
    EXPECT_EQ(EBADF, errno);
    sclose(memory);
}

// The hook receives only the line and no context pointer, so lines are gathered in a global that
// each trace test clears before use.
std::vector<std::string> trace_lines;
void capture(const char *line) { trace_lines.push_back(line); }

TEST(StreamTrace, LinesUnderTheDebugMaskHideTheirPassword) {
    zamo_test::TempDir dir;
    dir.write("f", "x");
    file_set_trace_fun_hook(capture);
    trace_lines.clear();
    Stream *s = sopen(dir.file("f").c_str(), "r");
    sclose(s);
    // Installing a hook is not enough: with no mask bits set, opening and closing produce no
    // lines.
    EXPECT_TRUE(trace_lines.empty());
    DEBUG_LEVEL = FILE_TRACE_NAMES | FILE_TRACE_OPENS;
    s = sopen(dir.file("f").c_str(), "r");
    sclose(s);
    sopen(":jan:secret:qve", "r");
    // Level and hook outlive the test, so both are reset before the checks; an assertion that
    // returns early cannot leave tracing on.
    DEBUG_LEVEL = 0;
    file_set_trace_fun_hook(nullptr);
    // The explosion adds its own line per candidate; the stream layer's lines are checked here.
    std::erase_if(trace_lines, [](const std::string &line) { return line.rfind("    _explode :(", 0) == 0; });
    // The successful open gives three lines (explode, open, sopen) and the malformed name gives
    // the fourth. Closing adds none.
    ASSERT_EQ(4u, trace_lines.size());
    EXPECT_EQ("explode: " + dir.file("f") + ", " + dir.file("f") + ", r\n", trace_lines[0]);
    // Finding the text at position 0 makes this a prefix test, needed because the descriptor
    // number and the stream address after it vary. The mode is padded to three characters.
    EXPECT_EQ(0u, trace_lines[1].find("open(" + dir.file("f") + ",\"r  \"), fd "));
    EXPECT_EQ(0u, trace_lines[2].find("sopen(" + dir.file("f") + ", \"r  \") 0x"));
    EXPECT_EQ(std::string::npos, trace_lines[3].find("secret"));
    // Six password characters become eight asterisks, so the mask does not show the length.
    EXPECT_EQ(0u, trace_lines[3].find("sopen(:jan:********:qve) failed.\nValid format"));
}

// A credential name among the alternatives, or a password with ':' inside it, is hidden too.
TEST(StreamTrace, EveryAlternativeAndWholePasswordHidden) {
    zamo_test::TempDir dir;
    dir.write("f", "x");
    // The colon sits in the middle of 35 characters. Masking that stopped at the first colon would
    // leave the run of 'w' readable.
    const std::string password = "s3cr3t" + std::string(14, 'q') + ":" + std::string(14, 'w');
    // In the first name the local file comes first and opens, yet traces of the whole list still
    // contain the credential part. The second name fails and goes through the error line.
    const std::string names[] = {dir.file("f") + ";:jan:" + password + ":qve@host!/f", ":jan:" + password + ":qve"};
    file_set_trace_fun_hook(capture);
    trace_lines.clear();
    DEBUG_LEVEL = FILE_TRACE_NAMES | FILE_TRACE_OPENS;
    for (const std::string &name : names)
        if (Stream *s = sopen(name.c_str(), "r")) sclose(s);
    DEBUG_LEVEL = 0;
    file_set_trace_fun_hook(nullptr);
    // Without any lines the loop below would pass without checking anything.
    ASSERT_FALSE(trace_lines.empty());
    for (const std::string &line : trace_lines) {
        EXPECT_EQ(std::string::npos, line.find("s3cr3t")) << line;
        EXPECT_EQ(std::string::npos, line.find("wwww")) << line;
    }
}

// A file server stand-in that serves "host!path" from the local path.
const char *local_part(const char *name) { return strchr(name, '!') + 1; }
// Only the open and stat fakes record here; unlink and copy are judged by their effect on the
// files.
std::vector<std::string> remote_calls;
// The part after '!' is a plain local path, so the nested sopen_ex does not come back to this
// function. SF_REMOTE is set afterwards, and only if the open succeeded.
Stream *fake_open(const char *candidate, const char *, const char *mode, int buffer_size) {
    remote_calls.push_back(std::string("open ") + candidate);
    Stream *s = sopen_ex(local_part(candidate), mode, buffer_size);
    if (s) s->flags |= SF_REMOTE;
    return s;
}
int fake_stat(const char *name, struct stat *st) {
    remote_calls.push_back(std::string("stat ") + name);
    return stat(local_part(name), st);
}
int fake_unlink(const char *name) { return unlink(local_part(name)); }
// Refusing with EXDEV makes the caller fall back to copying through two streams, which is the path
// under test.
int fake_copy(const char *, const char *, int) {
    errno = EXDEV;
    return -1;
}

TEST(StreamRemote, NamesOfAnotherHostGoToTheFileServer) {
    zamo_test::TempDir dir;
    dir.write("local", "to copy");
    std::string remote = "host!" + dir.file("remote");
    struct stat st;
    errno = 0;
    // With no operations installed, a remote name behaves like a missing file and gives ENOENT.
    EXPECT_EQ(nullptr, sopen(remote.c_str(), "r"));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(-1, stream_stat(remote.c_str(), &st));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_EQ(nullptr, stream_opendir(remote.c_str()));
    EXPECT_EQ(-1, stream_cp(dir.file("local").c_str(), remote.c_str()));

    // Value-initialisation leaves the members that are not assigned below null.
    StreamRemoteOps ops{};
    ops.open = fake_open;
    ops.stat = fake_stat;
    ops.unlink = fake_unlink;
    ops.copy = fake_copy;
    stream_remote_ops = &ops;
    remote_calls.clear();
    EXPECT_EQ(0, stream_cp(dir.file("local").c_str(), remote.c_str()));  // through two streams
    EXPECT_EQ("to copy", dir.read("remote"));
    EXPECT_EQ(0, stream_stat(remote.c_str(), &st));
    // The move copies through streams because fake_copy refuses, then removes the source through
    // fake_unlink.
    EXPECT_EQ(0, stream_mv(remote.c_str(), dir.file("back").c_str()));
    // ops lives on this stack frame, so the global pointer must be cleared before the test
    // returns.
    stream_remote_ops = nullptr;
    EXPECT_EQ("to copy", dir.read("back"));
    EXPECT_FALSE(exists(dir.file("remote")));
    // One open comes from the copy, one stat from the direct call and one open from the move, so
    // copying and moving do no remote stat of their own.
    EXPECT_EQ((std::vector<std::string>{"open " + remote, "stat " + remote, "open " + remote}), remote_calls);
}

}  // namespace
