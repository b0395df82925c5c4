// The BSD rexec exchange: connect, name no separate error channel, send user, password and
// command, and take the one status byte; the socket then carries the command's input and output.
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "al_1/log.h"
#include "nw_1/answer_wait.h"
#include "nw_1/rexec_client.h"
#include "nw_1/sock.h"

namespace {

bool send_text(int socket, const char *text) {
    size_t n = strlen(text) + 1;
    return send(socket, text, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
}

// A service that stops answering fails the start after the bound.
bool receive_byte(int socket, char *byte) {
    if (SockWaitReadable(socket, ipc_answer_timeout()) <= 0) return false;
    ssize_t n;
    do n = recv(socket, byte, 1, 0);
    while (n < 0 && errno == EINTR);
    return n == 1;
}

}  // namespace

int kelo_rexec(char *host, int port, const char *user, const char *password, const char *command) {
    int socket = SockTcpConnect(host, nullptr, -port, SOCK_OFFICIAL_NAME, ipc_answer_timeout());
    if (socket < 0) return -1;
    if (!send_text(socket, "") || !send_text(socket, user) || !send_text(socket, password) ||
        !send_text(socket, command)) {
        LOG_MESG("ipc", LOG_DEST_FILE, "rexec: send to host '%s' failed (error %d)", host, errno);
        SockClose(socket);
        return -1;
    }
    char status;
    if (!receive_byte(socket, &status)) {
        LOG_MESG("ipc", LOG_DEST_FILE, "rexec: host '%s' closed the connection", host);
        SockClose(socket);
        return -1;
    }
    if (status == 0) return socket;
    // The refusal text runs to a newline; only a bounded part of it is kept.
    char reason[256];
    size_t n = 0;
    char c;
    while (receive_byte(socket, &c) && c != '\n' && c != '\0')
        if (n < sizeof reason - 1)
            reason[n++] = c;
        else
            break;
    reason[n] = '\0';
    LOG_MESG("ipc", LOG_DEST_FILE, "rexec: host '%s' refused: %s", host, reason);
    SockClose(socket);
    return -1;
}
