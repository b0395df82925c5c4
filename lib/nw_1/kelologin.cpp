// The login-daemon exchanges of versions 1 and 2, the daemon port and the login error text.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/log.h"
#include "al_1/qve_roots.h"
#include "al_1/qve_vars.h"
#include "al_1/secret_wipe.h"
#include "nw_1/answer_wait.h"
#include "nw_1/ipc.h"
#include "nw_1/kelologin.h"
#include "nw_1/sock.h"

namespace {

// Logs on to a remote login daemon: connects, sends one block with scrambled credentials and reads
// one response. KeloLogin and KeloLoginV2 check the action and describe their version in an
// Exchange, and exchange() does the work for both. Local and transport failures end in fail(),
// which sets the transport error, status 7 and the message together. The socket is closed on every
// failure and after actions 0 and 3; otherwise the caller owns it. The login error text is one
// process-wide buffer that the next version 2 call overwrites.
char login_error[KL_TEXT_MAX];

// Cuts text to the buffer and always terminates it; a null or zero-sized buffer is skipped, so
// callers need not test for one.
void put_message(char *message, int size, const char *text) {
    if (message && size > 0) snprintf(message, static_cast<size_t>(size), "%s", text);
}

// The destructor wipes the scrambled password on whichever path exchange() returns.
struct Scrambled {
    char user[KL_TEXT_MAX];
    char password[KL_TEXT_MAX];
    ~Scrambled() { wipe_secret(password, sizeof password); }
};

bool scramble(const char *user, const char *password, Scrambled &s) {
    if (KLEncrypt(user ? user : "", s.user, sizeof s.user, KL_METHOD) &&
        KLEncrypt(password ? password : "", s.password, sizeof s.password, KL_METHOD))
        return true;
    LOG_MESG("KeloLogin", LOG_DEST_FILE, "Encryption failure");
    return false;
}

// Counts the zero byte, which travels with each string.
int text_size(const char *text) { return static_cast<int>(strlen(text)) + 1; }

bool send_block(KLConnection &c, int version, const Scrambled &s, int action, const char *first, const char *second) {
    // The length covers what follows it: method, both credentials, action and the two texts.
    // Scrambled texts of 5 and 8 characters with two texts of 3 give 2 + 6 + 9 + 2 + 4 + 4 = 27.
    // It must change together with the sends below.
    int length = 2 + text_size(s.user) + text_size(s.password) + 2 + text_size(first) + text_size(second);
    return SendRequestTag(&c) == 0 && SendShort(&c, version) == 0 && SendShort(&c, length) == 0 &&
           SendShort(&c, KL_METHOD) == 0 && SendString(&c, s.user) == 0 && SendString(&c, s.password) == 0 &&
           SendShort(&c, action) == 0 && SendString(&c, first) == 0 && SendString(&c, second) == 0;
}

// The response block; its message is read within the block's length and cut to the buffer.
bool receive_response(KLConnection &c, int *status, char *message, int size, bool set_error_text) {
    int version = 0, length = 0;
    if (RecvShort(&c, &version) != 0 || RecvShort(&c, &length) != 0) return false;
    // The response block has version 1 for both request versions.
    if (version != 1) {
        LOG_MESG("KeloLogin", LOG_DEST_FILE, "Protocol mismatch (client expects: %d, daemon sends %d)", 1, version);
        DiscardBytes(&c, length);
        return false;
    }
    if (length < 2 || RecvShort(&c, status) != 0) return false;
    // The message is the rest of the block, cut to the caller's buffer.
    char text[KL_TEXT_MAX];
    int n = length - 2;
    // One byte is kept for the terminator. A length of 3000 gives n = 2998 and keep = 2047, and
    // the remaining 951 bytes are read and dropped, so the stream ends up at the end of the block.
    int keep = n < static_cast<int>(sizeof text) ? n : static_cast<int>(sizeof text) - 1;
    if (RecvExact(&c, text, keep) != 0 || DiscardBytes(&c, n - keep) != 0) {
        if (set_error_text) set_kelologin_errmsg("Could not recv response block");
        return false;
    }
    text[keep] = '\0';
    put_message(message, size, text);
    return true;
}

int connect_daemon(const char *host, int port, int flags) {
    char host_text[128];
    // A host name longer than 127 characters is cut here, and null becomes an empty name.
    snprintf(host_text, sizeof host_text, "%s", host ? host : "");
    return SockTcpConnect(host_text, nullptr, port, flags, ipc_answer_timeout());
}

// Returns -1 so that callers can return its result directly. Status 7 replaces whatever the daemon
// may have sent before the failure.
int fail(int code, int *status, char *message, int size, const char *text, bool set_error_text) {
    nw_seterror(code);
    if (status) *status = 7;
    put_message(message, size, text);
    // With a message buffer, the login error text repeats the message as cut to that buffer.
    if (set_error_text) set_kelologin_errmsg(message && size > 0 ? message : text);
    return -1;
}

// What differs between the two versions of the exchange.
struct Exchange {
    int version;
    int connect_flags;
    const char *first;   // version 1: the boot command; version 2: the host
    const char *second;  // version 1: the release; version 2: the root
    bool sets_error_text;
};

// Connect, send the tag and block, read the response: the socket (actions 1 and 2), 0
// (actions 0 and 3) or -1.
int exchange(const Exchange &e, const char *host, int port, const char *user, const char *password, int action,
             int *status, char *message, int size) {
    // Type 2 falls back to KL_DEFAULT_PORT when neither the caller nor the configuration names a
    // port.
    int daemon_port = DetermineDaemonPort(2, port);
    KLConnection c{};
    // A daemon that stops answering fails the log-on instead of holding it.
    c.timeout = ipc_answer_wait_seconds;
    c.socket = connect_daemon(host, daemon_port, e.connect_flags);
    if (c.socket < 0) {
        char text[80];
        snprintf(text, sizeof text, "Could not setup socket connection to port: %d", daemon_port);
        return fail(NW_UNREACHABLE, status, message, size, text, e.sets_error_text);
    }
    Scrambled s;
    const char *failure = nullptr;
    int code = NW_UNREACHABLE;
    // Each step runs only if the one before it succeeded. Scrambling is the only step here
    // reported as a local failure; the other two count as an unreachable daemon.
    if (!scramble(user, password, s)) {
        failure = "Encryption failure";
        code = NW_LOCAL_FAILURE;
    } else if (!send_block(c, e.version, s, action, e.first, e.second)) {
        failure = "Could not send request block";
    } else if (!receive_response(c, status, message, size, e.sets_error_text)) {
        failure = "Could not recv response block";
    }
    if (failure) {
        // A time-out only adds this log line; the caller gets the same error as for a broken
        // connection.
        if (c.timed_out)
            LOG_MESG("KeloLogin", LOG_DEST_FILE,
                     "The login daemon on host '%s' port %d did not answer within %d seconds", host ? host : "",
                     daemon_port, ipc_answer_wait_seconds);
        SockClose(c.socket);
        return fail(code, status, message, size, failure, e.sets_error_text);
    }
    // The exchange worked but the daemon said no. Its own status and message are left for the
    // caller, and only status 3 is reported as a refused log-on.
    if (*status != 0) {
        nw_seterror(*status == 3 ? NW_LOGON_REFUSED : NW_UNREACHABLE);
        SockClose(c.socket);
        if (e.sets_error_text) set_kelologin_errmsg(message);
        return -1;
    }
    // These two actions are complete with the response. For the others the open socket passes to
    // the caller, who must close it.
    if (action == KL_CHECK || action == KL_TICKET_USER) {
        SockClose(c.socket);
        return 0;
    }
    return c.socket;
}

}  // namespace

