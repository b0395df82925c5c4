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

int kelo_rexec(char *host, int port, const char *user, const char *password, const char *command) {
    int socket = SockTcpConnect(host, nullptr, -port, SOCK_OFFICIAL_NAME, ipc_answer_timeout());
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
    // The refusal text runs to a newline or the end of the connection; at most 255 bytes are kept.
    char reason[kReasonLength + 1];
    long n = 0;
    while (n < kReasonLength) {
        long got = receive(socket, reason + n, kReasonLength - n);
        if (got <= 0) break;
        bool line_end = memchr(reason + n, '\n', static_cast<size_t>(got)) != nullptr;
        n += got;
        if (line_end) break;
    }
    reason[n] = '\0';
    LOG_MESG("KeloRexec", LOG_DEST_FILE, "%s", reason);
    return fail(socket, NW_LOGON_REFUSED);
}

extern "C" int rexec_connect(int port, char *host, const char *user, const char *password, const char *command) {
    return kelo_rexec(host, ntohs(static_cast<uint16_t>(port)), user, password, command);
}
