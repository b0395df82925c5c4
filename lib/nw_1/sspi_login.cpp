// The SSPI log-on at the login daemon: tokens of the current log-on session's credentials go
// back and forth until the context is complete, then the daemon runs the command. No
// password travels.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "al_1/mal.h"
#include "nw_1/answer_wait.h"
#include "nw_1/kelologin.h"
#include "nw_1/sock.h"
#include "nw_1/sspi_message.h"
#include "nw_1/sspisecurity.h"

namespace {

// Logs on at the daemon and leaves a socket on which the requested command runs. The client
// prepares its first token before connecting, sends the tag and that token, and then answers the
// daemon's messages until the security context is complete. Only then does the command go out, and
// an empty text message confirms it. Attempt owns the security record and pending token
// throughout, while a failure fills the caller's status and text and closes the socket.
constexpr int kDaemonKind = 3;
// A daemon may name each of the three packages once; more is no conversation.
constexpr int kMostPackageReplies = 3;
constexpr const char *kTag = "KelOSSPI";

struct Message {
    int type = -1;
    std::vector<unsigned char> body;
    std::string text() const {
        char t[SSPI_TEXT_SIZE];
        sspi_message_text(body.data(), static_cast<int>(body.size()), t, sizeof t);
        return t;
    }
};

enum Received { kReceived, kNoResponse, kUnknownReply };

// Reads the fixed header, then as many body bytes as it announces. A negative length is reported
// as an unknown reply before it can size the buffer; a broken or timed-out read is reported as no
// response.
Received receive(KLConnection &c, unsigned max_token, Message &m) {
    unsigned char header[SSPI_HEADER_SIZE];
    if (RecvExact(&c, header, sizeof header) != 0) return kNoResponse;
    int length = sspi_message_length(header, max_token, &m.type);
    if (length < 0) return kUnknownReply;
    m.body.assign(static_cast<size_t>(length), 0);
    return RecvExact(&c, m.body.data(), length) == 0 ? kReceived : kNoResponse;
}

// Sends the package name, the token length and the bytes, in that order. A zero length is still
// sent, but no bytes follow it.
bool send_token(KLConnection &c, const SspiSecurity *record, const void *token, unsigned long length) {
    return SendString(&c, record->package) == 0 && SendShort(&c, static_cast<int>(length)) == 0 &&
           (length == 0 || SendBytes(&c, token, static_cast<int>(length)) == 0);
}

// The principal of the daemon's host: "host/" and the resolver's canonical name.
std::string target_of(const char *host) {
    // The name as given stands in when the lookup fails or yields no canonical name: "db1" then
    // gives "host/db1".
    std::string name = host;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_CANONNAME;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) == 0 && found) {
        if (found->ai_canonname && *found->ai_canonname) name = found->ai_canonname;
        freeaddrinfo(found);
    }
    return "host/" + name;
}

// One attempt's token and record, freed whatever way the exchange ends.
struct Attempt {
    SspiSecurity *record = nullptr;
    void *token = nullptr;
    unsigned long length = 0;
    int complete = 0;
    void release() {
        if (token) mal_free(token);
        // Clearing the pointer lets release run more than once: before a change of package, after
        // the exchange, and again in the destructor.
        token = nullptr;
        sspi_free_security(&record);
    }
    ~Attempt() { release(); }
};

