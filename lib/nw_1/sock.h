// TCP helpers of the transport and the time-out I/O of the login-daemon client.
#pragma once

#include "nw_1/sock_platform.h"

// SockSetopt / connect flags.
enum SockFlags : int {
    SOCK_OFFICIAL_NAME = 0x01,  // SockTcpConnect: replace the host text by its official name
    SOCK_RETRY_REFUSED = 0x02,  // retry a refused connect once a second, 12 attempts
    SOCK_LINGER = 0x04,
    SOCK_NODELAY = 0x08,
    SOCK_SET_BLOCKING = 0x10,  // with 0x20: non-blocking, without: blocking
    SOCK_NONBLOCKING = 0x20,
    SOCK_KEEPALIVE = 0x80,
};

extern "C" {

// The services-database entry through a cache of 64 entries (misses cached too); null when unknown.
const servent *cached_getservbyname(const char *service, const char *protocol);
// IPv4 connect to host (dotted or name; rewritten with its official name under flag 0x01,
// host must then hold 128 bytes) at service's port, else port (a negative port is taken as
// its absolute value). With SOCK_RETRY_REFUSED a refused connect is tried again on a new
// socket once a second, 12 attempts in all. The socket, or -1 after logging (label "ipc").
int SockTcpConnect(char *host, const char *service, int port, int flags, int timeout);
// connect (repeated while interrupted) with a time-out in seconds (-1 none); 0, or -1 with
// errno (ECONNREFUSED for a refusal; timed_out set on a time-out).
int SockDoConnect(int socket, const sockaddr *address, socklen_t length, int flags, int timeout, int *timed_out);
int SockSetopt(int socket, int flags);
int SockSetLinger(int socket, int seconds);
int SockSetReuse(int socket);
// A listening socket on a port chosen by the system; host (size bytes) and port reported.
int SockListenUnique(int unused, char *host, int size, int *port);
int SockConnectUnique(const char *host, int port, int flags, int timeout);
int SockAccept(int socket, int flags);
// inherit 0 marks close-on-exec, else clears the mark.
int SockInherit(int descriptor, int inherit);
// The peer's dotted address; its length, or -1 when it does not fit.
int SockGetPeerName(int socket, char *buffer, int size);
int SockShutdown(int socket, int how);
int SockCloseNoFlush(int socket);
int SockClose(int socket);
// All bytes, waiting for writability with a time-out (-1 none); the total, or -1.
int SockSend(int socket, const void *bytes, int length, int timeout, int *timed_out);
// One receive (all 1: until size bytes), waiting with a time-out; the count, or -1.
int SockRecv(int socket, void *buffer, int size, int timeout, int *timed_out, int all);
// Waits until the descriptor can be read, at most timeout seconds (-1: no bound), repeating
// an interrupted wait: 1, 0 after the time-out (errno ETIMEDOUT), or -1.
int SockWaitReadable(int descriptor, int timeout);

}  // extern "C"
