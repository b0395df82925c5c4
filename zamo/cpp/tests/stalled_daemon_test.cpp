// A login daemon that takes the connection and never answers costs Init one bound.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "kcrypt/kcrypt.h"
#include "loopback_listener.h"
#include "nw_1/answer_wait.h"
#include "protocol_fixture.h"
#include "temp_dir.h"

using namespace std::string_literals;

namespace {

std::string initRequest(const std::string &options) {
    std::string request = "i\0\0\0\3,si"s;
    for (int shift = 24; shift >= 0; shift -= 8) request += static_cast<char>(options.size() >> shift);
    for (char c : options) request += "\0"s + c;
    return request + ";";
}

std::string shown(const std::string &written) {
    std::string text;
    for (char c : written)
        if (c >= ' ' && c < 127) text += c;
    return text;
}

// Accepts every connection and keeps it open without a word.
class StallingDaemon {
public:
    StallingDaemon() {
        listener_ = listen_on_loopback(8, &port_);
        thread_ = std::thread([this] {
            for (;;) {
                int s = accept(listener_, nullptr, nullptr);
                if (s < 0) return;
                held_.push_back(s);
                ++connections_;
            }
        });
    }
    ~StallingDaemon() {
        shutdown(listener_, SHUT_RDWR);  // ends the accept
        thread_.join();
        close(listener_);
        for (int s : held_) close(s);
    }
    int port() const { return port_; }
    int connections() const { return connections_; }

private:
    int listener_, port_;
    std::atomic<int> connections_{0};
    std::vector<int> held_;
    std::thread thread_;
};

}  // namespace

// Init reads several installation files through the file server of the remote host; the
// daemon that should start it takes the connection and stalls. The first bound ends Init.
TEST_F(ProtocolTest, AStalledLoginDaemonIsGivenUpAfterOneBound) {
    zamo_test::TempDir local;
    std::filesystem::create_directory(local.file("log"));
    ::setenv("QVE", local.path().c_str(), 1);
    StallingDaemon daemon;
    constexpr int kBound = 2;
    ipc_answer_wait_seconds = kBound;
    char password[256];
    ASSERT_GE(KeloGenericEncrypt("s3cret", password, sizeof password, KCRYPT_LOGIN, 0), 0);
    const std::string request =
        initRequest("QVE=/r;QVE_HOSTNAME=127.0.0.1;QVE_PROTOCOL=kelologin;QVE_PORT=" + std::to_string(daemon.port()) +
                    ";QVE_OSUSER=alice;QVE_OSPASSWORD=" + password);
    feed(request);
    const auto start = std::chrono::steady_clock::now();
    app_->Init();
    const auto took = std::chrono::steady_clock::now() - start;
    // The answer of an unreachable host, after one connection and one bound.
    EXPECT_NE(shown(written()).find("Connection failure (unknown host '127.0.0.1'); could not connect to remote qve"),
              std::string::npos)
        << shown(written());
    EXPECT_EQ(daemon.connections(), 1);
    EXPECT_LT(took, std::chrono::seconds(3 * kBound));
    const std::string log = local.read("log/log.zamo");
    const std::string line = "The login daemon on host '127.0.0.1' port " + std::to_string(daemon.port()) +
                             " did not answer within " + std::to_string(kBound) + " seconds";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    const std::string receive = "Failed to recieve data, operation timed out (error=" + std::to_string(ETIMEDOUT) + ")";
    EXPECT_NE(log.find(receive), std::string::npos) << log;
    // A new Init hands the settings over again, and the daemon is tried again.
    feed(request);
    app_->Init();
    EXPECT_EQ(daemon.connections(), 2);
    ::unsetenv("QVE");
}
