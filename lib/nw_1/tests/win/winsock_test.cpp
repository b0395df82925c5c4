// The TCP helpers, the login-daemon primitives and the rexec exchange on Winsock, against
// scripted peers on the loopback.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <string>

#include "al_1/stream.h"
#include "nw_1/answer_wait.h"
#include "nw_1/ipc.h"
#include "nw_1/kelologin.h"
#include "nw_1/rexec_client.h"
#include "nw_1/sock.h"
#include "scripted_peer.h"

namespace {

using nw_test::read_texts;
using nw_test::ScriptedPeer;

// Each test drives the client functions over a real loopback connection while a ScriptedPeer runs
// a lambda as the server end of that connection. The lambdas stick to fixed lengths or field
// counts, so both ends know when to stop reading, and a lambda that returns early shows the client
// a closed connection. Strings that a lambda fills by reference are declared before the peer and
// checked once the client has had its answer. The tests move up through the layers: plain sockets,
// the short and string primitives, the rexec exchange, and last a socket wrapped as an ipc_connect
// channel.
TEST(Winsock, ConnectAcceptSendReceiveAndNoInheritance) {
    std::string received;
    ScriptedPeer peer([&](int s) {
        char buffer[6] = {};
        if (SockRecv(s, buffer, 5, 5, nullptr, 1) == 5) received = buffer;
        SockSend(s, "world", 5, 5, nullptr);
    });
    char host[128] = "127.0.0.1";
    int s = SockTcpConnect(host, nullptr, peer.port(), SOCK_NODELAY | SOCK_OFFICIAL_NAME, 5);
    ASSERT_GE(s, 0);
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<intptr_t>(s)), &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
    EXPECT_EQ(SockSend(s, "hello", 5, 5, nullptr), 5);
    char back[6] = {};
    int timed_out = -1;
    EXPECT_EQ(SockRecv(s, back, 5, 5, &timed_out, 1), 5);
    EXPECT_STREQ(back, "world");
    EXPECT_EQ(SockRecv(s, back, 5, 5, &timed_out, 1), -1);  // the peer closed
    char peer_name[32];
    EXPECT_EQ(SockGetPeerName(s, peer_name, sizeof peer_name), 9);
    SockClose(s);
    EXPECT_EQ(received, "hello");
}

// Winsock's refusals and resolver errors fail the connect as on POSIX.
TEST(Winsock, ConnectFailures) {
    // Listening on port 0 lets the system pick an unused port, and closing the listener at once
    // leaves a number on which nobody answers.
    char spare[128];
    int closed_port = 0;
    SockClose(SockListenUnique(0, spare, sizeof spare, &closed_port));
    // One row for each stage that can fail: the connection itself, the lookup of the service name
    // and the lookup of the host. The top-level name "invalid" is reserved, so the last row cannot
    // resolve on any network.
    const struct {
        const char *host, *service;
        int port;
    } failures[] = {{"127.0.0.1", nullptr, closed_port},
                    {"127.0.0.1", "no-such-service-here", 0},
                    {"no.such.host.invalid", nullptr, 1}};
    for (const auto &f : failures) {
        // Copied afresh for each row, so nothing a call writes into host can reach the table or
        // the next row.
        char host[128];
        snprintf(host, sizeof host, "%s", f.host);
        EXPECT_EQ(SockTcpConnect(host, f.service, f.port, 0, -1), -1) << f.host << " " << f.port;
    }
}

TEST(Winsock, LoginPrimitivesRoundTrip) {
    ScriptedPeer peer([](int s) {
        KLConnection c{s, 5, 0, 0, {}, 0};
        int value = 0;
        char text[16];
        // The peer answers only when both reads succeed; otherwise it closes and the client's
        // RecvShort fails. The two bytes of 0x1234 differ, so a byte order on which SendShort and
        // RecvShort disagree shows up: the peer would see 0x3412, answer 0x3413, and the client
        // would read 0x1334 instead of 0x1235.
        if (RecvShort(&c, &value) == 0 && RecvString(&c, text, sizeof text) == 0) {
            SendShort(&c, value + 1);
            SendString(&c, text);
        }
    });
    char host[128] = "127.0.0.1";
    KLConnection c{SockTcpConnect(host, nullptr, peer.port(), 0, 5), 0, 0, 0, {}, 0};
    ASSERT_GE(c.socket, 0);
    ASSERT_EQ(SendShort(&c, 0x1234), 0);
    ASSERT_EQ(SendString(&c, "abc"), 0);
    int value = 0;
    // Room for two characters and the terminator, one less than "abc" needs, to exercise the cut.
    char text[3];
    ASSERT_EQ(RecvShort(&c, &value), 0);
    EXPECT_EQ(value, 0x1235);
    ASSERT_EQ(RecvString(&c, text, sizeof text), 0);
    EXPECT_STREQ(text, "ab");  // cut to the buffer
    EXPECT_EQ(RecvShort(&c, &value), -1);
    EXPECT_EQ(nw_geterror(), NW_UNREACHABLE);
    SockClose(c.socket);
}

