// Classic-mode collation of UXS characters: each character weighs a number by the
// current locale (ISO 8859-1 rules, a single-byte or a multibyte converter).
#include <cstdio>

#include "al_1/debug_level.h"
#include "mb/uxs_compare.h"
#include "mb/uxs_locale.h"

namespace {

constexpr int kCompareTraceBit = 0x100000;

// The four-byte characters 9B 9C 9D xx stand for blanks under ISO 8859-1 rules.
bool isBlankForm(UxsWideChar c) { return (c & 0xFFFFFF00u) == 0x9B9C9D00u; }

uint32_t leftAligned(uint32_t code) {
    if (code < 0x100) return code << 24;
    if (code < 0x10000) return code << 16;
    if (code < 0x1000000) return code << 8;
    return code;
}

// The native code of a character below 0x80 by the current converter, kept per converter:
// a sort compares such characters far more often than there are of them.
uint32_t asciiNative(UxsWideChar c) {
    static int convertedBy = -1;
    static uint32_t native[0x80];
    static bool known[0x80];
    const int converter = UxsGetCurrentConverterIndex();
    if (converter != convertedBy) {
        for (bool &k : known) k = false;
        convertedBy = converter;
    }
    if (!known[c]) {
        native[c] = UXSuxswc2extwc(c);
        known[c] = true;
    }
    return native[c];
}

}  // namespace

extern "C" uint32_t UxsWcWeight(UxsWideChar c) {
    if (is_iso88591) return isBlankForm(c) ? 0x20 : c;
    if (locale.flags & UXS_LOCALE_SINGLE_BYTE) return c < 0x100 ? c : UXSuxswc2extwc(c);
    return leftAligned(c < 0x80 ? asciiNative(c) : UXSuxswc2extwc(c));
}

extern "C" int UXSwc_charcmp(UxsWideChar a, UxsWideChar b) {
    uint32_t wa = UxsWcWeight(a);
    uint32_t wb = UxsWcWeight(b);
    int result = wa < wb ? -1 : (wa > wb ? 1 : 0);
    if (DEBUG_LEVEL & kCompareTraceBit)
        std::fprintf(stderr, "UXSwc_charcmp(%08X, %08X) weights compare: %08X %c %08X\n", a, b, wa,
                     result > 0 ? '>' : (result < 0 ? '<' : '='), wb);
    return result;
}
