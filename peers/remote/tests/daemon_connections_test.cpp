// Connections the login-daemon stand-in must not wait on for ever, the number it serves at
// once, and the root the boot program serves.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "deadline_io.h"
#include "nw_1/fs_protocol.h"
#include "nw_1/kelologin.h"
#include "remote_fixture.h"
#include "stand_in_access.h"

namespace {

using zamo_test::closed_within;
using zamo_test::kAnswerDeadlineMs;
using zamo_test::receive_text_within;
using zamo_test::receive_within;

// Exercises the login daemon's connection limits over real loopback sockets: the receive time-out,
// the cap on children and the root a boot program accepts. Each test first starts a daemon and
// stores its port, which start_boot and check_login depend on. Sockets go into open_ and are
// closed in the destructor body, before the site member is destroyed and stops its daemons.
class DaemonConnections : public ::testing::Test {
protected:
    DaemonConnections() : site(remote_programs(), "alice", "s3cret") {}
    ~DaemonConnections() override {
        for (int fd : open_)
            if (fd >= 0) close(fd);
    }
    // A connection to a daemon's port that sends nothing.
    int connect_idle(int to_port) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(to_port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        open_.push_back(fd);
        return fd;
    }
    // The socket of a started boot program, or -1.
    int start_boot() {
        int status = -1;
        char message[256];
        int fd = KeloLoginV2("127.0.0.1", port, "alice", "s3cret", KL_START, site.root().c_str(), &status, message,
                             sizeof message);
        if (fd >= 0) open_.push_back(fd);
        return fd;
    }
    bool check_login() {
        int status = -1;
        char message[256];
        return KeloLoginV2("127.0.0.1", port, "alice", "s3cret", KL_CHECK, site.root().c_str(), &status, message,
                           sizeof message) == 0;
    }
    RemoteSite site;
    int port = 0;
    std::vector<int> open_;
};

// The boot vector of a file-server start: its count, then the entries last first.
std::string boot_vector(const std::string &server, const std::string &root) {
    std::vector<std::string> entries = {server, "1", "545", root, "alice", "alice", "0", "0", "alice@test:1/SOCKET"};
    std::string bytes = std::to_string(entries.size()) + '\0';
    // The bytes start with "9", then run from "alice@test:1/SOCKET" back to the server name. The
    // index is tested before it is decremented, so the unsigned value does not wrap inside the
    // loop.
    for (size_t i = entries.size(); i-- > 0;) bytes += entries[i] + '\0';
    return bytes;
}

void send_all(int fd, const std::string &bytes) {
    // MSG_NOSIGNAL turns a send on a closed connection into a failed assertion instead of a fatal
    // SIGPIPE. The failure leaves only this helper; the calling test goes on.
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

TEST_F(DaemonConnections, IdleConnectionsAreClosedAfterTheReceiveTimeOut) {
    port = site.start_daemon(0, {"-w", "1"});
    ASSERT_GT(port, 0);
    std::vector<std::pair<const char *, int>> idle = {
        {"login daemon, nothing sent", connect_idle(port)},
        {"login daemon, half the tag", connect_idle(port)},
        // The boot program waits for its vector under the same time-out.
        {"boot program, no vector", start_boot()},
    };
    send_all(idle[1].second, "KelO");
    if (geteuid() == 0) {  // the rexec stand-in needs the privileged port 512
        int rexec = site.start_rexecd({"-w", "1"});
        ASSERT_GT(rexec, 0);
        idle.push_back({"rexec, nothing sent", connect_idle(rexec)});
        idle.push_back({"rexec, a user and then nothing", connect_idle(rexec)});
        // The length is given because a plain C string would end at the leading NUL. The 7 bytes
        // are an empty error-channel port and the user, so rexecd is left waiting for the
        // password.
        send_all(idle.back().second, std::string("\0alice\0", 7));
    }
    for (const auto &[what, fd] : idle) {
        ASSERT_GE(fd, 0) << what;
        EXPECT_TRUE(closed_within(fd, kAnswerDeadlineMs)) << what;
    }
}

TEST_F(DaemonConnections, AStartedProgramIsNotHeldToTheTimeOut) {
    port = site.start_daemon(0, {"-w", "1"});
    ASSERT_GT(port, 0);
    int fd = start_boot();
    ASSERT_GE(fd, 0);
    send_all(fd, boot_vector("fs6.2", site.root()));
    std::string text;
    ASSERT_TRUE(receive_text_within(fd, text));
    ASSERT_EQ(text, "ipc_boot oke");
    ASSERT_TRUE(receive_text_within(fd, text));
    ASSERT_EQ(text, "server oke");
    // The NUL ends the attach path, which the started program reads before it serves requests.
    send_all(fd, std::string("127.0.0.1!fs6.2") + '\0');
    // 2.5 seconds idle against a limit of 1: a read still under the daemon's time-out would have
    // failed by now.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // Still served after being idle past the daemon's time-out: an access request answers.
    send_all(fd, u16(FS_ACCESS) + site.root() + '\0' + u16(0));
    std::string status;
    EXPECT_TRUE(receive_within(fd, 2, status));
    EXPECT_EQ(status, u16(0));
}

TEST_F(DaemonConnections, ConnectionsBeyondTheCapAreClosedAtOnce) {
    // The long time-out leaves the cap as the reason for a connection to be closed during the
    // test.
    port = site.start_daemon(0, {"-w", "60"});
    ASSERT_GT(port, 0);
    std::vector<int> idle;
    for (int i = 0; i < kAccessMaxChildren; ++i) idle.push_back(connect_idle(port));
    int beyond = connect_idle(port);
    // Connections are accepted in order, so once the 65th is seen closed the 64 before it have
    // been taken, and the check below looks at them in that state.
    EXPECT_TRUE(closed_within(beyond, kAnswerDeadlineMs));
    for (int fd : idle) EXPECT_FALSE(closed_within(fd, 0)) << "an idle connection within the cap was dropped";
    for (int &fd : idle) {
        close(fd);
        // The destructor must not close these numbers again, since the login attempts below may be
        // given the same descriptors.
        for (int &o : open_)
            if (o == fd) o = -1;
    }
    // Once the children have ended a new connection is served again.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerDeadlineMs);
    bool served = false;
    // A child ends only after it notices its closed socket, and the daemon reaps it at a later
    // accept, so the first attempts may still be turned away.
    while (!served && std::chrono::steady_clock::now() < deadline) {
        served = check_login();
        if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(served);
}

TEST_F(DaemonConnections, TheBootProgramServesOnlyItsOwnRoot) {
    port = site.start_daemon();
    ASSERT_GT(port, 0);
    // Another root with a program of the name asked for.
    site.dir().write("other/bin/.keep", "");
    std::string other = site.dir().file("other");
    // With an executable of the same name in place, a refusal cannot be put down to a missing
    // program.
    ASSERT_EQ(symlink("/bin/true", (other + "/bin/fs6.2").c_str()), 0);
    struct Case {
        const char *what;
        std::string root, answer;
    } cases[] = {
        {"a root the client names", other, "ipc_boot: root '" + other + "' is not served here"},
        {"no root", "", "ipc_boot: root '' is not served here"},
        {"its own root, spelled another way", site.root() + "/../qve/", "ipc_boot oke"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a connection of its own, as one boot program serves one. The login names
        // the site's own root, which the daemon accepts; only the vector carries the root under
        // test. The "/../qve/" spelling leads back to the same directory, so it must be accepted
        // although its text differs.
        int fd = start_boot();
        ASSERT_GE(fd, 0);
        send_all(fd, boot_vector("fs6.2", c.root));
        std::string text;
        ASSERT_TRUE(receive_text_within(fd, text));
        EXPECT_EQ(text, c.answer);
    }
}

}  // namespace
