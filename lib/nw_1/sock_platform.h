// The socket interface of the platform: BSD sockets, or Winsock in the Windows build, where
// a socket is a handle kept in an int (its value fits) and errors come from WSAGetLastError.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#ifdef _WIN32
constexpr int SOCK_NO_SIGPIPE = 0;  // Winsock raises no signal on a closed peer
#else
constexpr int SOCK_NO_SIGPIPE = MSG_NOSIGNAL;
#endif

extern "C" {

// Winsock started once for the process (nothing on POSIX); false when it cannot start.
bool sock_startup(void);
// A TCP socket that no child inherits, or -1.
int sock_tcp_socket(void);
// The last socket error as an errno value (EINTR, EWOULDBLOCK, EINPROGRESS, ECONNREFUSED,
// ...); errno is set to it too.
int sock_error(void);
// The last resolver error (h_errno, or the Winsock error).
int sock_resolver_error(void);
int sock_close(int socket);
// Waits for events (POLLIN, POLLOUT) on one socket, timeout_ms -1 for none: 1, 0 or -1.
int sock_poll(int socket, short events, int timeout_ms);
bool sock_set_blocking(int socket, bool blocking);

}  // extern "C"