TEST(Winsock, RexecSendsTheFourFieldsAndKeepsTheConnection) {
    std::string seen;
    ScriptedPeer peer([&](int s) {
        seen = read_texts(s, 4);
        // The first byte is the zero status that means success; rexec_connect consumes it, so the
        // caller's first read starts at "ran".
        send(s, "\0ran", 4, 0);
    });
    char host[128] = "127.0.0.1";
    // The port is passed in network byte order here, whereas kelo_rexec below takes it as the peer
    // reports it.
    int s = rexec_connect(htons(static_cast<uint16_t>(peer.port())), host, "user1", "pw", "/qve/bin/ipc_boot6.2");
    ASSERT_GE(s, 0);
    char out[4] = {};
    EXPECT_EQ(SockRecv(s, out, 3, 5, nullptr, 1), 3);
    EXPECT_STREQ(out, "ran");
    SockClose(s);
    // The length is given because the text begins with a zero byte and would otherwise be empty.
    // It adds up as 1 for the empty first field, 6 for the user, 3 for the password and 21 for the
    // command, 31 in all.
    EXPECT_EQ(seen, std::string("\0user1\0pw\0/qve/bin/ipc_boot6.2\0", 31));
}

TEST(Winsock, RexecRefusalsAndBrokenExchanges) {
    // A status byte of 1 means refusal, whether or not a complete line follows it; a connection
    // that ends before any status counts as unreachable instead.
    struct Case {
        const char *what;
        std::string answer;
        int error;
    } cases[] = {
        {"refused with a text", std::string("\1") + "Login incorrect.\n", NW_LOGON_REFUSED},
        {"a long text without a newline", std::string("\1") + std::string(300, 'x'), NW_LOGON_REFUSED},
        {"closed before the status", "", NW_UNREACHABLE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedPeer peer([&](int s) {
            read_texts(s, 4);
            if (!c.answer.empty()) send(s, c.answer.data(), static_cast<int>(c.answer.size()), 0);
        });
        char host[128] = "127.0.0.1";
        // Cleared in each round, because the first two rows expect the same error and a leftover
        // value would pass the second check.
        nw_seterror(NW_OK);
        EXPECT_EQ(kelo_rexec(host, peer.port(), "u", "p", "cmd"), -1);
        EXPECT_EQ(nw_geterror(), c.error);
    }
}

TEST(Winsock, RexecWaitsForTheStatusOnlyWithinTheBound) {
    int saved = ipc_answer_wait_seconds;
    // One second keeps the test short and lies far below the ten seconds the peer stays silent, so
    // the client's own bound must end the wait.
    ipc_answer_wait_seconds = 1;
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    {
        ScriptedPeer peer([&](int s) {
            read_texts(s, 4);
            // The ten seconds are only a backstop; normally the event ends this wait once the
            // client has given up.
            WaitForSingleObject(release, 10000);  // says nothing
        });
        char host[128] = "127.0.0.1";
        nw_seterror(NW_OK);
        EXPECT_EQ(kelo_rexec(host, peer.port(), "u", "p", "cmd"), -1);
        EXPECT_EQ(nw_geterror(), NW_UNREACHABLE);
        // Lets the lambda return before the peer goes out of scope. The event is closed only after
        // that scope, since the lambda waits on it.
        SetEvent(release);
    }
    CloseHandle(release);
    ipc_answer_wait_seconds = saved;
}

}  // namespace

namespace {

// Sockets take the overlapped transfer of pipes in wait-objects mode.
TEST(Winsock, SocketChannelsReadAndWriteThroughTheOverlappedTransfer) {
    ScriptedPeer peer([](int s) {
        char buffer[16];
        int n = SockRecv(s, buffer, 5, 5, nullptr, 1);
        if (n == 5) SockSend(s, buffer, 5, 5, nullptr);
    });
    char host[128] = "127.0.0.1";
    int s = SockTcpConnect(host, nullptr, peer.port(), 0, 5);
    ASSERT_GE(s, 0);
    ipc_connect *c = creat_fd_connect(IPC_SOCKET | IPC_CLIENT | IPC_TOLERATE_ERRORS, s, s, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(fd_write(c, "hello", 5), 5);
    char back[8] = {};
    long got = 0;
    // A stream read may return fewer bytes than asked, say 2 and then 3, so the loop collects
    // until all five are there. back has eight zeroed bytes, which leaves a terminator behind
    // them.
    while (got < 5) {
        long n = fd_read(c, back + got, 5 - got);
        ASSERT_GT(n, 0);
        got += n;
    }
    EXPECT_STREQ(back, "hello");
    EXPECT_EQ(fd_read(c, back, 5), -1);  // the peer closed: tolerated, reported
    sclose(c->input);
    sclose(c->output);
}

}  // namespace
