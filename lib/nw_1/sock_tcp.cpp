// TCP helpers of the transport: connect with retries and time-outs, socket options,
// listening on a port of the system's choice.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "al_1/log.h"
#include "nw_1/sock.h"

namespace {

constexpr int kRefusedAttempts = 12;

bool set_blocking(int s, bool blocking) {
    int flags = fcntl(s, F_GETFL);
    if (flags < 0) return false;
    flags = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    return fcntl(s, F_SETFL, flags) == 0;
}

// Waits until s is writable; 1 ready, 0 timed out, -1 error.
int wait_writable(int s, int timeout) {
    pollfd p{s, POLLOUT, 0};
    int r;
    do {
        r = poll(&p, 1, timeout * 1000);
    } while (r < 0 && errno == EINTR);
    return r;
}

bool resolve(const char *host, in_addr *address, const char **official) {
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
    if ((flags & SOCK_SET_BLOCKING) || (flags & SOCK_NONBLOCKING)) {
        if (!set_blocking(s, !(flags & SOCK_NONBLOCKING))) {
            LOG_MESG("ipc", LOG_DEST_FILE, "ioctlsocket: error %d", errno);
            return -1;
        }
    }
    if (flags & SOCK_LINGER && SockSetLinger(s, 5) != 0) return -1;
    int on = 1;
    if ((flags & SOCK_NODELAY) && setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        LOG_MESG("ipc", LOG_DEST_FILE, "setsockopt TCP_NODELAY: error %d", errno);
        return -1;
    }
    if ((flags & SOCK_KEEPALIVE) && setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0) {
        LOG_MESG("ipc", LOG_DEST_FILE, "setsockopt SO_KEEPALIVE: error %d", errno);
        return -1;
    }
    return 0;
}

int SockSetLinger(int s, int seconds) {
    linger l{seconds == -1 ? 0 : 1, seconds == -1 ? 0 : seconds};
    if (setsockopt(s, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) {
        LOG_MESG("ipc", LOG_DEST_FILE, "setsockopt SO_LINGER: error %d", errno);
        return -1;
    }
    return 0;
}

int SockSetReuse(int s) {
    int on = 1;
    if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        LOG_MESG("ipc", LOG_DEST_FILE, "setsockopt SO_REUSEADDR: error %d", errno);
        return -1;
    }
    return 0;
}

int SockDoConnect(int s, const sockaddr *address, socklen_t length, int flags, int timeout, int *timed_out) {
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    if (sigaction(SIGPIPE, &ignore, &previous) != 0) LOG_MESG("ipc", LOG_DEST_FILE, "sigaction.1: error %d", errno);
    if (timed_out) *timed_out = 0;
    bool with_timeout = timeout != -1;
    int result = -1;
    if (!with_timeout || set_blocking(s, false)) {
        for (int attempt = 1;; ++attempt) {
            int r = connect(s, address, length);
            if (r == 0 || errno == EISCONN) {
                result = 0;
                break;
            }
            if (errno == EINTR) continue;
            if (errno == ECONNREFUSED && (flags & SOCK_RETRY_REFUSED) && attempt < kRefusedAttempts) {
                sleep(1);
                continue;
            }
            if ((errno == EINPROGRESS || errno == EALREADY || errno == EWOULDBLOCK) && with_timeout) {
                int w = wait_writable(s, timeout);
                if (w == 0 && timed_out) *timed_out = 1;
                if (w <= 0) break;
                int error = 0;
                socklen_t size = sizeof error;
                getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size);
                if (error == 0) {
                    result = 0;
                    break;
                }
                errno = error;
                if (error == ECONNREFUSED && (flags & SOCK_RETRY_REFUSED) && attempt < kRefusedAttempts) {
                    sleep(1);
                    continue;
                }
            }
            break;
        }
    }
    if (result == 0 && with_timeout && !(flags & SOCK_NONBLOCKING)) set_blocking(s, true);
    if (result == 0 && SockSetopt(s, flags & ~SOCK_NONBLOCKING & ~SOCK_SET_BLOCKING) != 0) result = -1;
    if (sigaction(SIGPIPE, &previous, nullptr) != 0) LOG_MESG("ipc", LOG_DEST_FILE, "sigaction.2: error %d", errno);
    return result;
}

