// Reply decoding of the stand-in client.
#include "reply_decoder.h"

#include <bit>
#include <charconv>
#include <cstdio>

#include "utf.h"

namespace zamo_client {
namespace {

// The result is unsigned and as wide as the largest field; callers narrow it to their own width
// before making it signed, so that FF FF FF FF read as an integer is -1.
std::uint64_t bigEndian(std::string_view bytes) {
    std::uint64_t value = 0;
    for (char c : bytes) value = value << 8 | static_cast<unsigned char>(c);
    return value;
}

// Names a byte for error messages: a comma as ',' in quotes, a line feed as 0x0a, so that control
// bytes never reach the message raw.
std::string byteName(char c) {
    char text[16];
    if (c >= 32 && c <= 126)
        std::snprintf(text, sizeof text, "'%c'", c);
    else
        std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned char>(c));
    return text;
}

}  // namespace

char ReplyDecoder::readChar() { return source_.readByte(); }

// The byte is consumed even when it does not match, so whoever catches the error goes on reading
// after it. The text in what only serves the message.
void ReplyDecoder::expect(char expected, const char *what) {
    char got = readChar();
    if (got != expected)
        throw ProtocolError(std::string("expected ") + what + " " + byteName(expected) + ", got " + byteName(got));
}

std::int32_t ReplyDecoder::readInteger() {
    expect('i', "integer tag");
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bigEndian(source_.view(4))));
}

std::int64_t ReplyDecoder::readLong() {
    expect('l', "long tag");
    return static_cast<std::int64_t>(bigEndian(source_.view(8)));
}

bool ReplyDecoder::readBoolean() {
    expect('b', "boolean tag");
    char value = readChar();
    // Only the two letters count; any other byte is an error rather than false.
    if (value != 't' && value != 'f') throw ProtocolError("boolean value " + byteName(value));
    return value == 't';
}

double ReplyDecoder::readReal() {
    expect('r', "real tag");
    return std::bit_cast<double>(bigEndian(source_.view(8)));
}

// The bytes are 's', then the count as a full integer element with its own 'i' tag, then two bytes
// per UTF-16 unit.
std::string ReplyDecoder::readString() {
    expect('s', "string tag");
    std::int32_t count = readInteger();
    if (count < 0) throw ProtocolError("negative string length " + std::to_string(count));
    // Widening before doubling matters: a count above 1073741823 times two would overflow 32 bits.
    return utf16BeToUtf8(source_.view(static_cast<std::size_t>(count) * 2));
}

// Three integer elements, each with its own tag, in the order year, month, day; the values are not
// checked against a calendar.
Date ReplyDecoder::readDate() {
    expect('d', "date tag");
    Date date{};
    date.year = readInteger();
    date.month = readInteger();
    date.day = readInteger();
    return date;
}

std::string ReplyDecoder::readRaw() {
    expect('w', "raw tag");
    std::int32_t length = readInteger();
    if (length < 0) throw ProtocolError("negative raw length " + std::to_string(length));
    // The length counts bytes, not units, so nothing is doubled here.
    return source_.read(static_cast<std::size_t>(length));
}

// The order of these reads is the order on the wire: message, state, code. No separators stand
// between them, and the ';' after them is left to the caller.
ErrorAnswer ReplyDecoder::readErrorBody() {
    ErrorAnswer answer;
    answer.message = readString();
    answer.sqlState = readString();
    answer.code = readInteger();
    return answer;
}

