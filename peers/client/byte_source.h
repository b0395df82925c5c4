// Where a reply decoder takes its bytes from: a running zamo or a fixed buffer.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zamo_client {

// The reply stream ended before the bytes asked for; `received` holds what did arrive.
struct EndOfReplies : std::runtime_error {
    EndOfReplies(const std::string &what, std::string receivedBytes)
        : std::runtime_error(what), received(std::move(receivedBytes)) {}
    std::string received;
};

// No byte arrived within the read time-out: zamo hangs.
struct ReadTimeout : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Exactly n bytes, or EndOfReplies / ReadTimeout.
    virtual std::string read(std::size_t n) = 0;
    // One byte, as read(1) gives it; a source may hand it out without making a string.
    virtual char readByte() { return read(1)[0]; }
    // Exactly n bytes as read(n) gives them, seen where they lie until the next read: a source
    // that holds its bytes hands them out without a copy.
    virtual std::string_view view(std::size_t n) {
        held_ = read(n);
        return held_;
    }

private:
    std::string held_;
};

class StringSource : public ByteSource {
public:
    explicit StringSource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::string read(std::size_t n) override {
        if (bytes_.size() - position_ < n) {
            std::string rest = bytes_.substr(position_);
            position_ = bytes_.size();
            throw EndOfReplies("end of reply bytes", rest);
        }
        std::string part = bytes_.substr(position_, n);
        position_ += n;
        return part;
    }
    bool atEnd() const { return position_ == bytes_.size(); }

private:
    std::string bytes_;
    std::size_t position_ = 0;
};

}  // namespace zamo_client
