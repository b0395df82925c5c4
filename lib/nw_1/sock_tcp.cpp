// TCP helpers of the transport: connect with retries and time-outs, socket options,
// listening on a port of the system's choice.
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "al_1/log.h"
#include "nw_1/sock.h"
#include "nw_1/sock_platform.h"

namespace {

// Turns host, service and port into connected or listening IPv4 sockets and sets their options.
// Both connecting entries resolve the host, then share one loop that makes a socket per attempt
// and hands it to SockDoConnect, which bounds the connect and applies the options. Errors are read
// through sock_error, which leaves them in errno, so the same tests work on POSIX and Winsock. A
// function that makes a socket closes it when a later step fails, so the caller owns a descriptor
// only if it gets one back.
constexpr int kRefusedAttempts = 12;

void pause_a_second() {
#ifdef _WIN32
    Sleep(1000);
#else
    sleep(1);
#endif
}

// Waits until s is writable; 1 ready, 0 timed out, -1 error.
int wait_writable(int s, int timeout) {
    int r;
    do {
        // The time-out is in seconds and poll takes milliseconds: 5 becomes 5000. A wait cut short
        // by a signal starts again with the full time.
        r = sock_poll(s, POLLOUT, timeout * 1000);
    } while (r < 0 && errno == EINTR);
    return r;
}

// Tries the text as a dotted address first, which needs no resolver; official is then null,
// telling the caller there is no name to copy. Otherwise official points into the resolver's
// static storage and must be used before the next lookup.
bool resolve(const char *host, in_addr *address, const char **official) {
    if (!sock_startup()) return false;
    if (inet_pton(AF_INET, host, address) == 1) {
        *official = nullptr;
        return true;
    }
    const hostent *h = gethostbyname(host);
    if (!h || h->h_addrtype != AF_INET || !h->h_addr_list[0]) return false;
    memcpy(address, h->h_addr_list[0], sizeof *address);
    *official = h->h_name;
    return true;
}

}  // namespace

extern "C" {

int SockSetopt(int s, int flags) {
    // SOCK_NONBLOCKING wins when both bits are set; SOCK_SET_BLOCKING alone makes the socket
    // blocking, and with neither bit the mode stays as it is.
    if ((flags & SOCK_SET_BLOCKING) || (flags & SOCK_NONBLOCKING)) {
        if (!sock_set_blocking(s, !(flags & SOCK_NONBLOCKING))) {
            LOG_MESG("ipc", LOG_DEST_FILE, "ioctlsocket: error %d", sock_error());
            return -1;
        }
    }
    if (flags & SOCK_LINGER && SockSetLinger(s, 5) != 0) return -1;
    int on = 1;
    if ((flags & SOCK_NODELAY) &&
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on) != 0) {
        LOG_MESG("ipc", LOG_DEST_FILE, "setsockopt TCP_NODELAY: error %d", sock_error());
        return -1;
    }
    if ((flags & SOCK_KEEPALIVE) &&
        setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char *>(&on), sizeof on) != 0) {
        LOG_MESG("ipc", LOG_DEST_FILE, "setsockopt SO_KEEPALIVE: error %d", sock_error());
        return -1;
    }
    return 0;
}

int SockSetLinger(int s, int seconds) {
    linger l{};
    // -1 turns lingering off. 0 leaves it on with no wait, so closing drops unsent data and resets
    // the connection; a positive value lets close wait that many seconds for the data to go out.
    l.l_onoff = seconds == -1 ? 0 : 1;
    l.l_linger = static_cast<decltype(l.l_linger)>(seconds == -1 ? 0 : seconds);
    if (setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&l), sizeof l) != 0) {
        LOG_MESG("ipc", LOG_DEST_FILE, "setsockopt SO_LINGER: error %d", sock_error());
        return -1;
    }
    return 0;
}

int SockSetReuse(int s) {
    int on = 1;
    if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char *>(&on), sizeof on) != 0) {
        LOG_MESG("ipc", LOG_DEST_FILE, "setsockopt SO_REUSEADDR: error %d", sock_error());
        return -1;
    }
    return 0;
}

