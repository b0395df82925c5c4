// Classic-mode comparison of UXS text: with blank padding for SQL values, character by
// character through the weights, or through the single-byte tables after conversion to
// the native code page when the locale's converter is single-byte.
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mb/uxs_char.h"
#include "mb/uxs_compare.h"
#include "mb/uxs_iso.h"
#include "mb/uxs_locale.h"

namespace {

constexpr int kIncompleteCharacter = 40;
constexpr int kUnboundedLength = 32767;

// One side of a padded comparison: the text left within its length.
struct PaddedCursor {
    const unsigned char *p;
    int left;

    // The next character, a blank once the text has ended. A four-byte character cut
    // off by the length, or broken by a terminator, ends the text.
    UxsWideChar next() {
        if (left <= 0 || *p == 0) return blank();
        if (*p != UXS_LEAD_BYTE) {
            --left;
            return *p++;
        }
        int length = uxs::charLength(p, static_cast<size_t>(left));
        if (length != 4) return blank();
        UxsWideChar c = uxs::wideValue(p, 4);
        p += 4;
        left -= 4;
        return c;
    }
    UxsWideChar blank() {
        left = 0;
        return ' ';
    }
};

// Skips the part where both texts hold the same bytes, sixteen at a time. A block without
// a terminator needs no character walk unless it holds a lead byte; one with a terminator
// at the same place ends both texts, so they compare equal. Returns true in that case.
#if defined(__SSE2__)
uint32_t mask(__m128i v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }

// Four plain blocks at once: equal bytes, no terminator, no lead byte.
bool plainQuad(const unsigned char *a, const unsigned char *b) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lead = _mm_set1_epi8(static_cast<char>(UXS_LEAD_BYTE));
    __m128i equal = _mm_set1_epi8(-1), special = zero;
    for (int k = 0; k < 64; k += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + k));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + k));
        equal = _mm_and_si128(equal, _mm_cmpeq_epi8(x, y));
        special = _mm_or_si128(special, _mm_or_si128(_mm_cmpeq_epi8(x, zero), _mm_cmpeq_epi8(x, lead)));
    }
    return mask(equal) == 0xFFFF && mask(special) == 0;
}
#endif

void advance(PaddedCursor &c, int n) {
    c.p += n;
    c.left -= n;
}

bool skipEqualRun(PaddedCursor &a, PaddedCursor &b) {
    int pending = 0;  // bytes of a four-byte character that reach into the next block
#if defined(__SSE2__)
    while (a.left >= 64 && b.left >= 64 && plainQuad(a.p, b.p)) {
        advance(a, 64);
        advance(b, 64);
    }
#endif
    while (a.left >= 16 && b.left >= 16) {
#if defined(__SSE2__)
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a.p));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b.p));
        uint32_t equal = mask(_mm_cmpeq_epi8(x, y));
        uint32_t zero = mask(_mm_cmpeq_epi8(x, _mm_setzero_si128()));
        uint32_t lead = mask(_mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(UXS_LEAD_BYTE))));
        if (equal != 0xFFFF) {
            // Straight to the first difference when only single-byte characters lead to it.
            uint32_t before = (1u << __builtin_ctz(~equal)) - 1;
            if (zero & before) return true;
            if (pending == 0 && (lead & before) == 0) {
                int m = __builtin_ctz(~equal);
                advance(a, m);
                advance(b, m);
            }
            break;
        }
        if (zero != 0) return true;
#else
        if (std::memcmp(a.p, b.p, 16) != 0) break;
        if (std::memchr(a.p, 0, 16) != nullptr) return true;
        bool lead = std::memchr(a.p, UXS_LEAD_BYTE, 16) != nullptr;
#endif
        if (lead != 0 || pending != 0) {
            int i = pending;
            while (i < 16) i += a.p[i] == UXS_LEAD_BYTE ? 4 : 1;
            pending = i - 16;
        }
        advance(a, 16);
        advance(b, 16);
    }
    // Back to the start of a character cut by the last block.
    if (pending != 0) {
        advance(a, pending - 4);
        advance(b, pending - 4);
    }
    return false;
}

// A character of a multibyte-aware comparison within its budget: 0 at the end.
UxsWideChar budgetedChar(const unsigned char *&p, int &budget, bool &cut) {
    cut = false;
    if (budget <= 0) {
        cut = true;
        return 0;
    }
    if (*p != UXS_LEAD_BYTE) {
        --budget;
        return *p++;
    }
    unsigned char bytes[4] = {*p, 0, 0, 0};
    ++p;
    --budget;
    for (int i = 1; i < 4; ++i) {
        if (budget <= 0) {
            cut = true;
            return 0;
        }
        if (*p == 0) {
            uxs_error("UxsMbsNCmp", UXS_ERROR_WARNING, kIncompleteCharacter);
            return 0;
        }
        bytes[i] = *p++;
        --budget;
    }
    return uxs::wideValue(bytes, 4);
}

// The next character within a byte length for MbStrCmp: 0 at the end.
UxsWideChar lengthChar(const unsigned char *&p, int &left) {
    if (left <= 0 || *p == 0) return 0;
    int length = uxs::charLength(p, static_cast<size_t>(left));
    if (length <= 0) {
        left = 0;
        return 0;
    }
    UxsWideChar c = uxs::wideValue(p, length);
    p += length;
    left -= length;
    return c;
}

