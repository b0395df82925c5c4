// Connection records: the two-step close, host names, the descriptor hook and tolerance.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <thread>

#include "al_1/stream.h"
#include "hal/hal.h"
#include "nw_1/answer_wait.h"
#include "nw_1/child_end_wait.h"
#include "nw_1/ipc.h"
#include "stalled_driver.h"

namespace {

// Builds connection records directly on a socket pair, or on pipes to a forked child, and lets the
// test play the other end. A socket record uses one descriptor for both directions, and the peer's
// descriptor belongs to the test. Records are closed through their two streams, output first, and
// the descriptor goes with the second close. Cases in which the process must end run inside
// EXPECT_EXIT.
ipc_connect *socket_channel(int *peer) {
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    ipc_connect *connection = creat_fd_connect(IPC_CLIENT | IPC_SOCKET | IPC_REMOTE, pair[0], pair[0], 0);
    *peer = pair[1];
    return connection;
}

TEST(Channel, HostNamesAndDescriptors) {
    int peer;
    ipc_connect *c = socket_channel(&peer);
    char text[128] = "x";
    EXPECT_EQ(ipc_control(c->input, IPC_CTL_HOSTNAME, text), 0);
    EXPECT_STREQ(text, "");
    char own[] = "myhost.example.org";
    EXPECT_EQ(ipc_control(c->input, IPC_CTL_SET_OWN_HOSTNAME, own), 0);
    // The name is cut at its first dot: "myhost.example.org" becomes "myhost".
    EXPECT_STREQ(get_hostname(), "myhost");
    EXPECT_EQ(sfileno(c->input), c->read_fd);
    EXPECT_EQ(ipc_client_pid(c->output), -1);
    EXPECT_EQ(ipc_connection_of(c->output), c);
    EXPECT_EQ(ipc_control(c->input, 4096, nullptr), 0);  // unknown codes are accepted
    // Copied out so that the closes do not depend on the record.
    Stream *in = c->input, *out = c->output;
    EXPECT_EQ(sclose(out), 0);
    EXPECT_EQ(ipc_connection_of(in), c);  // half closed: still there
    EXPECT_EQ(sclose(in), 0);
    char byte;
    // A read of 0 is end of file, which the peer sees only once the other end is fully closed.
    EXPECT_EQ(read(peer, &byte, 1), 0);  // both closes done: the descriptor is closed
    close(peer);
}

TEST(Channel, LostConnectionRunsTheCallbackAndEndsTheProcess) {
    // With the peer closed, sgetc meets end of file at once; exit(0) is reached only if it
    // returns, and that fails the test.
    EXPECT_EXIT(
        {
            int peer;
            ipc_connect *c = socket_channel(&peer);
            close(peer);
            IpcSetOnTermination(
                c->input, [](Stream *, void *) { fprintf(stderr, "callback ran\n"); }, nullptr);
            sgetc(c->input);
            exit(0);
        },
        ::testing::ExitedWithCode(1), "callback ran");
}

// A driver silent past its statement's deadline is given up, then lost. Without a deadline
// the late answer is read.
TEST(Channel, ADriverSilentPastTheDeadlineIsGivenUpThenLost) {
    // The pattern spans both lines, so the order is tested too: giving up comes before the
    // callback.
    EXPECT_EXIT(
        {
            int peer;
            ipc_connect *c = socket_channel(&peer);
            nw_test::give_up_then_lose(c, [peer] { return write(peer, "x", 1) == 1; });
        },
        ::testing::ExitedWithCode(1), "given up\ncallback ran");
}

TEST(Channel, WithoutADeadlineOrBeforeItTheAnswerIsRead) {
    // Offset 0 sets no deadline, and 100 sets one 100 seconds ahead, far beyond the 200 ms that
    // the answer takes.
    for (const int offset : {0, 100}) {
        int peer;
        ipc_connect *c = socket_channel(&peer);
        HAL_clock now{};
        HAL_getclock(&now);
        ipc_set_answer_deadline(offset ? now.seconds + offset : 0);
        // Written from another thread, because fd_read blocks this one until the byte arrives.
        auto late = std::async(std::launch::async, [peer] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            return write(peer, "y", 1);
        });
        char byte = 0;
        EXPECT_EQ(fd_read(c, &byte, 1), 1) << offset;
        EXPECT_EQ(byte, 'y');
        EXPECT_EQ(late.get(), 1);
        EXPECT_EQ(ipc_stalled_connection(), nullptr);
        // The deadline is not tied to a connection, so it is cleared before it can reach the
        // closes or a later test.
        ipc_set_answer_deadline(0);
        sclose(c->output);
        sclose(c->input);
        close(peer);
    }
}

// A local driver that reads nothing and never ends by itself; with ignore_term it also
// ignores SIGTERM.
ipc_connect *stubborn_driver(bool ignore_term, pid_t *pid) {
    int toDriver[2], fromDriver[2];
    EXPECT_EQ(pipe2(toDriver, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(fromDriver, O_CLOEXEC), 0);
    *pid = fork();
    if (*pid == 0) {
        if (ignore_term) signal(SIGTERM, SIG_IGN);
        // The child never looks at its pipes, so closing them cannot end it; only a signal can.
        for (;;) pause();
    }
    // The parent keeps just its own two ends, which the record then takes over.
    close(toDriver[0]);
    close(fromDriver[1]);
    return creat_fd_connect(IPC_CLIENT | IPC_PIPE | IPC_LOCAL, fromDriver[0], toDriver[1], *pid);
}

TEST(Channel, ADriverThatDoesNotEndIsEndedAndReapedAtTheClose) {
    int saved = ipc_child_end_wait_seconds;
    // Shortened to one second for the test and restored at the end, as the setting is global.
    ipc_child_end_wait_seconds = 1;
    for (bool ignoreTerm : {false, true}) {
        SCOPED_TRACE(ignoreTerm ? "ignores SIGTERM" : "ends at SIGTERM");
        pid_t pid;
        ipc_connect *c = stubborn_driver(ignoreTerm, &pid);
        ASSERT_NE(c, nullptr);
        Stream *in = c->input, *out = c->output;
        // Run on another thread so that a close that hangs is noticed after 20 seconds instead of
        // blocking the test.
        auto closed = std::async(std::launch::async, [&] { return sclose(out) == 0 && sclose(in) == 0; });
        bool inTime = closed.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        // Without this, closed.get() below would wait for as long as the close does.
        if (!inTime) kill(pid, SIGKILL);  // ends the close's wait
        EXPECT_TRUE(inTime) << "the close waits on";
        EXPECT_TRUE(closed.get());
        int status;
        errno = 0;
        // A child still running would give 0 and an unreaped one its pid; -1 with ECHILD shows
        // that the close has already collected it.
        EXPECT_EQ(waitpid(pid, &status, WNOHANG), -1) << "the driver is reaped";
        EXPECT_EQ(errno, ECHILD);
    }
    ipc_child_end_wait_seconds = saved;
}

}  // namespace