int SockDoConnect(int s, const sockaddr *address, socklen_t length, int flags, int timeout, int *timed_out) {
#ifndef _WIN32
    // SIGPIPE is ignored for the length of the call. The setting belongs to the whole process, so
    // every path below must reach the restoring sigaction at the end; that is why failures break
    // out of the loop and do not return.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    if (sigaction(SIGPIPE, &ignore, &previous) != 0) LOG_MESG("ipc", LOG_DEST_FILE, "sigaction.1: error %d", errno);
#endif
    if (timed_out) *timed_out = 0;
    bool with_timeout = timeout != -1;
    int result = -1;
    // A time-out needs a non-blocking socket: connect then returns at once and the wait for
    // writability sets the bound. With -1 the socket keeps its mode and connect itself blocks.
    if (!with_timeout || sock_set_blocking(s, false)) {
        for (;;) {
            int r = connect(s, address, length);
            if (r != 0) sock_error();
            // A connect repeated after an interruption can find the connection already made, which
            // counts as success.
            if (r == 0 || errno == EISCONN) {
                result = 0;
                break;
            }
            if (errno == EINTR) continue;
            if ((errno == EINPROGRESS || errno == EALREADY || errno == EWOULDBLOCK) && with_timeout) {
                int w = wait_writable(s, timeout);
                // After a time-out errno still holds the in-progress code, not ECONNREFUSED, so
                // connectedSocket does not take it for a refusal and does not try again.
                if (w == 0 && timed_out) *timed_out = 1;
                if (w <= 0) break;
                // Writable means only that the attempt has ended; SO_ERROR tells whether it
                // succeeded, with 0 for a connection.
                int error = 0;
                socklen_t size = sizeof error;
                getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &size);
                if (error == 0) {
                    result = 0;
                    break;
                }
                errno = error;
#ifdef _WIN32
                // On Windows SO_ERROR yields a Winsock code. The refusal is translated because the
                // retry loop compares errno with ECONNREFUSED.
                if (error == WSAECONNREFUSED) errno = ECONNREFUSED;
#endif
            }
            break;
        }
    }
    // The mode goes back to blocking only after success; a failed socket stays non-blocking, and
    // connectedSocket closes it.
    if (result == 0 && with_timeout && !(flags & SOCK_NONBLOCKING)) sock_set_blocking(s, true);
    // The two mode bits are masked out so that SockSetopt leaves the blocking mode alone. An
    // option that cannot be set makes the whole connect fail.
    if (result == 0 && SockSetopt(s, flags & ~SOCK_NONBLOCKING & ~SOCK_SET_BLOCKING) != 0) result = -1;
#ifndef _WIN32
    if (sigaction(SIGPIPE, &previous, nullptr) != 0) LOG_MESG("ipc", LOG_DEST_FILE, "sigaction.2: error %d", errno);
#endif
    return result;
}

namespace {

// A new TCP socket connected to the address, or -1 after logging; `socketFailure` is the
// message for a socket that cannot be made (it takes errno).
// With SOCK_RETRY_REFUSED a refused connect is tried again a second later, 12 attempts in
// all, each on a new socket: after a refusal not every system lets a socket connect again
// (Linux answers ECONNABORTED, Wine fails it too).
int connectedSocket(const sockaddr_in &address, int flags, int timeout, const char *socketFailure) {
    // Each attempt gets the full time-out. A host that refuses at once twelve times costs eleven
    // pauses, about 11 seconds, since no pause follows the last attempt.
    for (int attempt = 1;; ++attempt) {
        int s = sock_tcp_socket();
        if (s < 0) {
            LOG_MESG("ipc", LOG_DEST_FILE, socketFailure, sock_error());
            return -1;
        }
        int timed_out;
        if (SockDoConnect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address, flags, timeout,
                          &timed_out) == 0)
            return s;
        // errno is read before the close, which may change it.
        bool refused = errno == ECONNREFUSED;
        sock_close(s);
        if (!refused || !(flags & SOCK_RETRY_REFUSED) || attempt >= kRefusedAttempts) return -1;
        pause_a_second();
    }
}

}  // namespace

// The port is settled in this order: a negative port wins outright, then the services entry, then
// a positive port as the fallback for an unknown service. With port 0 and no entry the call fails
// before a socket is made.
int SockTcpConnect(char *host, const char *service, int port, int flags, int timeout) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    const char *official = nullptr;
    if (!host || !resolve(host, &address.sin_addr, &official)) {
        LOG_MESG("ipc", LOG_DEST_FILE, "gethostbyname( %s ) failed: error %d\n", host ? host : "<NULL>",
                 sock_resolver_error());
        return -1;
    }
    if ((flags & SOCK_OFFICIAL_NAME) && official) {
        // Only the first label is kept, so "db1.example.com" becomes "db1". At most 127 characters
        // and the terminator are written, which fits the 128 bytes the caller must provide.
        size_t n = strcspn(official, ".");
        if (n > 127) n = 127;
        memmove(host, official, n);
        host[n] = '\0';
    }
    if (port < 0) {
        // A port of -512 connects to 512 without asking the services database; kelo_rexec negates
        // its port to get this.
        address.sin_port = htons(static_cast<uint16_t>(-port));
    } else if (const servent *s = service ? cached_getservbyname(service, "tcp") : nullptr) {
        // s_port is already in network byte order, so it takes no htons.
        address.sin_port = static_cast<uint16_t>(s->s_port);
    } else if (port != 0) {
        address.sin_port = htons(static_cast<uint16_t>(port));
    } else {
        LOG_MESG("ipc", LOG_DEST_FILE, "Unknown service \"%s\" and port not specified", service ? service : "<NULL>");
        return -1;
    }
    return connectedSocket(address, flags, timeout, "Create Tcp socket( ) failed: error %d");
}

