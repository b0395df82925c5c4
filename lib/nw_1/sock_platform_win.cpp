// Winsock under the transport's socket calls.
#include <cerrno>

#include "nw_1/sock_platform.h"

extern "C" {

// Wraps Winsock so that shared code can treat it like BSD sockets: handles become ints,
// INVALID_SOCKET becomes -1, and sock_error turns Winsock codes into the errno values that callers
// test.
bool sock_startup(void) {
    // The static initialiser runs once, even with several threads, and its outcome is kept: a
    // failed start is not tried again.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

int sock_tcp_socket(void) {
    if (!sock_startup()) return -1;
    SOCKET s =
        WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    return s == INVALID_SOCKET ? -1 : static_cast<int>(s);
}

int sock_error(void) {
    int e = WSAGetLastError();
    switch (e) {
        case WSAEINTR:
            errno = EINTR;
            break;
        case WSAEWOULDBLOCK:
            errno = EWOULDBLOCK;
            break;
        case WSAEINPROGRESS:
            errno = EINPROGRESS;
            break;
        case WSAEALREADY:
            errno = EALREADY;
            break;
        case WSAEISCONN:
            errno = EISCONN;
            break;
        case WSAECONNREFUSED:
            errno = ECONNREFUSED;
            break;
        case WSAETIMEDOUT:
            errno = ETIMEDOUT;
            break;
        case WSAECONNRESET:
            errno = ECONNRESET;
            break;
        case WSAENOTSOCK:
            errno = EBADF;
            break;
        default:
            // A code without a case goes into errno as its raw Winsock number, good for a log line
            // but not for comparing with errno names.
            errno = e;
            break;
    }
    return errno;
}

int sock_resolver_error(void) { return WSAGetLastError(); }

int sock_close(int s) { return closesocket(static_cast<SOCKET>(s)) == 0 ? 0 : -1; }

int sock_poll(int s, short events, int timeout_ms) {
    WSAPOLLFD p{static_cast<SOCKET>(s), events, 0};
    int r = WSAPoll(&p, 1, timeout_ms);
    // Winsock does not set errno, so the error is translated here for callers that test errno for
    // EINTR.
    if (r < 0) sock_error();
    return r;
}

bool sock_set_blocking(int s, bool blocking) {
    u_long nonblocking = blocking ? 0 : 1;
    return ioctlsocket(static_cast<SOCKET>(s), FIONBIO, &nonblocking) == 0;
}

}  // extern "C"
