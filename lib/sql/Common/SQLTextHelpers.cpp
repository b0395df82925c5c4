// Number and hex text helpers over the runtime's text services; no shared static buffers.
#include "sql/Common/SQLTextHelpers.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <string>

#include "al_1/text_utils.h"

namespace {
constexpr unsigned kMaxHexBytes = 5000;
}  // namespace

SQLString bs8_to_ascii(int64_t value) {
    char text[24];
    int length = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
    return SQLString(text, static_cast<unsigned>(length));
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
    const unsigned shown = count < kMaxHexBytes ? count : kMaxHexBytes;
    std::string text(2 * static_cast<std::size_t>(shown), '0');
    raw_to_hex(text.data(), bytes, static_cast<int>(shown));
    return SQLString(text.data(), static_cast<unsigned>(text.size()));
}

Bool hexstring_to_raw(const char *digits, unsigned count, unsigned char *out) {
    // Checked first, so that nothing is written for a text with a bad digit.
    for (unsigned i = 0; i < count; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(digits[i]))) return false;
    return hex_to_raw(out, digits, static_cast<int>(count)) != 0;
}