int SockListenUnique(int, char *host, int size, int *port) {
    int s = sock_tcp_socket();
    if (s < 0) {
        LOG_MESG("ipc", LOG_DEST_FILE, "socket() failed: error %d", sock_error());
        return -1;
    }
    // The zeroed port makes bind pick a free one; getsockname then writes it back into address,
    // from which it is reported below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    const char *failed = nullptr;
    if (bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        failed = "bind() failed: error %d";
    else if (getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        failed = "getsockname() failed: error %d";
    else if (listen(s, 1) != 0)
        failed = "listen() failed: error %d";
    if (failed) {
        // The error is logged before the close, which could replace it.
        LOG_MESG("ipc", LOG_DEST_FILE, failed, sock_error());
        sock_close(s);
        return -1;
    }
    if (host && size > 0 && gethostname(host, size) != 0) host[0] = '\0';
    // gethostname may leave a cut-off name without a terminator, so the last byte is always set.
    if (host && size > 0) host[size - 1] = '\0';
    if (port) *port = ntohs(address.sin_port);
    return s;
}

// Takes the port in host byte order, with no services lookup, and leaves the host text untouched.
int SockConnectUnique(const char *host, int port, int flags, int timeout) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    const char *official;
    if (!host || !resolve(host, &address.sin_addr, &official)) {
        LOG_MESG("ipc", LOG_DEST_FILE, "gethostbyname for address '%s': error %d", host ? host : "<NULL>",
                 sock_resolver_error());
        return -1;
    }
    return connectedSocket(address, flags, timeout, "socket() for ConnectUniqueSocket failed, error %d");
}

int SockAccept(int s, int flags) {
    int a;
    do {
#ifdef _WIN32
        SOCKET accepted = accept(static_cast<SOCKET>(s), nullptr, nullptr);
        a = accepted == INVALID_SOCKET ? -1 : static_cast<int>(accepted);
        // The accepted handle is kept from child processes in a second step here; accept4 does the
        // same in one step, leaving no moment in which a fork and exec could pass the descriptor
        // on.
        if (a >= 0) SockInherit(a, 0);
#else
        a = accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
#endif
    } while (a < 0 && sock_error() == EINTR);
    if (a < 0) {
        LOG_MESG("ipc", LOG_DEST_FILE, "accept() failed: error %d", errno);
        return -1;
    }
    // A connection whose options cannot be set is closed, so the caller never gets a
    // half-configured socket.
    if (SockSetopt(a, flags) != 0) {
        sock_close(a);
        return -1;
    }
    return a;
}

int SockInherit(int descriptor, int inherit) {
#ifdef _WIN32
    HANDLE handle = reinterpret_cast<HANDLE>(static_cast<intptr_t>(descriptor));
    return SetHandleInformation(handle, HANDLE_FLAG_INHERIT, inherit ? HANDLE_FLAG_INHERIT : 0) ? 0 : -1;
#else
    int flags = fcntl(descriptor, F_GETFD);
    if (flags < 0) return -1;
    // The other descriptor flags are read first and kept; only the close-on-exec bit changes.
    return fcntl(descriptor, F_SETFD, inherit ? flags & ~FD_CLOEXEC : flags | FD_CLOEXEC);
#endif
}

int SockGetPeerName(int s, char *buffer, int size) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    char text[INET_ADDRSTRLEN];
    if (getpeername(s, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
        !inet_ntop(AF_INET, &address.sin_addr, text, sizeof text))
        return -1;
    int n = static_cast<int>(strlen(text));
    if (!buffer || n >= size) return -1;
    memcpy(buffer, text, static_cast<size_t>(n) + 1);
    return n;
}

int SockShutdown(int s, int how) {
    if (s < 0 || how < 0 || how > 2) return -1;
    return shutdown(s, how);
}

// Shuts down both directions before closing, which ends the connection even if another process
// holds a copy of the descriptor. The shutdown result is ignored, so a peer that has already gone
// does not prevent the close.
int SockCloseNoFlush(int s) {
#ifdef _WIN32
    SockShutdown(s, SD_BOTH);
#else
    SockShutdown(s, SHUT_RDWR);
#endif
    return sock_close(s);
}

int SockClose(int s) { return sock_close(s); }

}  // extern "C"
