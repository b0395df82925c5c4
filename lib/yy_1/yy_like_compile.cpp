// Compiler of ANSI LIKE patterns ("%", "_", an optional escape byte) into step code.
#include <cstring>

#include "yy_1/yy_internal.h"
#include "yy_1/yy_step_code.h"

namespace {

// Translates a LIKE pattern into step code in the caller's buffer: an anchor, one operation per
// pattern character, then end of text and success, so the whole text has to match. Each write
// follows a room check; a full buffer gives expr_err 50 and null, success the address just past
// the code. The pattern "a%" takes 6 bytes.
constexpr const char *reg_fmt = "Regular expression %s nr %d (%s) in '%s'\n";

}  // namespace

extern "C" yy_step_code *yy_expr_compile_low_level_ansi_like_pattern(const char *pattern, yy_step_code *buffer,
                                                                     yy_step_code *buffer_end, int escape) {
    using namespace yy;
    if (pattern == nullptr) pattern = "";
    // A null or reversed buffer is treated as having no room, so the first check fails before
    // anything is written.
    if (buffer == nullptr || buffer_end < buffer) buffer_end = buffer;
    unsigned char *p = buffer;
    auto room = [&](long n) { return buffer_end - p >= n; };
    auto overflow = [&]() -> yy_step_code * {
        expr_err = 50;
        yy_message(reg_fmt, "error", 50, expr_code_to_string(50), pattern);
        return nullptr;
    };
    const auto *s = reinterpret_cast<const unsigned char *>(pattern);
    const unsigned char esc = static_cast<unsigned char>(escape);
    if (!room(1)) return overflow();
    *p++ = STEP_ANCHOR;
    while (*s != 0) {
        // Taking a four-byte character whole keeps its inner bytes from being read as a wildcard
        // or escape.
        int length = uxs_char_length(s);
        if (esc != 0 && length == 1 && *s == esc) {
            unsigned char next = s[1];
            // An escape at the end of the pattern meets the terminating zero here and is rejected
            // too. This error sets expr_err without sending a message.
            if (next != esc && next != '%' && next != '_') {
                expr_err = 61;
                return nullptr;
            }
            if (!room(2)) return overflow();
            *p++ = STEP_CHAR;
            *p++ = next;
            s += 2;
            continue;
        }
        if (length == 1 && (*s == '_' || *s == '%')) {
            if (!room(1)) return overflow();
            *p++ = *s == '_' ? STEP_ANY : STEP_ANY | STEP_STAR;
            ++s;
            continue;
        }
        // After STEP_CHAR this byte announces four bytes, so a lone one cannot be stored as a
        // plain character.
        if (length == 1 && *s == UXS_LEAD) {  // a cut four-byte character: a class of that byte
            if (!room(1 + BYTE_CLASS_SIZE)) return overflow();
            *p++ = STEP_BYTE_CLASS;
            memset(p, 0, BYTE_CLASS_SIZE);
            p[UXS_LEAD / 8] = static_cast<unsigned char>(1 << (UXS_LEAD % 8));
            p += BYTE_CLASS_SIZE;
            ++s;
            continue;
        }
        if (!room(1 + length)) return overflow();
        *p++ = STEP_CHAR;
        for (int k = 0; k < length; ++k) *p++ = s[k];
        s += length;
    }
    if (!room(2)) return overflow();
    *p++ = STEP_END_OF_TEXT;
    *p++ = STEP_SUCCESS;
    return p;
}
