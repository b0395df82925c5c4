// The login-daemon client against the daemon stand-in and against a daemon played by the
// test: blocks, refusals, ports and the scramble methods.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "nw_1/answer_wait.h"
#include "loopback_listener.h"
#include "nw_1/kelologin.h"
#include "nw_1/rexec_client.h"
#include "remote_fixture.h"

namespace {

using LoginDaemon = RemoteFixture;

// The login check runs with the right password and with a wrong one. Status starts at -1, so the 0
// expected for the good login has to be written by the call. A refusal returns -1, and its reason
// arrives twice, as status 3 and as NW_LOGON_REFUSED.
TEST_F(LoginDaemon, ChecksCredentials) {
    struct Case {
        const char *password;
        int result, status, error;
    } cases[] = {{"s3cret", 0, 0, NW_OK}, {"wrong", -1, 3, NW_LOGON_REFUSED}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.password);
        nw_seterror(NW_OK);
        int status = -1;
        char message[256];
        EXPECT_EQ(KeloLoginV2("127.0.0.1", port, "alice", c.password, KL_CHECK, site.root().c_str(), &status, message,
                              sizeof message),
                  c.result);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(nw_geterror(), c.error);
    }
}

TEST_F(LoginDaemon, ActionsOutsideTheTableAreRefusedBeforeConnecting) {
    int status = 0;
    char message[64];
    // The port and credentials are the fixture's working ones, so action code 4 is left to cause
    // the refusal. The text must reach both the caller's buffer and get_kelologin_errmsg.
    EXPECT_EQ(KeloLoginV2("127.0.0.1", port, "alice", "s3cret", 4, "/r", &status, message, sizeof message), -1);
    EXPECT_STREQ(message, "Illegal action code");
    EXPECT_STREQ(get_kelologin_errmsg(), "Illegal action code");
}

TEST(LoginDaemonPort, DefaultsWhenNoServiceIsKnown) {
    // A services entry on the host running the test would supply its own port, so the built-in
    // default is checked only when the lookup finds none.
    if (!cached_getservbyname("KeloLogin", "tcp")) {
        EXPECT_EQ(DetermineDaemonPort(2, 0), 7150);
    }
    if (!cached_getservbyname("KeloASM", "tcp")) {
        EXPECT_EQ(DetermineDaemonPort(4, 0), 7250);
    }
    // A port that isn't zero wins over both the service lookup and the default.
    EXPECT_EQ(DetermineDaemonPort(2, 9999), 9999);
    EXPECT_STREQ(GetServiceName(4), "KeloASM");
    EXPECT_STREQ(GetServiceName(2), "KeloLogin");
}

TEST(ScrambleMethods, RoundTripAndUnknownMethods) {
    for (int method : {1, 3, 4}) {
        SCOPED_TRACE(method);
        char scrambled[KL_TEXT_MAX], clear[KL_TEXT_MAX];
        ASSERT_EQ(KLEncrypt("pass word", scrambled, sizeof scrambled, method), 1);
        // Without this check, a method that merely copied its input would pass the round trip.
        EXPECT_STRNE(scrambled, "pass word");
        ASSERT_EQ(KLDecrypt(scrambled, clear, sizeof clear, method), 1);
        EXPECT_STREQ(clear, "pass word");
    }
    char out[16];
    EXPECT_EQ(KLEncrypt("x", out, sizeof out, 2), 0);
    // The simple scramble moves each character up by one, so "abc" becomes "bcd", and decrypting
    // moves it back.
    EXPECT_EQ(KLSimpleEncrypt("abc", out, sizeof out), 1);
    EXPECT_STREQ(out, "bcd");
    EXPECT_EQ(KLSimpleDecrypt("bcd", out, sizeof out), 1);
    EXPECT_STREQ(out, "abc");
    // Three letters need four bytes with the terminator, so a size of 3 is refused.
    EXPECT_EQ(KLSimpleEncrypt("abc", out, 3), 0);
}

