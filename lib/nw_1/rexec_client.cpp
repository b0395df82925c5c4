// The BSD rexec exchange: connect, name no separate error channel, send user, password and
// command, and take the one status byte; the socket then carries the command's input and output.
#include <cerrno>
#include <cstring>
#include <initializer_list>

#include "al_1/log.h"
#include "nw_1/answer_wait.h"
#include "nw_1/ipc.h"
#include "nw_1/rexec_client.h"
#include "nw_1/sock.h"
#include "nw_1/sock_platform.h"

namespace {

constexpr int kReasonLength = 255;

bool send_text(int socket, const char *text) {
    long n = static_cast<long>(strlen(text)) + 1;
    long sent;
    do sent = send(socket, text, n, SOCK_NO_SIGPIPE);
    while (sent < 0 && sock_error() == EINTR);
    return sent == n;
}

// One receive of at most size bytes within the bound: the count, 0 at the end, -1.
long receive(int socket, char *buffer, long size) {
    if (SockWaitReadable(socket, ipc_answer_timeout()) <= 0) return -1;
    long n;
    do n = recv(socket, buffer, size, 0);
    while (n < 0 && sock_error() == EINTR);
    return n;
}

int fail(int socket, int error) {
    nw_seterror(error);
    SockClose(socket);
    return -1;
}

}  // namespace

void rexec_reason_start(RexecReason *reason) {
    reason->text[0] = '\0';
    reason->length = 0;
}

bool rexec_reason_take(RexecReason *reason, const char *piece, long size) {
    long room = kReasonLength - reason->length;
    long n = size < room ? size : room;
    if (n > 0) memcpy(reason->text + reason->length, piece, static_cast<size_t>(n));
    reason->length += n;
    reason->text[reason->length] = '\0';
    return memchr(piece, '\n', static_cast<size_t>(size > 0 ? size : 0)) != nullptr || reason->length == kReasonLength;
}

int kelo_rexec(char *host, int port, const char *user, const char *password, const char *command) {
    int socket = SockTcpConnect(host, nullptr, -port, SOCK_OFFICIAL_NAME | SOCK_RETRY_REFUSED, ipc_answer_timeout());
    if (socket < 0) {
        nw_seterror(NW_UNREACHABLE);
        return -1;
    }
    // A send that breaks off leaves the service waiting for the rest: each one fails the start.
    for (const char *text : {"", user, password, command}) {
        if (!send_text(socket, text)) {
            LOG_MESG("KeloRexec", LOG_DEST_FILE, "send() failed: error %d", sock_error());
            return fail(socket, NW_UNREACHABLE);
        }
    }
    char status;
    if (receive(socket, &status, 1) != 1) {
        LOG_MESG("KeloRexec", LOG_DEST_FILE, "recv() failed: error %d", errno);
        return fail(socket, NW_UNREACHABLE);
    }
    if (status == 0) return socket;
    // The refusal text runs to a newline or the end of the connection.
    RexecReason reason;
    rexec_reason_start(&reason);
    char piece[kReasonLength];
    for (long got; (got = receive(socket, piece, sizeof piece)) > 0;)
        if (rexec_reason_take(&reason, piece, got)) break;
    LOG_MESG("KeloRexec", LOG_DEST_FILE, "%s", reason.text);
    return fail(socket, NW_LOGON_REFUSED);
}

extern "C" int rexec_connect(int port, char *host, const char *user, const char *password, const char *command) {
    return kelo_rexec(host, ntohs(static_cast<uint16_t>(port)), user, password, command);
}
