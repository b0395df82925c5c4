// BSD sockets under the transport's socket calls.
#include <fcntl.h>

#include <cerrno>

#include "nw_1/sock_platform.h"

extern "C" {

// Maps each platform call almost directly onto its BSD counterpart, with errno as the error
// channel throughout.
bool sock_startup(void) { return true; }

int sock_tcp_socket(void) { return socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

int sock_error(void) { return errno; }

int sock_resolver_error(void) { return h_errno; }

int sock_close(int s) { return close(s); }

// With one descriptor the count from poll is at most 1; a hang-up or socket error also counts as
// ready.
int sock_poll(int s, short events, int timeout_ms) {
    pollfd p{s, events, 0};
    return poll(&p, 1, timeout_ms);
}

bool sock_set_blocking(int s, bool blocking) {
    int flags = fcntl(s, F_GETFL);
    if (flags < 0) return false;
    flags = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    return fcntl(s, F_SETFL, flags) == 0;
}

}  // extern "C"
