// Decoding of Fetch answers into printable cells.
#include "fetch_answer.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "utf.h"

namespace zamo_client {
namespace {

// Each step moves the earlier bytes up by eight bits and puts the next one below them. The cast to
// unsigned char stops bytes from 0x80 up from spreading their sign over the higher bits. Four
// bytes FF FF FF FE give -2; eight bytes fill the whole value and need no sign extension.
std::int64_t bigEndian(const std::string &bytes) {
    std::uint64_t value = 0;
    for (char c : bytes) value = value << 8 | static_cast<unsigned char>(c);
    // A 4-byte field is a signed 32-bit number.
    if (bytes.size() == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return static_cast<std::int64_t>(value);
}

// Pads with zeros but does not check the ranges: year 5, month 3, day 7 gives "0005-03-07".
std::string isoDate(long long year, int month, int day) {
    char text[64];
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d", year, month, day);
    return text;
}

// Counts the seconds from 1970-01-01 in UTC, so 86399 gives "1970-01-01 23:59:59". A number that
// gmtime_r cannot split into a date comes back as plain digits.
std::string isoTimestamp(std::int64_t seconds) {
    const std::time_t stamp = static_cast<std::time_t>(seconds);
    std::tm broken{};
    if (gmtime_r(&stamp, &broken) == nullptr) return std::to_string(seconds);
    char text[32];
    std::snprintf(text, sizeof text, " %02d:%02d:%02d", broken.tm_hour, broken.tm_min, broken.tm_sec);
    // tm_year counts from 1900 and tm_mon from 0, hence the two corrections.
    return isoDate(broken.tm_year + 1900LL, broken.tm_mon + 1, broken.tm_mday) + text;
}

// As SQLite shows a REAL: up to 15 significant digits, a whole number with ".0".
std::string realText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    std::string out = text;
    // "%.15g" prints 3.0 as "3", which would look like an integer, so it becomes "3.0". A text
    // with an exponent such as "1e+20" stays as it is, and so do infinities and NaN.
    if (std::isfinite(value) && out.find_first_of(".e") == std::string::npos) out += ".0";
    return out;
}

std::string hex(const std::string &bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        // Without this cast a byte from 0x80 up could be negative, and u >> 4 would no longer be
        // an index from 0 to 15.
        auto u = static_cast<unsigned char>(c);
        out += digits[u >> 4];
        out += digits[u & 0xF];
    }
    return out;
}

// Rejects a negative count before the cast, because -1 as a size_t would ask for an enormous read.
std::size_t count(ReplyDecoder &decoder, const char *what) {
    std::int32_t n = decoder.readInteger();
    if (n < 0) throw ProtocolError(std::string("negative ") + what + " " + std::to_string(n));
    return static_cast<std::size_t>(n);
}

}  // namespace

// The caller has already consumed the tag, so rows and array elements can share this function. The
// bodies of 'i', 'l' and 'r' are bare bytes, while the parts of 'd', 'u' and 't' and the counts of
// 's' and 'w' are elements with tags of their own, read through readInteger or readLong. Numbers
// and intervals set the numeric flag.
Cell readCell(ReplyDecoder &decoder, char tag) {
    switch (tag) {
        case '-':
            return {"NULL", false};
        case 'i':
            return {std::to_string(bigEndian(decoder.readBytes(4))), true};
        case 'l':
            return {std::to_string(bigEndian(decoder.readBytes(8))), true};
        case 'r':
            // The detour through a signed number keeps all 64 bits, so bit_cast sees the pattern
            // that was sent.
            return {realText(std::bit_cast<double>(static_cast<std::uint64_t>(bigEndian(decoder.readBytes(8))))), true};
        case 's':
            // The count is in UTF-16 units of two bytes: a count of 3 reads 6 bytes.
            return {utf16BeToUtf8(decoder.readBytes(2 * count(decoder, "string length"))), false};
        case 'd': {
            // Declarators are initialised from left to right, which matches the order on the wire.
            // As arguments of one call the three reads could run in any order.
            const std::int32_t year = decoder.readInteger(), month = decoder.readInteger(), day = decoder.readInteger();
            return {isoDate(year, month, day), false};
        }
        case 'u':
            return {isoTimestamp(decoder.readLong()), false};
        case 't': {
            const char kind = decoder.readChar();
            if (kind == 'd') return {std::to_string(decoder.readInteger()), true};
            if (kind == 's') return {std::to_string(decoder.readLong()), true};
            throw ProtocolError("interval kind " + std::string(1, kind));
        }
        case 'w':
            return {hex(decoder.readBytes(count(decoder, "raw length"))), false};
        case 'a': {
            std::string text = "[";
            for (char next = decoder.readChar(); next != '.'; next = decoder.readChar()) {
                if (next != ':') throw ProtocolError("expected ':' or '.' in an array");
                if (text.size() > 1) text += ", ";
                // The recursion handles arrays within arrays; a NULL element appears as the word
                // NULL.
                text += readCell(decoder, decoder.readChar()).text;
            }
            return {text + "]", false};
        }
        default:
            throw ProtocolError("unexpected value tag " + printableBytes(std::string(1, tag)));
    }
}

// The rows come first and the outcome after them, so a batch can hold both rows and an error.
FetchBatch readFetchReply(ReplyDecoder &decoder) {
    FetchBatch batch;
    for (char next = decoder.readChar(); next != '.'; next = decoder.readChar()) {
        if (next != ':') throw ProtocolError("expected ':' or '.' before a row");
        Row row;
        for (char column = decoder.readChar(); column != '.'; column = decoder.readChar()) {
            if (column != ':') throw ProtocolError("expected ':' or '.' in a row");
            row.push_back(readCell(decoder, decoder.readChar()));
        }
        batch.rows.push_back(std::move(row));
    }
    decoder.expect(',', "comma after the rows");
    const char outcome = decoder.readChar();
    if (outcome == '?') {
        // endOfData stays false here, so a caller that fetches in a loop has to test error as
        // well, as fetchTable does.
        batch.error = decoder.readErrorBody();
    } else if (outcome == '!') {
        batch.endOfData = decoder.readBoolean();
    } else {
        throw ProtocolError("expected '!' or '?' after the rows");
    }
    decoder.expect(';', "end of reply");
    return batch;
}

}  // namespace zamo_client
