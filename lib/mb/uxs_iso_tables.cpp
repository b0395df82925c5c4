// The process-wide single-byte case, space and digit tables and the comparisons built on them.
#include "mb/uxs_iso.h"

#include <array>
#include <cstddef>

namespace {

// Letters of ISO 8859-1: a-z and the accented ranges, 0xDF and 0xFF without a partner.
constexpr std::array<unsigned char, 256> makeCaseTable(bool upper) {
    // Entries left at 0 mean that a byte has no case partner; the lookups test for 0 and fall back
    // to the byte itself.
    std::array<unsigned char, 256> t{};
    // Both halves of a pair get the same value, so a lookup works from either case: with upper
    // true, t['a'] and t['A'] are both 'A'.
    for (int c = 0; c < 26; ++c) {
        unsigned char v = static_cast<unsigned char>((upper ? 'A' : 'a') + c);
        t['a' + c] = v;
        t['A' + c] = v;
    }
    // Partners lie 0x20 apart: 0xC9 and 0xE9 both map to 0xC9 in the upper table and to 0xE9 in
    // the lower one. Skipping 0xD7, the multiplication sign, also leaves 0xF7, the division sign,
    // at 0.
    for (int c = 0xC0; c <= 0xDE; ++c) {
        if (c == 0xD7) continue;
        unsigned char v = static_cast<unsigned char>(upper ? c : c + 0x20);
        t[c] = v;
        t[c + 0x20] = v;
    }
    // A letter mapped to itself is non-zero but equal to its own code, so _iso_islower and
    // _iso_isupper both answer 0 for it.
    t[0xDF] = 0xDF;
    t[0xFF] = 0xFF;
    return t;
}

template <size_t N>
void copyInto(unsigned char (&out)[N], const std::array<unsigned char, N> &in) {
    for (size_t i = 0; i < N; ++i) out[i] = in[i];
}

struct InitialLetters {
    // Fills just the two case tables; the space and digit bitmaps have static storage and start
    // with no bit set.
    InitialLetters() {
        copyInto(iso8859_upper, makeCaseTable(true));
        copyInto(iso8859_lower, makeCaseTable(false));
    }
};

// One bit per byte value: 65 is bit 1 of set[8]. The result is the masked bit, so a member gives a
// power of two up to 128, not necessarily 1.
int bitOf(const unsigned char *set, int c) {
    unsigned char b = static_cast<unsigned char>(c);
    return set[b / 8] & (1u << (b & 7));
}

void setBit(unsigned char *set, int c, int on) {
    unsigned char b = static_cast<unsigned char>(c);
    if (on)
        set[b / 8] = static_cast<unsigned char>(set[b / 8] | (1u << (b & 7)));
    else
        set[b / 8] = static_cast<unsigned char>(set[b / 8] & ~(1u << (b & 7)));
}

// Plain char may be signed; -23 becomes 233 here, which keeps every table index within 0 to 255.
unsigned char byteOf(int c) { return static_cast<unsigned char>(c); }

}  // namespace

extern "C" {
unsigned char iso8859_upper[256];
unsigned char iso8859_lower[256];
unsigned char iso8859_space[32];
unsigned char iso8859_digit[32];
}

// The letter rules are compiled in and in force before any other code runs.
static InitialLetters gInitialLetters;

extern "C" int _iso_islower(int c) {
    unsigned char b = byteOf(c);
    return iso8859_upper[b] != 0 && iso8859_upper[b] != b;
}

extern "C" int _iso_isupper(int c) {
    unsigned char b = byteOf(c);
    return iso8859_lower[b] != 0 && iso8859_lower[b] != b;
}

extern "C" int _iso_isspace(int c) { return bitOf(iso8859_space, c); }
extern "C" int _iso_isdigit(int c) { return bitOf(iso8859_digit, c); }

extern "C" int _iso_toupper(int c) {
    unsigned char b = byteOf(c);
    return iso8859_upper[b] != 0 ? iso8859_upper[b] : b;
}

extern "C" int _iso_tolower(int c) {
    unsigned char b = byteOf(c);
    return iso8859_lower[b] != 0 ? iso8859_lower[b] : b;
}

