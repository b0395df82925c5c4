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

// The native codes of the characters below 0x80 by the current converter, kept per
// converter: a sort compares such characters far more often than there are of them.
struct AsciiNatives {
    int convertedBy = -1;
    uint32_t native[0x80];
    bool known[0x80];
};

AsciiNatives &asciiNatives() {
    static AsciiNatives natives;
    const int converter = UxsGetCurrentConverterIndex();
    if (converter != natives.convertedBy) {
        for (bool &k : natives.known) k = false;
        natives.convertedBy = converter;
    }
    return natives;
}

uint32_t multibyteWeight(AsciiNatives &natives, UxsWideChar c) {
    if (c >= 0x80) return leftAligned(UXSuxswc2extwc(c));
    if (!natives.known[c]) {
        natives.native[c] = UXSuxswc2extwc(c);
        natives.known[c] = true;
    }
    return leftAligned(natives.native[c]);
}

}  // namespace

extern "C" uint32_t UxsWcWeight(UxsWideChar c) {
    if (is_iso88591) return isBlankForm(c) ? 0x20 : c;
    if (locale.flags & UXS_LOCALE_SINGLE_BYTE) return c < 0x100 ? c : UXSuxswc2extwc(c);
    return multibyteWeight(asciiNatives(), c);
}

extern "C" void UxsWcWeights(const UxsWideChar *characters, uint32_t *weights, int count) {
    if (is_iso88591 || (locale.flags & UXS_LOCALE_SINGLE_BYTE)) {
        for (int i = 0; i < count; ++i) weights[i] = UxsWcWeight(characters[i]);
        return;
    }
    AsciiNatives &natives = asciiNatives();
    for (int i = 0; i < count; ++i) weights[i] = multibyteWeight(natives, characters[i]);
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
