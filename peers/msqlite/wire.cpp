// Buffered big-endian reading and writing of the driver protocol on one descriptor pair.
#include "wire.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace msqlite {

void WireIn::fill() {
    if (fd_ < 0) throw ChannelEnd("end of the bytes");
    if (wait_ms_ >= 0 && idle(wait_ms_)) throw BadRequest("request cut off");
    for (;;) {
        ssize_t n = ::read(fd_, buf_.data(), buf_.size());
        if (n > 0) {
            pos_ = 0;
            end_ = size_t(n);
            return;
        }
        if (n < 0 && errno == EINTR) continue;
        throw ChannelEnd(n == 0 ? "end of requests" : std::string("read failed: ") + std::strerror(errno));
    }
}

void WireIn::bytes(void *out, size_t n) {
    auto *dst = static_cast<uint8_t *>(out);
    while (n > 0) {
        if (pos_ == end_) fill();
        size_t take = std::min(n, end_ - pos_);
        std::memcpy(dst, buf_.data() + pos_, take);
        pos_ += take;
        dst += take;
        n -= take;
    }
}

uint8_t WireIn::u8() {
    if (pos_ == end_) fill();
    return buf_[pos_++];
}

uint16_t WireIn::u16() {
    uint8_t b[2];
    bytes(b, 2);
    return be16(b);
}

uint32_t WireIn::u32() {
    uint8_t b[4];
    bytes(b, 4);
    return be32(b);
}

std::string WireIn::str(size_t limit) {
    std::string s;
    for (;;) {
        char c = char(u8());
        if (c == '\0') return s;
        if (s.size() >= limit) throw BadRequest("text longer than " + std::to_string(limit) + " characters");
        s.push_back(c);
    }
}

std::vector<uint8_t> WireIn::block(size_t n) {
    std::vector<uint8_t> v(n);
    if (n > 0) bytes(v.data(), n);
    return v;
}

bool WireIn::idle(int wait_ms) {
    if (pos_ < end_) return false;
    pollfd p{fd_, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, wait_ms);
    while (r < 0 && errno == EINTR);
    return r == 0;
}

void WireOut::u16(uint16_t v) {
    out_.push_back(uint8_t(v >> 8));
    out_.push_back(uint8_t(v));
}

void WireOut::u32(uint32_t v) {
    uint8_t b[4];
    put_be32(b, v);
    out_.insert(out_.end(), b, b + 4);
}

void WireOut::str(const std::string &s) {
    out_.insert(out_.end(), s.begin(), s.end());
    out_.push_back(0);
}

void WireOut::bytes(const void *p, size_t n) {
    auto *b = static_cast<const uint8_t *>(p);
    out_.insert(out_.end(), b, b + n);
}

void WireOut::flush() {
    size_t done = 0;
    while (done < out_.size()) {
        ssize_t n = ::write(fd_, out_.data() + done, out_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            out_.clear();
            throw ChannelEnd(std::string("write failed: ") + std::strerror(errno));
        }
        done += size_t(n);
    }
    out_.clear();
}

}  // namespace msqlite
