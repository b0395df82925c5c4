// One-pass UTF-16 of plain UTF-T text (see the header).
#include "mb/uxs_utf16_direct.h"

#include <cstring>

namespace uxs {

namespace {

constexpr unsigned char kLead = 0x9B;
constexpr uint32_t kRefused = 0xFFFFFFFF;

// The scalar value of the character at `p` with `left` bytes, and its width; kRefused for
// anything but ASCII and the four-byte UTF-T forms that the iterator takes as they stand
// (a surrogate or 0 is replaced there, with a report).
inline uint32_t plainCharacter(const unsigned char *p, int left, int &width) {
    if (*p < 0x80) {
        width = 1;
        return *p;
    }
    if (*p != kLead || left < 4 || p[1] < 0xBC || p[2] == 0 || p[3] == 0) return kRefused;
    width = 4;
    uint32_t v =
        ((static_cast<uint32_t>(p[1] & 0x7F) << 14) | (static_cast<uint32_t>(p[2] & 0x7F) << 7) | (p[3] & 0x7F)) -
        0xF0000;
    if (v == 0 || (v >= 0xD800 && v <= 0xDFFF)) return kRefused;
    return v;
}

// The first index below `common` where the texts differ, eight bytes at a time.
int firstDifference(const unsigned char *a, const unsigned char *b, int common) {
    int at = 0;
    for (; at + 8 <= common; at += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + at, 8);
        std::memcpy(&y, b + at, 8);
        if (x != y) break;
    }
    while (at < common && a[at] == b[at]) ++at;
    return at;
}

}  // namespace

int utf16Direct(const unsigned char *s, int length, bool pad, uint16_t *out, int capacity) {
    int left = length < 0 ? INT32_MAX : length;
    int count = 0;
    while (left > 0 && *s != 0) {
        int width;
        uint32_t v = plainCharacter(s, left, width);
        if (v == kRefused) return -1;
        int units = v >= 0x10000 ? 2 : 1;
        if (count + units > capacity) return -1;
        if (units == 2) {
            out[count++] = static_cast<uint16_t>(0xD800 | ((v - 0x10000) >> 10));
            out[count++] = static_cast<uint16_t>(0xDC00 | (v & 0x3FF));
        } else {
            out[count++] = static_cast<uint16_t>(v);
        }
        s += width;
        left -= width;
    }
    // Held-back trailing blanks and the padding fill the same room with the same blanks.
    if (pad)
        while (count < capacity) out[count++] = 0x20;
    return count;
}

// A comparison may start at a character that no contraction, prefix mapping or canonical
// reordering reaches back from: ASCII and the CJK unified ideographs (ICU's own rule for
// leaving out an identical start, with the root collator's unsafe set).
inline bool safeStart(uint32_t v) { return v < 0x80 || (v >= 0x4E00 && v <= 0x9FFF); }

bool safeStartAt(const unsigned char *s, int length, int at) {
    if (at == length) return true;
    int width;
    uint32_t v = plainCharacter(s + at, length - at, width);
    return v != kRefused && safeStart(v);
}

int collationSafePrefix(const unsigned char *a, const unsigned char *b, int la, int lb) {
    int differ = firstDifference(a, b, la < lb ? la : lb);
    int safe = 0;
    int at = 0;
    while (at < differ) {
        int width;
        uint32_t v = plainCharacter(a + at, la - at, width);
        if (v == kRefused) return -1;
        if (at + width > differ) break;  // the character where the texts part
        if (safeStart(v)) safe = at;     // the same character in both texts
        at += width;
    }
    if (safeStartAt(a, la, at) && safeStartAt(b, lb, at)) safe = at;
    return safe;
}

}  // namespace uxs