namespace {

// A new TCP socket connected to the address, or -1 after logging; `socketFailure` is the
// message for a socket that cannot be made (it takes errno).
int connectedSocket(const sockaddr_in &address, int flags, int timeout, const char *socketFailure) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        LOG_MESG("ipc", LOG_DEST_FILE, socketFailure, errno);
        return -1;
    }
    int timed_out;
    if (SockDoConnect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address, flags, timeout, &timed_out) !=
        0) {
        close(s);
        return -1;
    }
    return s;
}

}  // namespace

int SockTcpConnect(char *host, const char *service, int port, int flags, int timeout) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    const char *official = nullptr;
    if (!host || !resolve(host, &address.sin_addr, &official)) {
        LOG_MESG("ipc", LOG_DEST_FILE, "gethostbyname( %s ) failed: error %d\n", host ? host : "<NULL>", h_errno);
        return -1;
    }
    if ((flags & SOCK_OFFICIAL_NAME) && official) {
        size_t n = strcspn(official, ".");
        if (n > 127) n = 127;
        memmove(host, official, n);
        host[n] = '\0';
    }
    if (port < 0) {
        address.sin_port = htons(static_cast<uint16_t>(-port));
    } else if (const servent *s = service ? cached_getservbyname(service, "tcp") : nullptr) {
        address.sin_port = static_cast<in_port_t>(s->s_port);
    } else if (port != 0) {
        address.sin_port = htons(static_cast<uint16_t>(port));
    } else {
        LOG_MESG("ipc", LOG_DEST_FILE, "Unknown service \"%s\" and port not specified", service ? service : "<NULL>");
        return -1;
    }
    return connectedSocket(address, flags, timeout, "Create Tcp socket( ) failed: error %d");
}

int SockListenUnique(int, char *host, int size, int *port) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
        LOG_MESG("ipc", LOG_DEST_FILE, "socket() failed: error %d", errno);
        return -1;
    }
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
        LOG_MESG("ipc", LOG_DEST_FILE, failed, errno);
        close(s);
        return -1;
    }
    if (host && size > 0 && gethostname(host, static_cast<size_t>(size)) != 0) host[0] = '\0';
    if (host && size > 0) host[size - 1] = '\0';
    if (port) *port = ntohs(address.sin_port);
    return s;
}

int SockConnectUnique(const char *host, int port, int flags, int timeout) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    const char *official;
    if (!host || !resolve(host, &address.sin_addr, &official)) {
        LOG_MESG("ipc", LOG_DEST_FILE, "gethostbyname for address '%s': error %d", host ? host : "<NULL>", h_errno);
        return -1;
    }
    return connectedSocket(address, flags, timeout, "socket() for ConnectUniqueSocket failed, error %d");
}

int SockAccept(int s, int flags) {
    int a;
    do {
        a = accept4(s, nullptr, nullptr, SOCK_CLOEXEC);
    } while (a < 0 && errno == EINTR);
    if (a < 0) {
        LOG_MESG("ipc", LOG_DEST_FILE, "accept() failed: error %d", errno);
        return -1;
    }
    if (SockSetopt(a, flags) != 0) {
        close(a);
        return -1;
    }
    return a;
}

int SockInherit(int descriptor, int inherit) {
    int flags = fcntl(descriptor, F_GETFD);
    if (flags < 0) return -1;
    return fcntl(descriptor, F_SETFD, inherit ? flags & ~FD_CLOEXEC : flags | FD_CLOEXEC);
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

int SockCloseNoFlush(int s) {
    SockShutdown(s, SHUT_RDWR);
    return close(s);
}

int SockClose(int s) { return close(s); }

}  // extern "C"
