// The rexec client's connection: a service that is not listening yet (its port refuses) is
// tried again once a second, so a service that comes up a little later is still reached.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "nw_1/rexec_client.h"
#include "nw_1/sock.h"

namespace {

// A port that nothing listens on now.
int free_port() {
    char host[128];
    int port = 0;
    int listener = SockListenUnique(0, host, sizeof host, &port);
    EXPECT_GE(listener, 0);
    SockClose(listener);
    return port;
}

// After the delay: listens on the port, takes the four texts of one rexec request and lets
// the command run. The texts as they arrived.
std::string serve_late(int port, std::chrono::milliseconds delay) {
    std::this_thread::sleep_for(delay);
    int listener = sock_tcp_socket();
    if (listener < 0 || SockSetReuse(listener) != 0) return "no socket";
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(listener, 1) != 0) {
        SockClose(listener);
        return "port taken";
    }
    std::string seen;
    if (sock_poll(listener, POLLIN, 20000) == 1) {
        int s = SockAccept(listener, 0);
        char c;
        for (int texts = 0; texts < 4 && recv(s, &c, 1, 0) == 1;)
            if ((seen += c, c == '\0')) ++texts;
        send(s, "\0", 1, 0);
        SockClose(s);
    }
    SockClose(listener);
    return seen;
}

TEST(RexecConnect, ARefusedPortIsTriedAgainUntilTheServiceListens) {
    int port = free_port();
    auto service = std::async(std::launch::async, serve_late, port, std::chrono::milliseconds(1500));
    char host[128] = "127.0.0.1";
    int s = kelo_rexec(host, port, "user1", "pw", "cmd");
    EXPECT_GE(s, 0);
    if (s >= 0) SockClose(s);
    ASSERT_EQ(service.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(service.get(), std::string("\0user1\0pw\0cmd\0", 14));
}

}  // namespace