// The exchange of tokens until the context is complete; false with status and text set.
bool authenticate(KLConnection &c, Attempt &a, const std::string &target, int *status, char *text) {
    auto fail = [&](int code, const char *why) {
        *status = code;
        // A null reason keeps the text that sspi_security_step was given to fill.
        if (why) snprintf(text, SSPI_TEXT_SIZE, "%s", why);
        return false;
    };
    std::vector<unsigned char> output;
    int package_replies = 0;
    while (!a.complete) {
        Message m;
        Received r = receive(c, a.record->max_token, m);
        if (r == kNoResponse) return fail(SSPI_STATUS_CONVERSATION, "Server does not respond");
        if (r == kUnknownReply) return fail(SSPI_STATUS_CONVERSATION, "Unknown reply from server");
        if (m.type == SSPI_MSG_TEXT) return fail(SSPI_STATUS_REFUSED, m.text().c_str());
        if (m.type == SSPI_MSG_PACKAGE) {
            // The daemon asked for another package: the old record and token are freed first,
            // since the new initialisation overwrites their pointers. The package name lives in m
            // and survives this.
            a.release();
            char ignored[SSPI_TEXT_SIZE];
            // The count rises before the test, so three such replies are followed and the fourth
            // ends the log-on.
            if (++package_replies > kMostPackageReplies ||
                !sspi_client_init(m.text().c_str(), target.c_str(), &a.record, &a.token, &a.length, &a.complete,
                                  ignored, sizeof ignored) ||
                !send_token(c, a.record, a.token, a.length))
                return fail(SSPI_STATUS_CONVERSATION, "Could not process other security package");
        } else if (m.type == SSPI_MSG_TOKEN) {
            // At least one byte is allocated, so the step gets a real buffer even when max_token
            // is 0.
            output.assign(a.record->max_token ? a.record->max_token : 1, 0);
            unsigned long length = 0;
            if (!sspi_security_step(text, a.record, m.body.data(), static_cast<unsigned long>(m.body.size()),
                                    output.data(), &length, &a.complete, SSPI_TEXT_SIZE))
                return fail(SSPI_STATUS_REFUSED, nullptr);
            // While the context is incomplete an answer is sent even if it is empty, because the
            // daemon waits for one. A last step that yields no token sends nothing.
            if ((!a.complete || length > 0) && !send_token(c, a.record, output.data(), length))
                return fail(SSPI_STATUS_CONVERSATION, "Could not send processed security context");
        } else {
            return fail(SSPI_STATUS_CONVERSATION, "Unknown reply from server");
        }
    }
    return true;
}

}  // namespace

// Returns the connected socket, which then belongs to the caller, or -1 with status and text set.
// Both are cleared at the start, so status stays 0 on success.
extern "C" int sspi_client_login(const char *command, int *status, const char *host, int port, char *text) {
    *status = 0;
    text[0] = '\0';
    port = DetermineDaemonPort(kDaemonKind, port);
    std::string target = target_of(host);
    Attempt a;
    char ignored[SSPI_TEXT_SIZE];
    if (!sspi_client_init(nullptr, target.c_str(), &a.record, &a.token, &a.length, &a.complete, ignored,
                          sizeof ignored)) {
        *status = SSPI_STATUS_REFUSED;
        snprintf(text, SSPI_TEXT_SIZE, "Could not initialize SSPI");
        return -1;
    }
    // SockTcpConnect may rewrite its host text, so it gets a 128-byte copy; the target name was
    // built from the caller's text beforehand.
    char host_text[128];
    snprintf(host_text, sizeof host_text, "%s", host);
    KLConnection c{};
    c.socket = SockTcpConnect(host_text, nullptr, port, SOCK_OFFICIAL_NAME | SOCK_RETRY_REFUSED, ipc_answer_timeout());
    c.timeout = ipc_answer_wait_seconds;
    if (c.socket < 0 || SendString(&c, kTag) != 0 || !send_token(c, a.record, a.token, a.length)) {
        if (c.socket >= 0) SockClose(c.socket);
        *status = SSPI_STATUS_CONVERSATION;
        snprintf(text, SSPI_TEXT_SIZE, "Initial communication failed");
        return -1;
    }
    bool authenticated = authenticate(c, a, target, status, text);
    // The limit is saved before release frees the record, because the daemon's confirmation still
    // has to be read with it.
    unsigned max_token = a.record ? a.record->max_token : 0;
    a.release();
    if (!authenticated) {
        SockClose(c.socket);
        return -1;
    }
    if (SendString(&c, command) != 0) {
        SockClose(c.socket);
        *status = SSPI_STATUS_CONVERSATION;
        snprintf(text, SSPI_TEXT_SIZE, "Command  could not be sent");
        return -1;
    }
    Message m;
    Received r = receive(c, max_token, m);
    // Only an empty text message means the command was started; a text with content is the
    // daemon's explanation and is passed to the caller below.
    if (r == kReceived && m.type == SSPI_MSG_TEXT && m.text().empty()) {
        text[0] = '\0';
        return c.socket;
    }
    SockClose(c.socket);
    // Silence at this point counts as a refusal, unlike silence during the token exchange, which
    // is reported as a broken conversation.
    if (r == kNoResponse) {
        *status = SSPI_STATUS_REFUSED;
        snprintf(text, SSPI_TEXT_SIZE, "Server did not confirm proper initialization");
    } else {
        *status = SSPI_STATUS_CONVERSATION;
        snprintf(text, SSPI_TEXT_SIZE, "%s", r == kUnknownReply ? "Unknown reply from server" : m.text().c_str());
    }
    return -1;
}
