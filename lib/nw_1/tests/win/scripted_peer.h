// Peers that tests play on the loopback: one connection served by a script on its own thread.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>

#include "nw_1/sock.h"

namespace nw_test {

class ScriptedPeer {
public:
    explicit ScriptedPeer(std::function<void(int)> script) {
        char host[128];
        listener_ = SockListenUnique(0, host, sizeof host, &port_);
        EXPECT_GE(listener_, 0);
        done_ = std::async(std::launch::async, [this, script] {
            int s = SockAccept(listener_, 0);
            if (s < 0) return;
            script(s);
            SockClose(s);
        });
    }
    ~ScriptedPeer() {
        if (done_.wait_for(std::chrono::seconds(20)) != std::future_status::ready) ADD_FAILURE() << "peer hangs";
        SockClose(listener_);
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::future<void> done_;
};

// Reads NUL-terminated texts until count of them have arrived.
inline std::string read_texts(int s, int count) {
    std::string seen;
    char c;
    while (count > 0 && recv(s, &c, 1, 0) == 1) {
        seen += c;
        if (c == '\0') --count;
    }
    return seen;
}

}  // namespace nw_test
