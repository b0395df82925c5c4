// Reading and writing the escape notation of resource values and message texts.
#include "al_1/strescape.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Converts between raw bytes and a notation of backslash and caret escapes. make_string_filtered
// decodes a whole text and to_ascii_len encodes one, while make_ascii16 reads the notation of a
// single character into a 16-bit code. Both decoders take their numbers from digits, which moves
// the caller's cursor past what it used. The only lasting state is the static buffer of
// unctrl_str.
constexpr unsigned char UXS_LEAD = 0x9B;
constexpr int DEFAULT_LIMIT = 8192;

// Reads at most n digits and leaves the cursor on the first character not used: hex with n = 2 on
// "1f9" gives 31 and stops at "9". Without a digit the result is 0 and the cursor stays put.
int digits(const char **cursor, int n, int base) {
    int value = 0;
    const char *p = *cursor;
    for (int i = 0; i < n; ++i, ++p) {
        int c = static_cast<unsigned char>(*p);
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        // Stops octal numbers at '8' and '9', which pass the first test above.
        if (d >= base) break;
        value = value * base + d;
    }
    *cursor = p;
    return value;
}

// A 4-byte UXS character: the lead byte and three non-zero bytes.
bool whole_uxs(const unsigned char *p) { return p[0] == UXS_LEAD && p[1] && p[2] && p[3]; }

int letter_escape(int c) {
    switch (tolower(c)) {
        case 'b':
            return 8;
        case 't':
            return 9;
        case 'n':
            return 10;
        case 'v':
            return 11;
        case 'f':
            return 12;
        case 'r':
            return 13;
        case 'e':
            return 27;
        case 's':
            return 32;
        default:
            return -1;
    }
}

}  // namespace

extern "C" int dec(const char **cursor, int n) { return digits(cursor, n, 10); }
extern "C" int hex(const char **cursor, int n) { return digits(cursor, n, 16); }
extern "C" int oct(const char **cursor, int n) { return digits(cursor, n, 8); }

extern "C" int make_string(const char *text, char *out) { return make_string_filtered(text, out, 0); }

// Returns the number of bytes put out, without the terminator. No step writes more bytes than it
// reads, even with keep, so an out of strlen(text) + 1 bytes is enough.
extern "C" int make_string_filtered(const char *text, char *out, int keep) {
    int n = 0;
    const char *p = text ? text : "";
    auto finish = [&](int result) {
        out[n] = 0;
        return result;
    };
    // A value of 0 stays readable as backslash and '0' when asked.
    auto put_value = [&](int value) {
        if (value == 0 && keep) {
            out[n++] = '\\';
            out[n++] = '0';
        } else {
            out[n++] = static_cast<char>(value);
        }
    };
    while (*p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == UXS_LEAD) {
            // A cut UXS character ends the text but keeps the count so far, whereas a lone '^' or
            // backslash at the end returns 0.
            if (!whole_uxs(reinterpret_cast<const unsigned char *>(p))) return finish(n);
            memcpy(out + n, p, 4);
            n += 4;
            p += 4;
        } else if (c == '^') {
            if (!p[1]) return finish(0);
            // The low five bits make the control code: "^A" and "^a" both give 1, "^[" gives 27.
            put_value(p[1] & 0x1F);
            p += 2;
        } else if (c != '\\') {
            out[n++] = *p++;
        } else {
            const char e = *++p;
            if (!e) return finish(0);
            int value;
            if (letter_escape(e) >= 0) {
                value = letter_escape(e);
                ++p;
            } else if (e == '\\') {
                // Keeps a backslash doubled, so that it can't be confused with the one that starts
                // a kept "\0".
                if (keep) out[n++] = '\\';
                value = '\\';
                ++p;
            } else if (e == '0' && (p[1] == 'x' || p[1] == 'X')) {
                p += 2;
                value = hex(&p, 2);
            } else if (e == '0') {
                ++p;
                // Up to three digits follow the leading 0: "\0101" is 65, and a bare "\0" is 0.
                value = oct(&p, 3) % 256;
            } else if (e >= '1' && e <= '9') {
                // Values wrap to a byte: "\300" gives 300 % 256 = 44.
                value = dec(&p, 3) % 256;
            } else {
                // Any other character stands for itself, which is how the "\^" written by
                // to_ascii_len reads back as '^'.
                value = static_cast<unsigned char>(e);
                ++p;
            }
            put_value(value);
        }
    }
    return finish(n);
}

