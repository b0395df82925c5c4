// Decodes the elements of zamo's replies one by one, checking every tag.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "byte_source.h"

namespace zamo_client {

// The reply does not have the shape the decoder was asked for.
struct ProtocolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ErrorAnswer {
    std::string message;
    std::string sqlState;
    std::int32_t code = 0;
};

struct Date {
    std::int32_t year, month, day;
};

class ReplyDecoder {
public:
    explicit ReplyDecoder(ByteSource &source) : source_(source) {}

    char readChar();
    // Exactly n bytes, as they come.
    std::string readBytes(std::size_t n) { return source_.read(n); }
    // Reads one byte and fails with ProtocolError unless it is the expected one.
    void expect(char expected, const char *what);
    std::int32_t readInteger();
    std::int64_t readLong();
    bool readBoolean();
    double readReal();
    // A string element, returned as UTF-8.
    std::string readString();
    Date readDate();
    std::string readRaw();
    // The rest of an error answer, after its '?'.
    ErrorAnswer readErrorBody();
    // Reads elements up to and including the reply's closing ';' and describes them
    // readably, one token per element: ! ? , : . - + i:5 l:7 s"text" b:t r:1.5 ...
    std::string describeRest();
    // A whole reply: the echoed command byte (with an RDI reply's sub-command byte) and
    // describeRest().
    std::string describeReply();

private:
    void describeElement(std::string &text, char tag);
    // The described elements appended to text, a blank before the first when spaceFirst.
    void describeRest(std::string &text, bool spaceFirst);
    ByteSource &source_;
};

// Double-quoted text with backslash escapes for quotes, backslashes and control bytes.
std::string quoted(const std::string &utf8);
// Bytes 32-126 as themselves, every other byte as \xx (the form of zamo's trace).
std::string printableBytes(const std::string &bytes);

}  // namespace zamo_client
