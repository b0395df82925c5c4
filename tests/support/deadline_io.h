// Reads of a peer's answers with a deadline: a peer that hangs fails the test instead of
// hanging it.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace zamo_test {

constexpr int kAnswerDeadlineMs = 10000;

// Milliseconds left until deadline, at least 0.
inline int ms_left(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// One byte from fd: 1, 0 at its end (or a reset), -1 when none came before deadline.
inline int byte_before(int fd, std::chrono::steady_clock::time_point deadline, char &c) {
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, ms_left(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return -1;
        ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        return n == 1 ? 1 : 0;
    }
}

// Exactly size bytes into out; false at the end of data or the deadline.
inline bool receive_within(int fd, size_t size, std::string &out, int timeout_ms = kAnswerDeadlineMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    out.clear();
    char c;
    while (out.size() < size && byte_before(fd, deadline, c) == 1) out += c;
    return out.size() == size;
}

// A NUL-terminated text without its NUL; false at the end of data or the deadline.
inline bool receive_text_within(int fd, std::string &out, int timeout_ms = kAnswerDeadlineMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    out.clear();
    char c;
    while (byte_before(fd, deadline, c) == 1) {
        if (c == '\0') return true;
        out += c;
    }
    return false;
}

// Everything up to the other end's close; false when the close did not come in time.
inline bool receive_all_within(int fd, std::string &out, int timeout_ms = kAnswerDeadlineMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    out.clear();
    char c;
    int got;
    while ((got = byte_before(fd, deadline, c)) == 1) out += c;
    return got == 0;
}

// True when the other end closed fd (any bytes before that are dropped) within the time.
inline bool closed_within(int fd, int timeout_ms) {
    std::string dropped;
    return receive_all_within(fd, dropped, timeout_ms);
}

}  // namespace zamo_test
