// Sends and receives with a time-out, for the login-daemon client.
#include <cerrno>

#include "al_1/log.h"
#include "nw_1/sock.h"
#include "nw_1/sock_platform.h"

namespace {

constexpr int kRetries = 5;

// 1 ready, 0 timed out, -1 error (errno set).
int wait_for(int s, short events, int timeout) { return sock_poll(s, events, timeout == -1 ? -1 : timeout * 1000); }

// One send; bounded, it takes only what fits now (errno set on failure).
long bounded_send(int s, const char *bytes, int length, bool bounded) {
#ifdef _WIN32
    // Winsock has no per-call MSG_DONTWAIT: the socket is non-blocking for the call.
    if (bounded) sock_set_blocking(s, false);
    long n = send(static_cast<SOCKET>(s), bytes, length, 0);
    if (n < 0) sock_error();
    if (bounded) sock_set_blocking(s, true);
    return n;
#else
    return send(s, bytes, static_cast<size_t>(length), MSG_NOSIGNAL | (bounded ? MSG_DONTWAIT : 0));
#endif
}

}  // namespace

extern "C" {

int SockSend(int s, const void *bytes, int length, int timeout, int *timed_out) {
    if (timed_out) *timed_out = 0;
    const char *p = static_cast<const char *>(bytes);
    int total = 0;
    while (total < length) {
        if (timeout != -1) {
            int r = wait_for(s, POLLOUT, timeout);
            if (r < 0 && errno == EINTR) continue;
            if (r == 0) {
                if (timed_out) *timed_out = 1;
                errno = ETIMEDOUT;
                return -1;
            }
            if (r < 0) {
                LOG_MESG("ipc", LOG_DEST_FILE, "SockSend: select failed (error %d)", errno);
                return -1;
            }
        }
        // With a bound, a send takes only what fits now: a peer that stops reading cannot
        // hold it beyond the wait above.
        long n = bounded_send(s, p + total, length - total, timeout != -1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) {
            LOG_MESG("ipc", LOG_DEST_FILE, "SockSend: send failed ( error %d)\n", errno);
            return -1;
        }
        total += static_cast<int>(n);
    }
    return total;
}

int SockWaitReadable(int descriptor, int timeout) {
    int r;
    do r = wait_for(descriptor, POLLIN, timeout);
    while (r < 0 && errno == EINTR);
    if (r == 0) errno = ETIMEDOUT;
    return r;
}

int SockRecv(int s, void *buffer, int size, int timeout, int *timed_out, int all) {
    if (timed_out) *timed_out = 0;
    char *p = static_cast<char *>(buffer);
    int total = 0, retries = 0;
    while (total < size) {
        if (timeout != -1) {
            int r = wait_for(s, POLLIN, timeout);
            if (r < 0 && (errno == EINTR || errno == EAGAIN) && ++retries <= kRetries) continue;
            if (r == 0) {
                if (timed_out) *timed_out = 1;
                errno = ETIMEDOUT;
                return -1;
            }
            if (r < 0) {
                LOG_MESG("ipc", LOG_DEST_FILE, "SockRecv: select failed (error %d)", errno);
                return -1;
            }
        }
        long n = recv(s, p + total, size - total, 0);
        if (n < 0 && sock_error() == EINTR) continue;
        if (n <= 0) {
            LOG_MESG("ipc", LOG_DEST_FILE, "SockRecv: recv failed (error %d)", errno);
            return -1;
        }
        total += static_cast<int>(n);
        if (all != 1) break;
    }
    return total;
}

}  // extern "C"
