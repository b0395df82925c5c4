// TCP helpers on the loopback: listen, connect by address and by port, accept, send and
// receive with time-outs, peer names, and a refused connection.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "nw_1/sock.h"

namespace {

TEST(Sock, ListenConnectAcceptSendReceive) {
    char host[128];
    int port = 0;
    int listener = SockListenUnique(0, host, sizeof host, &port);
    ASSERT_GE(listener, 0);
    ASSERT_GT(port, 0);
    char address[128] = "127.0.0.1";
    int client = SockTcpConnect(address, nullptr, port, SOCK_NODELAY, 5);
    ASSERT_GE(client, 0);
    int server = SockAccept(listener, SOCK_KEEPALIVE);
    ASSERT_GE(server, 0);
    int timed_out = -1;
    EXPECT_EQ(SockSend(client, "hello", 5, 5, &timed_out), 5);
    EXPECT_EQ(timed_out, 0);
    char buffer[16] = {};
    EXPECT_EQ(SockRecv(server, buffer, 5, 5, &timed_out, 1), 5);
    EXPECT_STREQ(buffer, "hello");
    // Cleared so that the ETIMEDOUT checked below can only come from this receive.
    errno = 0;
    EXPECT_EQ(SockRecv(server, buffer, 5, 1, &timed_out, 1), -1);  // nothing more comes
    EXPECT_EQ(timed_out, 1);
    EXPECT_EQ(errno, ETIMEDOUT);
    char peer[32];
    EXPECT_EQ(SockGetPeerName(server, peer, sizeof peer), 9);
    EXPECT_STREQ(peer, "127.0.0.1");
    // The name's 9 characters do not fit in 5 bytes, which gives -1 and not a shortened name.
    EXPECT_EQ(SockGetPeerName(server, peer, 5), -1);
    EXPECT_EQ(SockInherit(client, 0), 0);
    EXPECT_TRUE(fcntl(client, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(SockInherit(client, 1), 0);
    EXPECT_FALSE(fcntl(client, F_GETFD) & FD_CLOEXEC);
    // No accept is needed for this one: the system completes the connection while it waits in the
    // listener's queue.
    int second = SockConnectUnique("127.0.0.1", port, 0, -1);
    EXPECT_GE(second, 0);
    SockClose(second);
    SockCloseNoFlush(client);
    SockClose(server);
    SockClose(listener);
}

TEST(Sock, RefusedUnknownAndNegativePorts) {
    char host[128];
    int port = 0;
    int listener = SockListenUnique(0, host, sizeof host, &port);
    ASSERT_GE(listener, 0);
    SockClose(listener);
    char address[128] = "127.0.0.1";
    EXPECT_EQ(SockTcpConnect(address, nullptr, port, 0, -1), -1);
    EXPECT_EQ(SockTcpConnect(address, "no-such-service-here", 0, 0, -1), -1);
    char bad[128] = "no.such.host.invalid";
    EXPECT_EQ(SockTcpConnect(bad, nullptr, 1, 0, -1), -1);
    int l2 = SockListenUnique(0, host, sizeof host, &port);
    // With -port the unknown service name does no harm, while the same name with port 0 failed
    // above.
    int s = SockTcpConnect(address, "no-such-service-here", -port, 0, -1);  // negative: that port
    EXPECT_GE(s, 0);
    SockClose(s);
    SockClose(l2);
    EXPECT_EQ(cached_getservbyname("no-such-service-here", "tcp"), nullptr);
    // Asked again because a name that was not found must give null on a repeated lookup too.
    EXPECT_EQ(cached_getservbyname("no-such-service-here", "tcp"), nullptr);
}

}  // namespace
