// Buffered big-endian reading and writing of the driver protocol over a channel: a descriptor
// pair, or the in-memory stream of a host that loaded the driver as a library. The driver
// decodes every request field itself; a short or broken channel throws.
#pragma once
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace msqlite {

// The channel ended (or failed) while a field was being read or an answer written.
struct ChannelEnd : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A request that breaks its layout (a string without its NUL within its limit, a count beyond reason).
struct BadRequest : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where the protocol's bytes come from and go to.
class Channel {
public:
    virtual ~Channel() = default;
    // Up to n bytes into out; 0 when the channel has ended. Throws ChannelEnd on a failure.
    virtual size_t read(void *out, size_t n) = 0;
    // True when a read would have to wait longer than wait_ms for the peer.
    virtual bool idle(int wait_ms) = 0;
    // All n bytes, or ChannelEnd.
    virtual void write(const void *bytes, size_t n) = 0;
};

// A channel on a descriptor: reads wait for the peer, writes go out whole.
class FdChannel : public Channel {
public:
    explicit FdChannel(int fd) : fd_(fd) {}
    size_t read(void *out, size_t n) override;
    bool idle(int wait_ms) override;
    void write(const void *bytes, size_t n) override;

private:
    int fd_;
};

class WireIn {
public:
    explicit WireIn(int fd) : own_(std::make_unique<FdChannel>(fd)), channel_(own_.get()) {}
    // A reader over a channel that the caller keeps alive.
    explicit WireIn(Channel &channel) : channel_(&channel) {}
    // A reader over bytes in memory; reading past them throws ChannelEnd.
    explicit WireIn(std::vector<uint8_t> bytes) : buf_(std::move(bytes)), end_(buf_.size()) {}
    // Each reader throws ChannelEnd when the channel ends before the field is complete.
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    // A NUL-terminated text of at most `limit` characters; a longer one throws BadRequest.
    std::string str(size_t limit = 4096);
    std::vector<uint8_t> block(size_t n);
    void bytes(void *out, size_t n);
    // True when the next read would have to wait for the peer (nothing buffered, nothing ready).
    bool idle(int wait_ms);
    // While armed, a read that waits longer than `ms` for the peer throws BadRequest: the rest of
    // a started request must follow at once (a lying length must not hang the driver).
    void arm(int ms) { wait_ms_ = ms; }
    void disarm() { wait_ms_ = -1; }

private:
    void fill();
    std::unique_ptr<Channel> own_;
    Channel *channel_ = nullptr;
    int wait_ms_ = -1;
    std::vector<uint8_t> buf_ = std::vector<uint8_t>(65536);
    size_t pos_ = 0, end_ = 0;
};

class WireOut {
public:
    // A writer on a descriptor; on -1 a memory writer whose flush only empties it.
    explicit WireOut(int fd) : own_(fd < 0 ? nullptr : std::make_unique<FdChannel>(fd)), channel_(own_.get()) {}
    // A writer over a channel that the caller keeps alive.
    explicit WireOut(Channel &channel) : channel_(&channel) {}
    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void str(const std::string &s);
    void bytes(const void *p, size_t n);
    // Writes everything buffered; throws ChannelEnd when the peer is gone.
    void flush();
    // Drops what is buffered (an answer abandoned half-way).
    void discard() { out_.clear(); }
    // What is buffered (a writer on descriptor -1 serves as a memory writer).
    const std::vector<uint8_t> &data() const { return out_; }

private:
    std::unique_ptr<Channel> own_;
    Channel *channel_ = nullptr;
    std::vector<uint8_t> out_;
};

// Big-endian helpers for row images.
inline uint32_t be32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint16_t be16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }
inline void put_be16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void put_be32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

}  // namespace msqlite
