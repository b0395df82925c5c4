// Init's secrets leave memory once they are handed on: the option text and its parsed
// values, the proxy-granting ticket after a refused single sign-on, the transport's password
// after a refused log-on.
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "ParameterMap.h"
#include "kcrypt/kcrypt.h"
#include "loopback_listener.h"
#include "nw_1/ipc.h"
#include "privcurl/privcurl.h"
#include "protocol_fixture.h"

using namespace std::string_literals;

namespace {

// Builds the bytes of one Init request: the protocol version as an integer element, a comma, the
// options as a string element and a closing semicolon. The version is only the last of the
// integer's four bytes. Each option character becomes a UTF-16 unit with a zero high byte, so the
// options must be ASCII.
std::string initRequest(const std::string &options, char version = 3) {
    std::string request = "i\0\0\0"s + version + ",si";
    // The unit count goes out as four bytes, highest first: 300 characters give 0, 0, 1, 44.
    for (int shift = 24; shift >= 0; shift -= 8) request += static_cast<char>(options.size() >> shift);
    for (char c : options) request += "\0"s + c;
    return request + ";";
}

// Neither the kept option text nor the parsed values hold any part of the secret.
void expectForgotten(const Application &app, const std::string &secret) {
    // Eight characters from the middle are looked for, so a secret that lost only its first
    // characters still counts as kept. The 37-character password below gives "password", which the
    // upper-case key names cannot match. An empty secret would be found in any text, so it must
    // not be passed.
    const std::string part = secret.substr(secret.size() / 2, 8);
    if (app.ConnectionOptions()) {
        EXPECT_EQ(app.ConnectionOptions()->find(part), std::string::npos);
    }
    // GetValue returns null for a registered key without a value, which also counts as forgotten.
    for (const char *key : {"QVE_OSPASSWORD", "QVE_SSOCREDENTIALS"}) {
        if (const std::string *value = app.ConnectionParameters().GetValue(key)) {
            EXPECT_EQ(value->find(part), std::string::npos) << key;
        }
    }
}

// The answer's text with the high bytes of its UTF-16 units dropped.
std::string shown(const std::string &written) {
    // Count bytes that happen to be printable stay in the result too, so callers look for a piece
    // of one message and never compare the whole.
    std::string text;
    for (char c : written)
        if (c >= ' ' && c < 127) text += c;
    return text;
}

// An empty result stands for a failed encryption; the caller must check for it before building a
// request.
std::string enciphered(const char *clear) {
    char out[256];
    return KeloGenericEncrypt(clear, out, sizeof out, KCRYPT_LOGIN, 0) < 0 ? "" : out;
}

// A login daemon that drops every connection without an answer.
class DroppingDaemon {
public:
    DroppingDaemon() {
        // The listener and its port are set before the thread starts, so the thread and port()
        // read finished values.
        listener_ = listen_on_loopback(8, &port_);
        thread_ = std::thread([this] {
            while (!stop_) {
                int s = accept(listener_, nullptr, nullptr);
                if (s >= 0) close(s);
            }
        });
    }
    // The stop flag is set first, so the accept that fails on shutdown finds the loop's condition
    // already false. The descriptor is closed only after the join, since until then the thread may
    // still pass it to accept.
    ~DroppingDaemon() {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);  // ends the accept
        thread_.join();
        close(listener_);
    }
    int port() const { return port_; }

private:
    int listener_, port_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

TEST_F(ProtocolTest, ARefusedSingleSignOnLeavesNoTicketBehind) {
    const std::string pgt = "PGT-" + std::string(60, '7');
    // Room for 256 characters is reserved up front, so that storing the 64-character ticket need
    // not move the string to a new buffer and the pointer taken here stays valid.
    sPGT.reserve(256);
    const char *pgtBuffer = sPGT.data();
    feed(
        initRequest("QVE=/r;QVE_HOSTNAME=127.0.0.1;QVE_SSOCREDENTIALS=PGT:" + pgt + ";QVE_CAS=http://127.0.0.1:1/cas"));
    app_->Init();
    // Error 7 is cURL's failure to connect: the single sign-on address names port 1 on the
    // loopback host, where no server is expected.
    EXPECT_NE(shown(written()).find("Connection failure (login failed; cURL error: 7"), std::string::npos)
        << shown(written());
    ASSERT_EQ(sPGT.data(), pgtBuffer) << "the ticket went to another buffer and left its copy behind";
    // The old buffer is read directly, because a string that was merely cleared would look empty
    // while the ticket's bytes stayed in memory.
    EXPECT_EQ(std::string(pgtBuffer, pgt.size()), std::string(pgt.size(), '\0'));
    expectForgotten(*app_, pgt);
}

TEST_F(ProtocolTest, ThePasswordOfARefusedInitIsForgotten) {
    const std::string password = "not-an-enciphered-password-0123456789";
    const std::string remote = "QVE=/r;QVE_HOSTNAME=127.0.0.1;QVE_OSPASSWORD='" + password + "'";
    struct Case {
        std::string request;
        const char *answer;
    } cases[] = {
        {initRequest(remote + ";QVE_PROTOCOL=kelologin;QVE_OSUSER=alice"), "invalid encrypted password"},
        {initRequest(remote + ";QVE_PROTOCOL=kelologin"), "either both the QVE_OSUSER and QVE_OSPASSWORD"},
        {initRequest(remote, 2), "Invalid protocol version 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        // Running SetUp again gives every case a new application and output file, so neither an
        // earlier answer nor earlier parsed values can decide the checks.
        SetUp();
        feed(c.request);
        app_->Init();
        EXPECT_NE(shown(written()).find(c.answer), std::string::npos) << shown(written());
        expectForgotten(*app_, password);
    }
}

TEST_F(ProtocolTest, ARefusedLogOnWipesTheTransportsPassword) {
    DroppingDaemon daemon;
    const std::string password = enciphered("s3cret-of-alice");
    ASSERT_FALSE(password.empty());
    feed(initRequest("QVE=/r;QVE_HOSTNAME=127.0.0.1;QVE_PROTOCOL=kelologin;QVE_PORT=" + std::to_string(daemon.port()) +
                     ";QVE_OSUSER=alice;QVE_OSPASSWORD=" + password));
    app_->Init();
    EXPECT_NE(shown(written()).find("Connection failure"), std::string::npos) << shown(written());
    expectForgotten(*app_, password);
    // The transport holds host settings of its own, which expectForgotten does not see, so they
    // are fetched separately once Init has returned.
    ipc_remote_host record{};
    ipc_remote_info(&record, "127.0.0.1");
    EXPECT_STREQ(record.password, "");
}