// A daemon played by the test: takes one request and answers with the given bytes.
class ScriptedDaemon {
public:
    // The thread serves a single connection, so each instance needs one client to connect; until
    // then the joins in the destructor and in received() wait. The listener is open before the
    // thread starts, so a client may connect as soon as the constructor returns.
    explicit ScriptedDaemon(std::string reply) : reply_(std::move(reply)) {
        listener_ = listen_on_loopback(1, &port_);
        thread_ = std::thread([this] {
            int s = accept(listener_, nullptr, nullptr);
            char buffer[4096];
            // The tag, then the block's version and length, then the block.
            size_t want = 14;
            // The first 14 bytes are a 10-byte tag, a 2-byte version and a 2-byte big-endian
            // length. Once they are in, want grows by that length: bytes 0x01 0x2C give 300, so
            // reading goes on to 314. The casts to unsigned char keep bytes of 0x80 and above from
            // turning negative.
            while (received_.size() < want) {
                ssize_t k = recv(s, buffer, sizeof buffer, 0);
                if (k <= 0) break;
                received_.append(buffer, static_cast<size_t>(k));
                if (received_.size() >= 14)
                    want = 14 + ((static_cast<unsigned char>(received_[12]) << 8) |
                                 static_cast<unsigned char>(received_[13]));
            }
            // The reply waits until the request has been read, because closing a TCP socket with
            // unread input can reset the connection and lose the reply. The close then lets the
            // client see a short reply as ended.
            send(s, reply_.data(), reply_.size(), 0);
            close(s);
        });
    }
    ~ScriptedDaemon() {
        // Join comes first because the thread uses the listener, and because destroying a joinable
        // std::thread terminates the process.
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    // Waits for the exchange to end and answers what the client sent.
    const std::string &received() {
        thread_.join();
        // An empty thread keeps thread_ joinable, so the destructor or another call to received()
        // can join again.
        thread_ = std::thread([] {});
        return received_;
    }

private:
    // The thread fills received_ without a lock, so it may be read only after a join.
    std::string reply_, received_;
    int listener_, port_;
    std::thread thread_;
};

TEST(LoginDaemonBlocks, VersionOneBlockCarriesItsLengthAndTheBootCommand) {
    // A good response has version 1, length 3 and status 0 with an empty text: the length counts
    // the two status bytes and the terminator.
    ScriptedDaemon daemon(u16(1) + u16(3) + u16(0) + std::string(1, '\0'));
    int status = -1;
    char message[64];
    EXPECT_EQ(KeloLogin("127.0.0.1", daemon.port(), "alice", "password", KL_CHECK, "/qve/bin/ipc_boot", &status,
                        message, sizeof message),
              0);
    const std::string &r = daemon.received();
    ASSERT_GE(r.size(), 16u);
    EXPECT_EQ(r.substr(0, 10), std::string("KelOLogin") + '\0');
    EXPECT_EQ(r.substr(10, 2), u16(1));
    EXPECT_EQ(r.substr(14, 2), u16(3));  // method
    // The length leaves out the 14 bytes before the block but includes the method field at offset
    // 14.
    size_t length = (static_cast<unsigned char>(r[12]) << 8) | static_cast<unsigned char>(r[13]);
    EXPECT_EQ(r.size(), 14 + length);
    EXPECT_NE(r.find(std::string("/qve/bin/ipc_boot") + '\0' + "6.2" + '\0'), std::string::npos);
    // Neither credential travels in the clear.
    EXPECT_EQ(r.find("password"), std::string::npos);
    EXPECT_EQ(r.find("alice"), std::string::npos);
}

// In the refusals, length 7 covers the 2-byte status and "nope" with its terminator. The cut-short
// reply announces 30 bytes and delivers 5. Only status 3 counts as a refused logon; status 5 is
// reported as NW_UNREACHABLE.
TEST(LoginDaemonBlocks, BadResponsesFail) {
    struct Case {
        const char *what;
        std::string reply;
        int error;
    } cases[] = {
        {"version 2", u16(2) + u16(3) + u16(0) + std::string(1, '\0'), NW_UNREACHABLE},
        {"cut short", u16(1) + u16(30) + u16(0) + "abc", NW_UNREACHABLE},
        {"refused with status 5", u16(1) + u16(7) + u16(5) + "nope" + '\0', NW_UNREACHABLE},
        {"refused with status 3", u16(1) + u16(7) + u16(3) + "nope" + '\0', NW_LOGON_REFUSED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedDaemon daemon(c.reply);
        nw_seterror(NW_OK);
        int status = 0;
        char message[64];
        EXPECT_EQ(KeloLoginV2("127.0.0.1", daemon.port(), "u", "p", KL_START, "/qve", &status, message, sizeof message),
                  -1);
        EXPECT_EQ(nw_geterror(), c.error);
    }
}

// A service that takes the connection and never answers: the start ends after the bound.
TEST(LoginDaemonBlocks, AServiceThatNeverAnswersFailsTheStart) {
    int saved_wait = ipc_answer_wait_seconds;
    // A one-second bound keeps each start well inside the 20 seconds the loop below allows.
    ipc_answer_wait_seconds = 1;
    int port = 0;
    int listener = listen_on_loopback(4, &port);  // connections wait in the queue, unanswered
    ASSERT_GE(listener, 0);
    struct Case {
        const char *what;
        int (*start)(int port);
    } cases[] = {
        {"login daemon, start",
         [](int p) {
             char message[64];
             int status = 0;
             int rc = KeloLoginV2("127.0.0.1", p, "u", "p", KL_START, "/qve", &status, message, sizeof message);
             // A failed connect could also return -1; this text shows that the start got as far as
             // waiting for the response.
             EXPECT_STREQ(message, "Could not recv response block");
             return rc;
         }},
        {"login daemon, user name",
         [](int p) {
             char name[9], error[64];
             std::string port_text = std::to_string(p);
             return KeloLoginGetApplicationUserName("127.0.0.1", port_text.c_str(), "/qve", "PT-1", name, sizeof name,
                                                    error, sizeof error);
         }},
        {"rexec",
         [](int p) {
             char host[128] = "127.0.0.1";
             return kelo_rexec(host, p, "u", "p", "/qve/bin/ipc_boot6.2");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int result = 0;
        // The start runs on its own thread so that a hang becomes a test failure. It writes result
        // by reference, so the future must be finished before result is read or goes out of scope.
        auto done = std::async(std::launch::async, [&] { result = c.start(port); });
        if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the start waits on";
            close(listener);  // resets the queued connections, which ends the wait
            // Marks the listener as closed, so the cleanup after the loop doesn't close the
            // descriptor again.
            listener = -1;
            done.wait();
            break;
        }
        EXPECT_EQ(result, -1);
    }
    if (listener >= 0) close(listener);
    ipc_answer_wait_seconds = saved_wait;
}

}  // namespace
