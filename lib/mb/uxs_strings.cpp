// Conversions between UXS multibyte strings and wide strings, and character counting.
#include <climits>
#include <cstring>

#include "mb/uxs.h"
#include "mb/uxs_char.h"

namespace {

// Converts between UXS byte strings and wide strings, and counts or locates characters in them.
// The decoding entry points share decodeString and the encoding ones share UXSwcs_n2mbs_n,
// differing only in the limits they pass. On the byte side, uxs::charLength decides where a
// character ends; on the wide side, a value below 256 takes one byte and a larger one four.
// Strings end at a zero, and no state is kept between calls.
constexpr int kDefaultLimit = 32767;
constexpr int kPartialCharacter = 39;
constexpr int kIncompleteCharacter = 40;

// Negative limits become 0 instead of wrapping to a huge size_t.
size_t limitOf(int n) { return n < 0 ? 0 : static_cast<size_t>(n); }

// Converts at most maxChars characters from at most nbytes bytes into at most cap - 1
// wide characters and a terminator; returns the characters written.
int decodeString(UxsWideChar *out, const unsigned char *s, size_t nbytes, size_t maxChars, size_t cap) {
    // With no room even for the terminator, nothing is written.
    if (cap == 0) return 0;
    size_t count = 0;
    size_t pos = 0;
    while (count < maxChars && count + 1 < cap) {
        int length = uxs::charLength(s + pos, nbytes - pos);
        if (length <= 0) break;
        out[count++] = uxs::wideValue(s + pos, length);
        pos += length;
    }
    out[count] = 0;
    return static_cast<int>(count);
}

// Must agree with what UXSwc2mbs writes, since the capacity check and UXSwcs_bytes rely on it.
int encodedLength(UxsWideChar c) { return c < 256 ? 1 : 4; }

}  // namespace

// Returns 0 both at the end of the string and for a cut-off four-byte character; only the latter
// raises a warning.
extern "C" UxsWideChar UXSmbs2wc(const unsigned char *s) {
    int length = uxs::charLength(s, uxs::kNoLimit);
    if (length == 0 && *s == UXS_LEAD_BYTE) {
        uxs_error("UXSmbs2wc", UXS_ERROR_WARNING, kIncompleteCharacter);
        return 0;
    }
    return length == 0 ? 0 : uxs::wideValue(s, length);
}

// Returns null at the terminator rather than a pointer past it, so a loop over the string can stop
// on null.
extern "C" const unsigned char *UXSmbnext(const unsigned char *s) {
    int length = uxs::charLength(s, uxs::kNoLimit);
    if (length == 0) {
        if (*s == UXS_LEAD_BYTE) uxs_error("UXSmbnext", UXS_ERROR_WARNING, kIncompleteCharacter);
        return nullptr;
    }
    return s + length;
}

extern "C" int UXSmblen(const unsigned char *s) { return UXSmblen_n(s, kDefaultLimit); }

extern "C" int UXSmblen_n(const unsigned char *s, int n) {
    size_t limit = limitOf(n);
    size_t pos = 0;
    int count = 0;
    for (;;) {
        int length = uxs::charLength(s + pos, limit - pos);
        // A cut-off character is tested for before the normal end, so it gives a warning along
        // with the count of the whole characters before it.
        if (length < 0 || uxs::isBrokenLead(s + pos, limit - pos)) {
            uxs_error("UXSmblen_n", UXS_ERROR_WARNING, kPartialCharacter);
            return count;
        }
        if (length == 0) return count;
        ++count;
        pos += length;
    }
}

extern "C" int UXSmbs2wcs(UxsWideChar *out, const unsigned char *s) {
    return decodeString(out, s, uxs::kNoLimit, uxs::kNoLimit, uxs::kNoLimit);
}

// Here n limits characters, not bytes, so out needs room for n + 1 wide characters.
extern "C" int UXSmbs2wcs_n(UxsWideChar *out, const unsigned char *s, int n) {
    return decodeString(out, s, uxs::kNoLimit, limitOf(n), uxs::kNoLimit);
}

// The capacity includes the terminator: cap 4 yields at most 3 characters. A null input returns 0
// and leaves out untouched.
extern "C" int UXSmbs_n2wcs_n(UxsWideChar *out, const unsigned char *s, int nbytes, int cap) {
    if (s == nullptr) return 0;
    return decodeString(out, s, limitOf(nbytes), uxs::kNoLimit, limitOf(cap));
}