// Native text of one side of a single-byte comparison, in a buffer kept for the process.
class NativeBuffer {
public:
    // Converts inputLength bytes of UXS text; returns the native length.
    int convert(const unsigned char *text, int inputLength) {
        for (;;) {
            UxsConversionSettings s{inputLength, -1, static_cast<int32_t>(bytes_.size()), UXS_CONVERT_NUL_ENDS_INPUT,
                                    0, 0, 0};
            int result = UxsConvertUxsToNative(text, bytes_.data(), &s);
            if (result == UXS_OUTPUT_TOO_SMALL || s.outputUsed >= static_cast<int32_t>(bytes_.size())) {
                bytes_.assign(static_cast<size_t>(s.outputUsed) + 2, 0);
                continue;
            }
            int used = s.outputUsed < 0 ? 0 : s.outputUsed;
            bytes_[static_cast<size_t>(used)] = 0;
            return used;
        }
    }
    const char *data() const { return reinterpret_cast<const char *>(bytes_.data()); }

private:
    std::vector<unsigned char> bytes_ = std::vector<unsigned char>(1024, 0);
};

NativeBuffer &nativeBuffer(int which) {
    static NativeBuffer buffers[4];
    return buffers[which];
}

bool singleByteRules() { return !is_iso88591 && (locale.flags & UXS_LOCALE_SINGLE_BYTE); }
bool multibyteRules() { return !is_iso88591 && !(locale.flags & UXS_LOCALE_SINGLE_BYTE); }

int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

}  // namespace

extern "C" int UxsStringNNCmpWithPadding(const unsigned char *a, const unsigned char *b, int la, int lb) {
    if (UxsGetMode() == UXS_MODE_UTFT) return ICUStringNNCmp(a, b, la, lb, 0, 1);
    PaddedCursor ca{a, la == -1 ? kUnboundedLength : la};
    PaddedCursor cb{b, lb == -1 ? kUnboundedLength : lb};
    if (ca.left <= 0 && cb.left <= 0) return 0;
    // Whole blocks are read only within given lengths: up to the terminator, byte by byte.
    if (la != -1 && lb != -1 && skipEqualRun(ca, cb)) return 0;
    for (;;) {
        UxsWideChar x = ca.next();
        UxsWideChar y = cb.next();
        if (x != y) {
            uint32_t wx = UxsWcWeight(x);
            uint32_t wy = UxsWcWeight(y);
            if (wx != wy) return wx < wy ? -1 : 1;
        }
        if (ca.left <= 0 && cb.left <= 0) return 0;
    }
}

extern "C" int UxsStringNNEqualWithPadding(const unsigned char *a, const unsigned char *b, unsigned la, unsigned lb) {
    unsigned common = la < lb ? la : lb;
    if (common > 0 && std::memcmp(a, b, common) != 0) return 0;
    if (la == lb) return 1;
    const unsigned char *rest = la > lb ? a : b;
    unsigned end = la > lb ? la : lb;
    for (unsigned i = common; i < end; ++i)
        if (rest[i] != ' ') return 0;
    return 1;
}

extern "C" int UxsMbsNCmp(const unsigned char *a, const unsigned char *b, int n) {
    int budgetA = n, budgetB = n;
    for (;;) {
        bool cut;
        UxsWideChar x = budgetedChar(a, budgetA, cut);
        if (cut) return 0;
        UxsWideChar y = budgetedChar(b, budgetB, cut);
        if (cut) return 0;
        uint32_t wx = x != 0 ? UxsWcWeight(x) : 0;
        uint32_t wy = y != 0 ? UxsWcWeight(y) : 0;
        if (wx != wy) return wx > wy ? 1 : -1;
        if (wx == 0) return 0;
    }
}

extern "C" int MbStrCmp(const unsigned char *a, const unsigned char *b, int la, int lb, char nocase) {
    auto weigh = [nocase](UxsWideChar c) -> uint32_t {
        if (c == 0) return 0;
        return UxsWcWeight(nocase ? _UXSwc_tolower(c) : c);
    };
    for (;;) {
        bool aEnded = la <= 0 || *a == 0;
        uint32_t wx = weigh(lengthChar(a, la));
        bool bEnded = lb <= 0 || *b == 0;
        uint32_t wy = weigh(lengthChar(b, lb));
        if (aEnded || wx == 0) return bEnded || wy == 0 ? 0 : -1;
        if (bEnded || wy == 0) return 1;
        if (wx != wy) return wx > wy ? 1 : -1;
    }
}

extern "C" int _UxsMbsStrncmp(const unsigned char *a, const unsigned char *b, int n) {
    const char *ca = reinterpret_cast<const char *>(a);
    const char *cb = reinterpret_cast<const char *>(b);
    if (multibyteRules()) return UxsMbsNCmp(a, b, n);
    if (!singleByteRules()) return _iso_strncmp(ca, cb, n);
    nativeBuffer(0).convert(a, n);
    nativeBuffer(1).convert(b, n);
    return _iso_strncmp(nativeBuffer(0).data(), nativeBuffer(1).data(), n);
}

extern "C" int _UxsMbsStrcmp(const unsigned char *a, const unsigned char *b, int la, int lb, char nocase) {
    const char *ca = reinterpret_cast<const char *>(a);
    const char *cb = reinterpret_cast<const char *>(b);
    if (multibyteRules()) return MbStrCmp(a, b, la, lb, nocase);
    if (!singleByteRules()) return nocase ? _iso_Stricmp(ca, cb, la, lb) : _iso_Strcmp(ca, cb, la, lb);
    int na = nativeBuffer(2).convert(a, la);
    int nb = nativeBuffer(3).convert(b, lb);
    const char *xa = nativeBuffer(2).data();
    const char *xb = nativeBuffer(3).data();
    return sign(nocase ? _iso_Stricmp(xa, xb, na, nb) : _iso_Strcmp(xa, xb, na, nb));
}