extern "C" {

// Null clears the text, and a longer one is cut to the buffer.
void set_kelologin_errmsg(const char *text) { snprintf(login_error, sizeof login_error, "%s", text ? text : ""); }
const char *get_kelologin_errmsg(void) { return login_error; }

const char *GetServiceName(int type) { return type == 4 ? "KeloASM" : "KeloLogin"; }

int DetermineDaemonPort(int type, int port) {
    if (port > 0) return port;
#ifdef _WIN32
    // The rexec configuration's port comes first, except for the KeloASM service.
    if (type != 4) {
        int configured = remcfg_daemon_port();
        if (configured > 0) return configured;
    }
#endif
    // Every type but 4 looks up the same service name; the types differ only in the defaults
    // below. The service entry holds the port in network byte order, hence ntohs.
    if (const servent *s = cached_getservbyname(GetServiceName(type), "tcp"))
        return ntohs(static_cast<uint16_t>(s->s_port));
    if (type == 2 || type == 3) return KL_DEFAULT_PORT;
    return type == 4 ? 7250 : 512;
}

int KeloLogin(const char *host, int port, const char *user, const char *password, int action, const char *boot,
              int *status, char *message, int size) {
    // Version 1 knows only actions 0 and 1; the ticket actions must go through KeloLoginV2.
    if (action < KL_CHECK || action > KL_START) {
        LOG_MESG("KeloLogin", LOG_DEST_FILE, "Illegal action code (%d)", action);
        return fail(NW_LOCAL_FAILURE, status, message, size, "Illegal action code", false);
    }
    Exchange e{1, SOCK_OFFICIAL_NAME | SOCK_RETRY_REFUSED, boot, get_release(), false};
    return exchange(e, host, port, user, password, action, status, message, size);
}

int KeloLoginV2(const char *host, int port, const char *user, const char *password, int action, const char *root,
                int *status, char *message, int size) {
    // Clears the text of an earlier log-on, so that a caller reading it afterwards does not see a
    // stale reason.
    set_kelologin_errmsg("");
    // Check and start still go out as version 1, with a boot command instead of the root: root
    // "/kelo" and no IPC_BOOT give "/kelo/bin/ipc_boot". That path does not set the login error
    // text, so it stays empty even on failure and the reason is only in message.
    if (action == KL_CHECK || action == KL_START) {
        const char *boot = getvar("IPC_BOOT");
        char command[256];
        snprintf(command, sizeof command, "%s/bin/%s", root ? root : "", boot ? boot : "ipc_boot");
        return KeloLogin(host, port, user, password, action, command, status, message, size);
    }
    // Actions 0 and 1 have returned above, so only the two ticket actions pass this test.
    if (action < 0 || action > KL_TICKET_USER) {
        LOG_MESG("KeloLogin", LOG_DEST_FILE, "Illegal action code (%d)", action);
        return fail(NW_LOCAL_FAILURE, status, message, size, "Illegal action code", true);
    }
    Exchange e{2, SOCK_RETRY_REFUSED, host ? host : "", root ? root : "", true};
    return exchange(e, host, port, user, password, action, status, message, size);
}

int KeloLoginGetApplicationUserName(const char *host, const char *port, const char *root, const char *ticket,
                                    char *name, int name_size, char *error, int error_size) {
    int status = 0;
    char message[KL_TEXT_MAX];
    // The ticket travels in the password field with an empty user. The daemon's message is the
    // user name on success and the reason on failure, which is why one buffer serves both. A null
    // port becomes 0, so DetermineDaemonPort chooses.
    int rc =
        KeloLoginV2(host, port ? atoi(port) : 0, "", ticket, KL_TICKET_USER, root, &status, message, sizeof message);
    if (rc < 0) {
        put_message(error, error_size, message);
        return -1;
    }
    put_message(name, name_size, message);
    return 0;
}

}  // extern "C"