// Writes the highest byte first and no terminator; the return value is the number of bytes
// written, 1 or 4.
extern "C" int UXSwc2mbs(unsigned char *out, UxsWideChar c) {
    if (c < 256) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    out[0] = static_cast<unsigned char>(c >> 24);
    out[1] = static_cast<unsigned char>(c >> 16);
    out[2] = static_cast<unsigned char>(c >> 8);
    out[3] = static_cast<unsigned char>(c);
    return 4;
}

extern "C" int UXSwcs_n2mbs_n(unsigned char *out, const UxsWideChar *w, int n, int cap) {
    int written = 0;
    for (int i = 0; i < n && w[i] != 0; ++i) {
        // A character that does not fit whole is left out, and so is all that follows it.
        if (written + encodedLength(w[i]) > cap) break;
        written += UXSwc2mbs(out + written, w[i]);
    }
    // The terminator is written only if room is left. "AB" and a four-byte character fill cap 6
    // exactly and stay unterminated; with cap 5 the result is "AB", terminated, and 2 is returned.
    if (written < cap) out[written] = 0;
    return written;
}

// Has no practical limit, so the caller must provide UXSwcs_bytes(w) + 1 bytes.
extern "C" int UXSwcs2mbs(unsigned char *out, const UxsWideChar *w) { return UXSwcs_n2mbs_n(out, w, INT_MAX, INT_MAX); }

extern "C" int UXSwcs_n2mbs(unsigned char *out, const UxsWideChar *w, int n) {
    return UXSwcs_n2mbs_n(out, w, n, kDefaultLimit);
}

extern "C" int UXSwcs2mbs_n(unsigned char *out, const UxsWideChar *w, int cap) {
    return UXSwcs_n2mbs_n(out, w, kDefaultLimit, cap);
}

extern "C" int UXSwclen(const UxsWideChar *w) {
    int n = 0;
    while (w[n] != 0) ++n;
    return n;
}

extern "C" UxsWideChar *UXSwcscpy(UxsWideChar *out, const UxsWideChar *w) {
    int i = 0;
    do {
        // Copying before the test carries the terminator over as well.
        out[i] = w[i];
    } while (w[i++] != 0);
    return out;
}

extern "C" int UXSwcs_bytes(const UxsWideChar *w) {
    int bytes = 0;
    for (; *w != 0; ++w) bytes += encodedLength(*w);
    return bytes;
}

extern "C" int UXSisvalidwc(UxsWideChar c) {
    if (c < 256) return c != 0 && c != UXS_LEAD_BYTE;
    // The three lower bytes must not be zero, because a zero byte would end the multibyte string
    // in the middle of the character.
    return (c >> 24) == UXS_LEAD_BYTE && (c & 0xFF) != 0 && ((c >> 8) & 0xFF) != 0 && ((c >> 16) & 0xFF) != 0;
}

// Gives the byte offset just behind the first n characters: for "A", a four-byte character and
// "B", n = 2 gives 5. A result of -1 means that len does not hold that many.
extern "C" int UXSmbs_index_off(const unsigned char *s, int len, int n) {
    if (n < 1) return 0;
    size_t limit = limitOf(len);
    size_t pos = 0;
    for (int k = 0; k < n; ++k) {
        if (pos >= limit) return -1;  // len runs out first
        int length = uxs::charLength(s + pos, limit - pos);
        if (length < 0) return -1;
        if (length == 0) {
            // For "AB" with n = 5, two characters are found and three are missing, so the offset
            // is 2 + 3 = 5 if len is at least 5, and -1 otherwise.
            size_t total = pos + static_cast<size_t>(n - k);  // missing characters count one byte each
            return total <= limit ? static_cast<int>(total) : -1;
        }
        pos += static_cast<size_t>(length);
    }
    return static_cast<int>(pos);
}

// An empty string, or n of 0 or less, counts as ASCII.
extern "C" int UxsIsASCII(const unsigned char *s, int n) {
    for (int i = 0; i < n && s[i] != 0; ++i)
        if (s[i] & 0x80) return 0;
    return 1;
}
