// The comparison entry points: empty-string rules, then ICU's root collation in UTF-T mode
// or the classic rules (multibyte-aware or plain single-byte tables) by the caller's choice.
#include <cstring>

#include "mb/uxs_char.h"
#include "mb/uxs_compare.h"
#include "mb/uxs_iso.h"

namespace {

// Orders two texts by passing each call on to one comparison routine. The entry points that take
// lengths settle empty texts first, so an empty text sorts before a non-empty one in both modes.
// The mode is asked before mb, which therefore matters only in classic mode: 1 picks the _UxsMbs
// routines, other values the byte tables. UxsStringNEqual stands apart, comparing bytes without
// mode or weights.
bool utft() { return uxs::mode() == UXS_MODE_UTFT; }

// The length is tested first, so a text of length 0 is not read.
bool empty(const unsigned char *s, int length) { return length == 0 || *s == 0; }

const char *text(const unsigned char *s) { return reinterpret_cast<const char *>(s); }

// The rules for empty strings; 2 when neither is empty.
int emptyRule(const unsigned char *a, const unsigned char *b, int la, int lb) {
    if (empty(a, la)) return empty(b, lb) ? 0 : -1;
    if (empty(b, lb)) return 1;
    return 2;
}

int compareWithLengths(const unsigned char *a, const unsigned char *b, int la, int lb, int mb, bool nocase) {
    int rule = emptyRule(a, b, la, lb);
    if (rule != 2) return rule;
    if (utft()) return ICUStringNNCmp(a, b, la, lb, nocase, 0);
    if (mb == 1) return _UxsMbsStrcmp(a, b, la, lb, nocase);
    return nocase ? _iso_Stricmp(text(a), text(b), la, lb) : _iso_Strcmp(text(a), text(b), la, lb);
}

int compareWhole(const unsigned char *a, const unsigned char *b, int mb, bool nocase) {
    if (utft()) return ICUStringNNCmp(a, b, -1, -1, nocase, 0);
    // The classic routines get byte counts, so both texts must be terminated.
    int la = static_cast<int>(std::strlen(text(a)));
    int lb = static_cast<int>(std::strlen(text(b)));
    if (mb == 1) return _UxsMbsStrcmp(a, b, la, lb, nocase);
    return nocase ? _iso_Stricmp(text(a), text(b), la, lb) : _iso_Strcmp(text(a), text(b), la, lb);
}

}  // namespace

extern "C" int UxsStringNNCmp(const unsigned char *a, const unsigned char *b, int la, int lb, int mb) {
    return compareWithLengths(a, b, la, lb, mb, false);
}

extern "C" int UxsStringNNICmp(const unsigned char *a, const unsigned char *b, int la, int lb, int mb) {
    return compareWithLengths(a, b, la, lb, mb, true);
}

extern "C" int UxsStringNCmp(const unsigned char *a, const unsigned char *b, int n, int mb) {
    if (n == 0) return 0;
    int rule = emptyRule(a, b, n, n);
    if (rule != 2) return rule;
    if (utft()) return ICUStringNNCmp(a, b, n, n, 0, 0);
    if (mb == 1) return _UxsMbsStrncmp(a, b, n);
    return _iso_strncmp(text(a), text(b), n);
}

extern "C" int UxsStringCmp(const unsigned char *a, const unsigned char *b, int mb) {
    return compareWhole(a, b, mb, false);
}

extern "C" int UxsStringICmp(const unsigned char *a, const unsigned char *b, int mb) {
    return compareWhole(a, b, mb, true);
}

// n counts characters, not bytes: with n 2, a four-byte character and a letter compare five bytes.
// The result is 1 for equal and 0 for different, and 1 when n is 0.
extern "C" int UxsStringNEqual(const unsigned char *a, const unsigned char *b, int n) {
    for (int i = 0; i < n; ++i) {
        int length = uxs::charLength(a, uxs::kNoLimit);
        if (length != uxs::charLength(b, uxs::kNoLimit)) return 0;
        // Both lengths are 0 at a terminator or a broken lead byte; a terminator on one side and a
        // broken lead on the other count as different.
        if (length == 0) return *a == *b ? 1 : 0;
        if (std::memcmp(a, b, static_cast<size_t>(length)) != 0) return 0;
        a += length;
        b += length;
    }
    return 1;
}