extern "C" int to_ascii_len(const char *text, char *out, int mode, int max_in, int max_out) {
    if (max_in == -1) max_in = DEFAULT_LIMIT;
    if (max_out == -1) max_out = DEFAULT_LIMIT;
    // The mode packs two settings: 108 means base 8 at level 1. Bases other than 8 and 10 give
    // hexadecimal.
    const int base = mode % 100;
    const int level = mode / 100;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : "");
    int in = 0, n = 0;
    auto put = [&](const char *esc, int len) {
        // An escape goes in whole or not at all, so the output can't end in half of one.
        if (n + len > max_out) return false;
        memcpy(out + n, esc, static_cast<size_t>(len));
        n += len;
        return true;
    };
    for (; in < max_in && p[in]; ++in) {
        const unsigned char c = p[in];
        char esc[16];
        int len;
        const char *const letters = "btnvfr";
        if (c >= 8 && c <= 13) {
            esc[0] = '\\';
            // The letters stand in code order from 8 to 13, so 10 picks letters[2], 'n'.
            esc[1] = letters[c - 8];
            len = 2;
        } else if (c == 27) {
            len = snprintf(esc, sizeof esc, "\\e");
        } else if (c == ' ') {
            len = level >= 1 ? snprintf(esc, sizeof esc, " ") : snprintf(esc, sizeof esc, "\\s");
        } else if (c == '\\') {
            len = snprintf(esc, sizeof esc, "\\\\");
        } else if (c == '^') {
            len = snprintf(esc, sizeof esc, "\\^");
        } else if (c < 32) {
            esc[0] = '^';
            esc[1] = static_cast<char>(c + 64);
            len = 2;
        } else if (c < 127) {
            esc[0] = static_cast<char>(c);
            len = 1;
        } else if (level >= 2 && c == UXS_LEAD) {
            // A character that is incomplete, crosses max_in or doesn't fit ends the conversion.
            // The loop's own step adds the fourth byte to the three skipped below.
            if (in + 4 > max_in || !whole_uxs(p + in) || !put(reinterpret_cast<const char *>(p + in), 4)) break;
            in += 3;
            continue;
        } else if (level >= 3 && (c < 128 || c > 154)) {
            esc[0] = static_cast<char>(c);
            len = 1;
        } else if (base == 8) {
            // With c at least 127, each base yields as many digits as make_string_filtered reads
            // at most, so a digit that follows in the text isn't taken for part of the number: 200
            // becomes "\0310".
            len = snprintf(esc, sizeof esc, "\\0%o", c);
        } else if (base == 10) {
            len = snprintf(esc, sizeof esc, "\\%d", c);
        } else {
            len = snprintf(esc, sizeof esc, "\\0x%x", c);
        }
        if (!put(esc, len)) break;
    }
    // Output that fills max_out exactly is left without a terminator; callers need a spare byte or
    // the returned length.
    if (n < max_out) out[n] = 0;
    return n;
}

extern "C" int to_ascii(const char *text, char *out, int mode) { return to_ascii_len(text, out, mode, -1, -1); }

extern "C" char *unctrl_str(const char *text) {
    static char buffer[DEFAULT_LIMIT + 1];
    // Terminates the text when all 8192 bytes are used, a case in which to_ascii writes no
    // terminator. The next call overwrites the buffer.
    buffer[DEFAULT_LIMIT] = 0;
    to_ascii(text, buffer, 108);
    return buffer;
}

extern "C" int make_ascii16(const char *text) {
    if (!text || !*text) return 0;
    const unsigned char c = static_cast<unsigned char>(text[0]);
    // Each leading '~' adds 0x800 to the code of the rest: "~a" is 2048 + 97 = 2145.
    if (c == '~') return 0x800 + make_ascii16(text + 1);
    if (c == '\\') {
        const char *p = text + 1;
        switch (*p) {
            case 'e':
            case 'E':
                return 27;
            case '\\':
                return '\\';
            case '^':
                return '^';
            case 'b':
                return 8;
            case 'f':
                return 12;
            case 'n':
                return 10;
            case 'r':
                return 13;
            case 's':
                return 32;
            case 't':
                return 9;
            case 'v':
                return 11;
            default:
                break;
        }
        if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
            p += 2;
            // Numbers are cut to 16 bits, which matters for the longer forms below: "\65537" gives
            // 1.
            return hex(&p, 4) & 0xFFFF;
        }
        if (p[0] == '0') {
            ++p;
            return oct(&p, 6) & 0xFFFF;
        }
        if (p[0] >= '1' && p[0] <= '9') return dec(&p, 5) & 0xFFFF;
        return 0;
    }
    // A '^' with nothing after it falls through and stands for itself.
    if (c == '^' && text[1]) return text[1] & 0x1F;
    if ((c == 'f' || c == 'F') && text[1] >= '1' && text[1] <= '9') {
        const char *p = text + 1;
        int number = dec(&p, 2);
        // The number must end the text and lie in 1 to 20: "f1" is 1024, "f20" 1043, "F1" 1044,
        // while "f21" and "f1x" give just the code of 'f'.
        if (!*p && number >= 1 && number <= 20) return (c == 'f' ? 1024 : 1044) + number - 1;
    }
    return c;
}
