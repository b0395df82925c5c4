// Buffered big-endian reading and writing of the driver protocol over a channel.
#include "wire.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#endif

namespace msqlite {

// Moves protocol bytes between a channel and two buffers. Each field reader of WireIn takes from
// its buffer and calls fill when that is empty, which fetches whatever the channel has, perhaps
// several fields at once. WireOut collects fields until flush hands them to the channel in one
// write. An ended or failed channel surfaces as ChannelEnd, a malformed or stalled request as
// BadRequest.
size_t FdChannel::read(void *out, size_t n) {
    for (;;) {
        ssize_t got = ::read(fd_, out, n);
        if (got >= 0) return size_t(got);
        if (errno != EINTR) throw ChannelEnd(std::string("read failed: ") + std::strerror(errno));
    }
}

bool FdChannel::idle(int wait_ms) {
#ifdef _WIN32
    // Descriptors here are pipes: bytes waiting in them are looked for every 10 ms.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd_));
    // The wait is rounded up to steps of 10 ms: with wait_ms 25 the pipe is looked at after 0, 10,
    // 20 and 30 ms. A negative wait_ms has no time limit.
    for (int waited = 0;; waited += 10) {
        DWORD waiting = 0;
        // A failed peek also counts as not idle, so that the read that follows meets the failure
        // and reports it.
        if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &waiting, nullptr) || waiting > 0) return false;
        if (wait_ms >= 0 && waited >= wait_ms) return true;
        Sleep(10);
    }
#else
    pollfd p{fd_, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, wait_ms);
    while (r < 0 && errno == EINTR);
    // Only a time-out is idle; a hang-up or a poll error returns false and is left to the next
    // read.
    return r == 0;
#endif
}

void FdChannel::write(const void *bytes, size_t n) {
    auto *p = static_cast<const uint8_t *>(bytes);
    size_t done = 0;
    while (done < n) {
        ssize_t w = ::write(fd_, p + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) throw ChannelEnd(std::string("write failed: ") + std::strerror(errno));
        done += size_t(w);
    }
}

void WireIn::fill() {
    if (!channel_) throw ChannelEnd("end of the bytes");
    // The buffer is empty here, so idle asks the channel itself.
    if (wait_ms_ >= 0 && idle(wait_ms_)) throw BadRequest("request cut off");
    size_t n = channel_->read(buf_.data(), buf_.size());
    if (n == 0) throw ChannelEnd("end of requests");
    pos_ = 0;
    end_ = n;
}

void WireIn::bytes(void *out, size_t n) {
    auto *dst = static_cast<uint8_t *>(out);
    while (n > 0) {
        if (pos_ == end_) fill();
        // A field may straddle two fills: with one byte left, a u32 takes that byte, refills and
        // then takes the other three.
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
        // Tested after the NUL check, so a text of exactly `limit` characters still passes.
        if (s.size() >= limit) throw BadRequest("text longer than " + std::to_string(limit) + " characters");
        s.push_back(c);
    }
}

std::vector<uint8_t> WireIn::block(size_t n) {
    std::vector<uint8_t> v(n);
    if (n > 0) bytes(v.data(), n);
    return v;
}

bool WireIn::idle(int wait_ms) { return pos_ >= end_ && (!channel_ || channel_->idle(wait_ms)); }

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
    std::vector<uint8_t> pending;
    pending.swap(out_);  // a failed write drops the answer
    if (channel_ && !pending.empty()) channel_->write(pending.data(), pending.size());
}

}  // namespace msqlite
