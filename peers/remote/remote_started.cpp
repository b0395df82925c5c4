// The "server oke" answer of a remotely started program and the attach path it then reads.
#include "remote_started.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

bool parse_number(const char *text, long &value) {
    if (!text || !*text) return false;
    char *end = nullptr;
    errno = 0;
    value = strtol(text, &end, 10);
    return errno == 0 && *end == '\0';
}

bool remote_started_handshake(int fd, std::string &path) {
    // Answers go out in pieces: without this each piece would wait for the client's ack.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    static const char answer[] = "server oke";
    if (write(fd, answer, sizeof answer) != static_cast<ssize_t>(sizeof answer)) return false;
    return read_zero_text(fd, path, 1023);
}

bool read_zero_text(int fd, std::string &text, size_t max) {
    text.clear();
    for (;;) {
        char c;
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1) return false;
        if (c == '\0') return true;
        if (text.size() >= max) return false;
        text += c;
    }
}
