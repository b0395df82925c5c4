// Hexadecimal and decimal text of bytes and integers, and substring positions.
#include "al_1/text_utils.h"

#include <cstring>
#include <string_view>

namespace {

// Returns -1 for a character that is no hexadecimal digit, which hex_to_raw tests as a negative
// value.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

extern "C" {

// Writes (n + 1) / 2 bytes: "A1F" with n = 3 gives A1 F0. Bytes stored before a bad digit stay in
// out, and n = 0 succeeds without writing.
int hex_to_raw(unsigned char *out, const char *hex, int n) {
    for (int i = 0; i < n; i += 2) {
        int high = hex_value(hex[i]);
        if (high < 0) return 0;
        int low = 0;
        if (i + 1 < n) {
            low = hex_value(hex[i + 1]);
            if (low < 0) return 0;
        }
        *out++ = static_cast<unsigned char>((high << 4) | low);
    }
    return 1;
}

// The buffer needs 2 * count characters; a caller that wants a C string adds the NUL at the
// returned pointer.
char *raw_to_hex(char *out, const unsigned char *bytes, int count) {
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = 0; i < count; ++i) {
        *out++ = kDigits[bytes[i] >> 4];
        *out++ = kDigits[bytes[i] & 0x0F];
    }
    return out;
}

char *ltos(long value, char *out) {
    char digits[24];
    int n = 0;
    // digits are taken from the negative value, which holds the smallest value as well
    long v = value < 0 ? value : -value;
    // The remainder of a negative number is zero or negative, so '0' - v % 10 gives the digit: -42
    // yields '2', then '4', and the copy below reverses them. The body runs once even for 0, which
    // gives "0".
    do {
        digits[n++] = static_cast<char>('0' - v % 10);
        v /= 10;
    } while (v != 0);
    if (value < 0) *out++ = '-';
    while (n > 0) *out++ = digits[--n];
    *out = '\0';
    return out;
}

int pos(const char *string, const char *text) {
    // strstr would find an empty text at the start and give position 1.
    if (*text == '\0') return 0;
    const char *found = strstr(string, text);
    return found != nullptr ? static_cast<int>(found - string) + 1 : 0;
}

int rpos(const char *string, const char *text) {
    if (*text == '\0') return 0;
    // In "abab" the text "ab" is found at offset 2, giving 3, where pos gives 1.
    size_t found = std::string_view(string).rfind(text);
    return found != std::string_view::npos ? static_cast<int>(found) + 1 : 0;
}

}  // extern "C"