// Storing 0 removes a mapping, after which _iso_tolower returns the byte unchanged; set_iso_upper
// works likewise for _iso_toupper.
extern "C" void set_iso_lower(int c, int value) { iso8859_lower[byteOf(c)] = byteOf(value); }
extern "C" void set_iso_upper(int c, int value) { iso8859_upper[byteOf(c)] = byteOf(value); }
extern "C" void set_iso_space(int c, int on) { setBit(iso8859_space, c, on); }
extern "C" void set_iso_digit(int c, int on) { setBit(iso8859_digit, c, on); }

extern "C" int iso_charcmp(int a, int b) { return a - b; }

extern "C" int _iso_strncmp(const char *a, const char *b, int n) {
    for (int i = 0; i < n; ++i) {
        int d = byteOf(a[i]) - byteOf(b[i]);
        // With d at 0 both bytes are equal, so testing a alone detects the common end.
        if (d != 0 || a[i] == '\0') return d;
    }
    return 0;
}

extern "C" int _iso_strcmp(const char *a, const char *b) {
    for (;; ++a, ++b) {
        int d = byteOf(*a) - byteOf(*b);
        if (d != 0 || *a == '\0') return d;
    }
}

extern "C" int _iso_stricmp(const char *a, const char *b) {
    for (;; ++a, ++b) {
        int d = _iso_tolower(*a) - _iso_tolower(*b);
        if (d != 0 || *a == '\0') return d;
    }
}

namespace {

// Byte-wise over a counted a against a counted b; `fold` maps each byte before comparing.
int countedCompare(const char *a, const char *b, int length_a, int length_b, int (*fold)(int)) {
    int d = 0;
    int i = 0;
    for (; i < length_a && a[i] != '\0'; ++i) {
        // Past length_b the missing byte counts as 0. A NUL inside b differs from the non-zero
        // byte of a, so the loop returns there and reads no further in b.
        d = fold(byteOf(a[i])) - (i < length_b ? fold(byteOf(b[i])) : 0);
        if (d != 0) return d;
    }
    // Here a ended first, so the result is negative unless b also has a NUL at this place: "ab"
    // against "abc" with lengths 2 and 3 gives -99.
    if (i < length_b) return 0 - fold(byteOf(b[i]));
    return d;
}

int identity(int c) { return c; }

}  // namespace

extern "C" int _iso_Strcmp(const char *a, const char *b, int length_a, int length_b) {
    return countedCompare(a, b, length_a, length_b, identity);
}

extern "C" int _iso_Stricmp(const char *a, const char *b, int length_a, int length_b) {
    return countedCompare(a, b, length_a, length_b, _iso_tolower);
}

extern "C" int UxsIsoToLower(int c) { return _iso_tolower(c & 0xFF); }
extern "C" int UxsIsoToUpper(int c) { return _iso_toupper(c & 0xFF); }

namespace {

// Only the ASCII letters change: names and keywords, never text of a code page.
int asciiLower(int c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
int asciiUpper(int c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

char *convertUntilEnd(char *s, int (*fn)(int)) {
    // The pointer itself advances, so the result is the address of the terminating NUL, whereas
    // convertN returns the start of the string.
    for (; *s != '\0'; ++s) *s = static_cast<char>(fn(byteOf(*s)));
    return s;
}

char *convertN(char *s, int n, int (*fn)(int)) {
    for (int i = 0; i < n && s[i] != '\0'; ++i) s[i] = static_cast<char>(fn(byteOf(s[i])));
    return s;
}

}  // namespace

extern "C" char *UxsAsciiStringToLower(char *s) { return convertUntilEnd(s, asciiLower); }
extern "C" char *UxsAsciiStringToUpper(char *s) { return convertUntilEnd(s, asciiUpper); }
extern "C" char *UxsAsciiStringNToLower(char *s, int n) { return convertN(s, n, asciiLower); }
extern "C" char *UxsAsciiStringNToUpper(char *s, int n) { return convertN(s, n, asciiUpper); }
