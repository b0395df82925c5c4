// Remote files through the file-server stand-in, started by the login daemon and the boot
// program: every request of the protocol, shared servers, and damaged or broken answers.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/stream_seams.h"
#include "nw_1/answer_wait.h"
#include "nw_1/fs_files.h"
#include "nw_1/fs_protocol.h"
#include "remote_fixture.h"

namespace {

using RemoteFiles = RemoteFixture;

TEST_F(RemoteFiles, ReadsSeeksAndStatsAFileOfTheRemoteRoot) {
    std::string content(10000, 'x');
    // The repeating alphabet makes the byte at any offset predictable, so misplaced or repeated
    // blocks show up in the comparison.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
    site.dir().write("qve/lib/data", content);
    Stream *s = sopen(remote("lib/data").c_str(), "r");
    ASSERT_NE(s, nullptr) << strerror(errno);
    // The host is this machine, so the right content alone would not prove that the file came
    // through the server.
    EXPECT_TRUE(s->flags & SF_REMOTE);
    // The server's name of the file is remembered behind its host.
    EXPECT_EQ(std::string(get_last_exploded_fname_ptr()), "127.0.0.1!" + site.root() + "/lib/data");
    EXPECT_EQ(slurp(s), content);
    // The stream stands at its end after slurp, so this seek must go back and drop what was
    // buffered. Offset 2603 is 100 whole alphabets plus 3, which is 'd'.
    EXPECT_EQ(sseek(s, 26 * 100 + 3, 0), 26 * 100 + 3);
    EXPECT_EQ(sgetc(s), 'd');
    struct stat st;
    ASSERT_EQ(stream_fstat(s, &st), 0);
    EXPECT_EQ(st.st_size, 10000);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(stream_isBinModeCompatible(s), 1);
    EXPECT_EQ(sclose(s), 0);
}

TEST_F(RemoteFiles, AReadPastTheEndDeliversOnlyTheRest) {
    site.dir().write("qve/lib/short", "12345");
    Stream *s = sopen(remote("lib/short").c_str(), "r");
    ASSERT_NE(s, nullptr);
    char buffer[100];
    // r_read works on the handle below the stream's own buffer, so the count is the one the remote
    // read gives: 5 of the 100 bytes asked for, then 0 at the end.
    EXPECT_EQ(r_read(s->handle, buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "12345");
    EXPECT_EQ(r_read(s->handle, buffer, sizeof buffer), 0);
    sclose(s);
}

TEST_F(RemoteFiles, LogicalNamesAreExplodedByTheServer) {
    site.dir().write("qve/lib/named", "served");
    // The variable goes into the name unexpanded. The file lies under the site's own root, so it
    // is found only if QVE is resolved to that root.
    Stream *s = sopen("127.0.0.1!${QVE}/lib/named", "r");
    ASSERT_NE(s, nullptr) << strerror(errno);
    EXPECT_EQ(slurp(s), "served");
    sclose(s);
}

TEST_F(RemoteFiles, WritesAndManagesNames) {
    Stream *w = sopen(remote("out.txt").c_str(), "w");
    ASSERT_NE(w, nullptr) << strerror(errno);
    EXPECT_EQ(sputs("written remotely", w), 16);
    EXPECT_EQ(stream_lock(w, 2, 0, 4), 0);
    EXPECT_EQ(stream_islocked(w, 2, 0, 4), 0);  // this process's own lock does not conflict
    EXPECT_EQ(stream_unlock(w, 2, 0, 4), 0);
    EXPECT_EQ(sclose(w), 0);
    // This reads the disk directly instead of asking the server. It has to follow sclose, since
    // text may stay buffered in the stream until then.
    EXPECT_EQ(site.dir().read("qve/out.txt"), "written remotely");

    struct stat st;
    ASSERT_EQ(stream_stat(remote("out.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 16);
    EXPECT_EQ(stream_chmod(remote("out.txt").c_str(), 0600), 0);
    EXPECT_EQ(stream_stat(remote("out.txt").c_str(), &st), 0);
    // The mask removes the file type bits, leaving the permissions to compare.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(stream_access(remote("out.txt").c_str(), R_OK), 0);
    // Null for both owner and group is accepted and reported as success.
    EXPECT_EQ(stream_chown(remote("out.txt").c_str(), nullptr, nullptr), 0);
    EXPECT_EQ(stream_cp(remote("out.txt").c_str(), remote("copy.txt").c_str()), 0);
    EXPECT_EQ(site.dir().read("qve/copy.txt"), "written remotely");
    EXPECT_EQ(stream_mv(remote("copy.txt").c_str(), remote("moved.txt").c_str()), 0);
    EXPECT_EQ(site.dir().read("qve/moved.txt"), "written remotely");
    EXPECT_EQ(stream_unlink(remote("moved.txt").c_str()), 0);
    EXPECT_NE(stream_stat(remote("moved.txt").c_str(), &st), 0);
    EXPECT_EQ(errno, ENOENT);

    EXPECT_EQ(stream_mkdir(remote("sub").c_str()), 0);
    site.dir().write("qve/sub/a", "1");
    site.dir().write("qve/sub/b", "22");
    StreamDir *d = stream_opendir(remote("sub").c_str());
    ASSERT_NE(d, nullptr);
    std::vector<std::string> names;
    int kind;
    long v1, v2;
    while (const char *e = stream_readdir(d, 0, &kind, &v1, &v2)) names.push_back(e);
    // Exactly two names means that "." and ".." are not delivered.
    EXPECT_EQ(names.size(), 2u);
    // The loop above ran to the end of the directory, so the next entry can appear only if the
    // rewind took effect.
    EXPECT_EQ(stream_rewinddir(d), 0);
    EXPECT_NE(stream_readdir(d, 0, &kind, &v1, &v2), nullptr);
    EXPECT_EQ(stream_closedir(d), 0);
    char text[256];
    int value1;
    long value2;
    EXPECT_EQ(stream_diskinfo(remote("sub").c_str(), text, sizeof text, &value1, &value2), 0);
    // rmdir removes only empty directories, so both files have to go first.
    unlink(site.dir().file("qve/sub/a").c_str());
    unlink(site.dir().file("qve/sub/b").c_str());
    EXPECT_EQ(stream_rmdir(remote("sub").c_str()), 0);
}

TEST_F(RemoteFiles, StatusesOfTheServerBecomeErrno) {
    EXPECT_EQ(sopen(remote("no/such/file").c_str(), "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    // What is only read must be a regular file on the server too.
    EXPECT_EQ(sopen(remote("lib").c_str(), "r"), nullptr);
    // A directory gives EINVAL, which tells it apart from the missing file's ENOENT above.
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(stream_opendir(remote("no_dir").c_str()), nullptr);
}

TEST_F(RemoteFiles, OneServerServesEveryFileOfAHostAndLogOn) {
    site.dir().write("qve/a", "a");
    FsServer *first = host_explode_node(remote("a").c_str());
    ASSERT_NE(first, nullptr);
    // The file "b" was never created: the server is chosen by host and log-on, not by the file.
    // Comparing pointers shows that the same FsServer is shared.
    EXPECT_EQ(host_explode_node(remote("b").c_str()), first);
    EXPECT_EQ(std::string(first->host), "127.0.0.1");
}

TEST_F(RemoteFiles, AnUnreachableHostFailsTheOperationOnly) {
    site.stop();
    // Dropping the open servers after the daemon has stopped forces the next request to start a
    // new one, which then fails.
    close_stream_servers();
    nw_seterror(NW_OK);
    struct stat st;
    EXPECT_EQ(stream_stat(remote("a").c_str(), &st), -1);
    EXPECT_EQ(errno, ENOENT);
    // errno says only ENOENT, as for a missing file; the network error is what tells an
    // unreachable host apart.
    EXPECT_EQ(nw_geterror(), NW_UNREACHABLE);
}

TEST_F(RemoteFiles, PasswordsOfCredentialNamesAreMaskedInTraces) {
    // The hook is a lambda without captures, so it can reach this string only because it is
    // static. A static also outlives one run of the test, hence the clear.
    static std::string traced;
    traced.clear();
    file_set_trace_fun_hook([](const char *line) { traced += line; });
    int old = DEBUG_LEVEL;
    DEBUG_LEVEL |= FILE_TRACE_NAMES;
    std::string password = enciphered("s3cret");
    std::string name = ":alice:" + password + ":" + site.root() + "@nohost.invalid!/x";
    EXPECT_EQ(sopen(name.c_str(), "r"), nullptr);
    // This name carries credentials but no host after an "@", so masking is also checked on a name
    // of that shape.
    std::string bad = ":alice:" + password + ":" + site.root() + "!x";
    EXPECT_EQ(sopen(bad.c_str(), "r"), nullptr);
    DEBUG_LEVEL = old;
    file_set_trace_fun_hook(nullptr);
    // Finding the mask proves that the names were traced at all; with an empty trace the two
    // checks below would pass for nothing.
    EXPECT_NE(traced.find("********"), std::string::npos) << traced;
    EXPECT_EQ(traced.find(password), std::string::npos) << traced;
    EXPECT_EQ(traced.find("s3cret"), std::string::npos) << traced;
}

// A file server played by the test over a socket pair, to send what no sound server sends.
class DamagedServer : public ::testing::Test {
protected:
    // These are static because start is installed as a plain function pointer and has no fixture
    // object to work on. The test writes to peer, and client is the end given to the code under
    // test.
    static int peer, client;
    static int start(const ipc_server_info *entry, IpcStreams *streams, int, const char *const *) {
        // A socket pair carries both directions, so the one descriptor serves as input and as
        // output.
        ipc_connect *c = creat_fd_connect(entry->flags, client, client, 0);
        streams->input = c->input;
        streams->output = c->output;
        return 0;
    }
    // The next server's channel; its answers can be written before the client asks.
    void new_channel() {
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        client = pair[0];
        peer = pair[1];
    }
    void SetUp() override {
        new_channel();
        saved = ipc_remote_start;
        ipc_remote_start = start;
        remote_files_install();
    }
    // A test that closes peer itself sets it to -1, so that this doesn't close a descriptor number
    // that may have been reused since.
    void TearDown() override {
        close_stream_servers();
        ipc_remote_start = saved;
        if (peer >= 0) close(peer);
        peer = -1;
    }
    // Answers the next request with bytes after draining what the client sent.
    void answer(const std::string &bytes) {
        // This only writes: requests stay unread in the socket, and the bytes wait until the
        // client reads them. That lets an answer be queued before its request, as long as it fits
        // in the socket's buffer.
        ASSERT_EQ(write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    IpcRemoteStartFn saved = nullptr;
};
int DamagedServer::peer = -1;
int DamagedServer::client = -1;

TEST_F(DamagedServer, DamagedAnswersFailTheOperationAndDropTheServer) {
    struct Case {
        const char *what;
        std::string open_answer;  // after the open succeeds: what the read request gets
    };
    // A read answer is a 16-bit status, a 32-bit length and then that many bytes. The cases break
    // each part in turn: a length of 100000, 3 bytes where 10 were announced, and one byte of the
    // status.
    const Case cases[] = {
        {"more bytes than asked for", u16(0) + u32(100000)},
        {"a length without its bytes", u16(0) + u32(10) + "abc"},
        {"a status cut short", std::string(1, '\0')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The answer to an open is the server's name with its terminator, a 16-bit status of 0 and
        // one more 16-bit value.
        answer(std::string("/srv/f") + '\0' + u16(0) + u16(7));
        Stream *s = sopen("fakehost!/srv/f", "r");
        ASSERT_NE(s, nullptr);
        answer(c.open_answer);
        // Ending only the sending side makes the client meet the end of the stream after the
        // queued bytes, while its request can still be written.
        shutdown(peer, SHUT_WR);
        char buffer[64];
        EXPECT_LE(sread_blok(buffer, sizeof buffer, s), 0);
        // A return of 0 could also mean the end of the file; the flag marks it as a failure.
        EXPECT_TRUE(s->flags & SF_ERROR);
        // The server is gone: the stream answers EBADF from now on, the process goes on.
        EXPECT_EQ(r_read(s->handle, buffer, sizeof buffer), -1);
        EXPECT_EQ(errno, EBADF);
        sclose(s);
        close(peer);
        new_channel();
    }
}

TEST_F(DamagedServer, AServerGoneInTheMiddleOfAReadFailsTheRead) {
    answer(std::string("/srv/f") + '\0' + u16(0) + u16(7));
    Stream *s = sopen("fakehost!/srv/f", "r");
    ASSERT_NE(s, nullptr);
    // The open was answered in full, so the failure falls on the read. Writing to a closed socket
    // can raise SIGPIPE, and the process has to survive that.
    close(peer);
    peer = -1;
    char buffer[64];
    EXPECT_LE(sread_blok(buffer, sizeof buffer, s), 0);
    EXPECT_TRUE(s->flags & SF_ERROR);
    sclose(s);
}

TEST_F(DamagedServer, CopyAndMoveOnAnUnreachableServerAnswerENOENT) {
    // Each attempt to start a server now fails. TearDown puts back the function saved in SetUp.
    ipc_remote_start = [](const ipc_server_info *, IpcStreams *, int, const char *const *) { return -1; };
    for (int move : {0, 1}) {
        SCOPED_TRACE(move);
        // Clearing errno before each call keeps an ENOENT left by the previous one from passing
        // the check.
        errno = 0;
        EXPECT_EQ(fs_copy("fakehost!/srv/a", "fakehost!/srv/b", move), -1);
        EXPECT_EQ(errno, ENOENT);
        errno = 0;
        EXPECT_EQ(
            move ? stream_mv("fakehost!/srv/a", "fakehost!/srv/b") : stream_cp("fakehost!/srv/a", "fakehost!/srv/b"),
            -1);
        EXPECT_EQ(errno, ENOENT);
    }
}

// Runs op; when it has not ended by the deadline the peer's end is shut, which ends any wait
// of op, and the answer is false.
template <class Op>
bool endsInTime(int peer, Op op) {
    auto done = std::async(std::launch::async, op);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return true;
    // Shutting both directions ends a blocked read as well as a blocked write. The wait that
    // follows matters because op may hold references to the caller's locals.
    shutdown(peer, SHUT_RDWR);
    done.wait();
    return false;
}

TEST_F(DamagedServer, AServerThatStallsInTheMiddleOfAnAnswerFailsTheOperation) {
    int saved_wait = ipc_answer_wait_seconds;
    ipc_answer_wait_seconds = 1;
    struct Case {
        const char *what;
        std::string part;  // what the read request gets before the server stops sending
    } cases[] = {
        {"nothing", ""},
        {"half a status", std::string(1, '\0')},
        {"a length and some of its bytes", u16(0) + u32(10) + "abc"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        answer(std::string("/srv/f") + '\0' + u16(0) + u16(7));
        Stream *s = sopen("fakehost!/srv/f", "r");
        ASSERT_NE(s, nullptr);
        // Unlike the damaged answers above, nothing is shut here: the connection stays open, so
        // only the one-second bound can end the read.
        answer(c.part);
        // Starting at 1 makes the check below fail unless the read really stores its result.
        long got = 1;
        char buffer[64];
        EXPECT_TRUE(endsInTime(peer, [&] { got = sread_blok(buffer, sizeof buffer, s); })) << "the read waits on";
        EXPECT_LE(got, 0);
        EXPECT_TRUE(s->flags & SF_ERROR);
        sclose(s);
        close(peer);
        new_channel();
    }
    ipc_answer_wait_seconds = saved_wait;
}

TEST_F(DamagedServer, AServerThatStopsReadingFailsTheWrite) {
    int saved_wait = ipc_answer_wait_seconds;
    ipc_answer_wait_seconds = 1;
    answer(std::string("/srv/out") + '\0' + u16(0) + u16(7));
    Stream *s = sopen("fakehost!/srv/out", "w");
    ASSERT_NE(s, nullptr);
    // Far more than the channel's buffers hold, and the server reads none of it.
    const std::string block(8 << 20, 'w');
    bool failed = false;
    EXPECT_TRUE(endsInTime(peer, [&] {
        // The failure may show as a short write, in the flush or only in the stream's flag, so any
        // of the three counts. The flush is tried only after a full write.
        failed = swrite_blok(block.data(), static_cast<long>(block.size()), s) != static_cast<long>(block.size()) ||
                 sflush(s) != 0 || (s->flags & SF_ERROR);
    })) << "the write waits on";
    EXPECT_TRUE(failed);
    sclose(s);
    ipc_answer_wait_seconds = saved_wait;
}

}  // namespace
