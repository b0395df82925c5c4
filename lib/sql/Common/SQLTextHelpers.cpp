// Number and hex text helpers; no shared static buffers.
#include "sql/Common/SQLTextHelpers.h"

#include <cstddef>
#include <string>

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
constexpr unsigned kMaxHexBytes = 5000;
}  // namespace

SQLString bs8_to_ascii(int64_t value) {
    char buffer[24];
    char *p = buffer + sizeof buffer;
    // Work on the magnitude as unsigned so that the most negative value needs no negation overflow.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--p = '-';
    return SQLString(p, static_cast<unsigned>(buffer + sizeof buffer - p));
}

SQLString long_to_ascii(int32_t value) { return bs8_to_ascii(value); }

SQLString ptr_to_ascii(const void *pointer) {
    static const char digits[] = "0123456789abcdef";
    auto bits = reinterpret_cast<uintptr_t>(pointer);
    char text[2 * sizeof(uintptr_t)];
    for (std::size_t i = sizeof text; i-- > 0;) {
        text[i] = digits[bits & 0xF];
        bits >>= 4;
    }
    return SQLString(text, sizeof text);
}

SQLString raw_to_hexstring(const unsigned char *bytes, unsigned count) {
    static const char digits[] = "0123456789ABCDEF";
    const unsigned shown = count < kMaxHexBytes ? count : kMaxHexBytes;
    std::string text(2 * static_cast<std::size_t>(shown), '0');
    for (unsigned i = 0; i < shown; ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0xF];
    }
    return SQLString(text.data(), static_cast<unsigned>(text.size()));
}

Bool hexstring_to_raw(const char *digits, unsigned count, unsigned char *out) {
    for (unsigned i = 0; i < count; ++i)
        if (hexValue(digits[i]) < 0) return false;
    for (unsigned i = 0; i + 1 < count; i += 2)
        out[i / 2] = static_cast<unsigned char>(16 * hexValue(digits[i]) + hexValue(digits[i + 1]));
    if (count % 2 != 0) out[count / 2] = static_cast<unsigned char>(16 * hexValue(digits[count - 1]));
    return true;
}