// Appends rather than returns: a batch of rows is described into one string.
void ReplyDecoder::describeElement(std::string &text, char tag) {
    // describeRest has already consumed the 'i', so readInteger, which expects that tag, would
    // fail on the first value byte.
    auto integerBody = [&] {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(bigEndian(source_.view(4))));
    };
    // The longest 64-bit number has 20 characters with its sign, so 24 are enough. to_chars writes
    // no terminating zero; its end pointer marks where the digits stop.
    auto number = [&](const char *prefix, std::int64_t value) {
        char digits[24];
        text += prefix;
        text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    };
    switch (tag) {
        // These marks have no body and stand as tokens of their own. What follows an 'a', be it a
        // depth or array elements, is described by the next rounds of describeRest.
        case '!':
        case ',':
        case ':':
        case '.':
        case '-':
        case '+':
        case 'a':
            text += tag;
            return;
        // Takes the whole error at once, so message, state and code come out in the same order and
        // form as in errorLine.
        case '?': {
            ErrorAnswer error = readErrorBody();
            text += "? " + error.sqlState + " " + std::to_string(error.code) + " " + quoted(error.message);
            return;
        }
        case 'i':
            return number("i:", integerBody());
        case 'l':
            return number("l:", static_cast<std::int64_t>(bigEndian(source_.view(8))));
        case 's': {
            std::int32_t count = readInteger();
            if (count < 0) throw ProtocolError("negative string length");
            text += 's';
            text += quoted(utf16BeToUtf8(source_.view(static_cast<std::size_t>(count) * 2)));
            return;
        }
        case 'b':
            text += "b:";
            text += readChar();
            return;
        case 'r': {
            char real[64];
            // Seventeen significant digits identify a double exactly, so 0.1 shows as
            // 0.10000000000000001, unlike the shorter text of a fetched cell.
            std::snprintf(real, sizeof real, "r:%.17g", std::bit_cast<double>(bigEndian(source_.view(8))));
            text += real;
            return;
        }
        case 'd': {
            std::int32_t year = readInteger(), month = readInteger(), day = readInteger();
            char date[64];
            std::snprintf(date, sizeof date, "d:%04d-%02d-%02d", year, month, day);
            text += date;
            return;
        }
        case 'u':
            return number("u:", readLong());
        case 't': {
            char kind = readChar();
            if (kind == 'd') return number("td:", readInteger());
            if (kind == 's') return number("ts:", readLong());
            throw ProtocolError("interval kind " + byteName(kind));
        }
        case 'w': {
            std::int32_t length = readInteger();
            if (length < 0) throw ProtocolError("negative raw length");
            text += "w'" + printableBytes(source_.read(static_cast<std::size_t>(length))) + "'";
            return;
        }
        default:
            throw ProtocolError("unknown element tag " + byteName(tag));
    }
}

// Looks for ';' only where a tag is due. A ';' inside a string or raw value does not end the
// reply, because describeElement has consumed that body by then.
void ReplyDecoder::describeRest(std::string &text, bool spaceFirst) {
    for (char tag = readChar(); tag != ';'; tag = readChar()) {
        if (spaceFirst) text += ' ';
        spaceFirst = true;
        describeElement(text, tag);
    }
}

std::string ReplyDecoder::describeRest() {
    std::string text;
    // Without the leading blank an immediate ';' gives an empty string, which
    // describeDescribeReply tests for.
    describeRest(text, false);
    return text;
}

std::string ReplyDecoder::describeReply() {
    // The echoed byte is printed as it comes and not compared with the request that was sent.
    std::string text(1, readChar());
    // RDIFunction echoes its sub-command byte after the command byte.
    if (text == "R") text += readChar();
    describeRest(text, true);
    return text;
}

// Bytes from 128 up pass unchanged, so UTF-8 text stays readable. A quote becomes \" and a line
// feed \0a, which keeps the result on one line.
std::string quoted(const std::string &utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 32 || u == 127) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%02x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string printableBytes(const std::string &bytes) {
    std::string out;
    for (char c : bytes) {
        // The unsigned value keeps "%02x" to two digits; a negative char would print as eight.
        auto u = static_cast<unsigned char>(c);
        if (u >= 32 && u <= 126) {
            out += c;
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%02x", u);
            out += escape;
        }
    }
    return out;
}

}  // namespace zamo_client
