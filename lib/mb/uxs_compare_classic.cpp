// Classic-mode comparison of UXS text: with blank padding for SQL values, character by
// character through the weights, or through the single-byte tables after conversion to
// the native code page when the locale's converter is single-byte.
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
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

// The common prefix of two byte ranges, and whether a terminator or a lead byte may lie in
// it (false means certainly not).
struct CommonPrefix {
    size_t length;
    bool special;
};

// The rest after the wide blocks, sixteen bytes at a time, then byte by byte.
inline __attribute__((always_inline)) CommonPrefix finishPrefix(const unsigned char *a, const unsigned char *b,
                                                                size_t n, size_t m, bool seen) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i lead = _mm_set1_epi8(static_cast<char>(UXS_LEAD_BYTE));
    for (; m + 16 <= n; m += 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + m));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + m));
        unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
        unsigned specials =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(x, zero), _mm_cmpeq_epi8(x, lead))));
        if (equal != 0xFFFF) {
            unsigned first = static_cast<unsigned>(__builtin_ctz(~equal));
            return {m + first, seen || (specials & ((1u << first) - 1)) != 0};
        }
        seen = seen || specials != 0;
    }
#endif
    for (; m < n && a[m] == b[m]; ++m) seen = seen || a[m] == 0 || a[m] == UXS_LEAD_BYTE;
    return {m, seen};
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) CommonPrefix commonPrefixWide(const unsigned char *a, const unsigned char *b,
                                                              size_t n) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lead = _mm256_set1_epi8(static_cast<char>(UXS_LEAD_BYTE));
    __m256i special = zero;
    size_t m = 0;
    // Two blocks per step while they are equal; the block pair that differs is looked at
    // again below.
    for (; m + 64 <= n; m += 64) {
        __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + m));
        __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + m + 32));
        __m256i equal =
            _mm256_and_si256(_mm256_cmpeq_epi8(x0, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + m))),
                             _mm256_cmpeq_epi8(x1, _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + m + 32))));
        if (static_cast<unsigned>(_mm256_movemask_epi8(equal)) != 0xFFFFFFFFu) break;
        // A zero or lead byte leaves a zero in min(x, x ^ lead).
        __m256i low0 = _mm256_min_epu8(x0, _mm256_xor_si256(x0, lead));
        __m256i low1 = _mm256_min_epu8(x1, _mm256_xor_si256(x1, lead));
        special = _mm256_or_si256(special, _mm256_cmpeq_epi8(_mm256_min_epu8(low0, low1), zero));
    }
    // The block where they differ tells the first differing byte and what lies before it.
    bool seen = !_mm256_testz_si256(special, special);
    for (; m + 32 <= n; m += 32) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(a + m));
        __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(b + m));
        unsigned equal = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, y)));
        unsigned specials = static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(x, zero), _mm256_cmpeq_epi8(x, lead))));
        if (equal != 0xFFFFFFFFu) {
            unsigned first = static_cast<unsigned>(__builtin_ctz(~equal));
            return {m + first, seen || (specials & ((1u << first) - 1)) != 0};
        }
        seen = seen || specials != 0;
    }
    return finishPrefix(a, b, n, m, seen);
}

bool haveAvx2() { return __builtin_cpu_supports("avx2"); }
#endif

CommonPrefix commonPrefix(const unsigned char *a, const unsigned char *b, size_t n) {
#if defined(__x86_64__)
    if (n >= 32 && haveAvx2()) return commonPrefixWide(a, b, n);
#endif
    return finishPrefix(a, b, n, 0, false);
}

// Skips the part where both texts hold the same bytes, up to the start of the character
// in which they first differ. A terminator in that part ends both texts alike, so they
// compare equal: returns true then.
bool skipEqualRun(PaddedCursor &a, PaddedCursor &b) {
    size_t n = static_cast<size_t>(a.left < b.left ? a.left : b.left);
    CommonPrefix prefix = commonPrefix(a.p, b.p, n);
    size_t m = prefix.length;
    size_t boundary = m;
    if (prefix.special) {
        if (std::memchr(a.p, 0, m) != nullptr) return true;
        if (const void *lead = std::memchr(a.p, UXS_LEAD_BYTE, m)) {
            size_t i = static_cast<size_t>(static_cast<const unsigned char *>(lead) - a.p);
            while (i < m) i += a.p[i] == UXS_LEAD_BYTE ? 4 : 1;
            if (i > m) boundary = i - 4;
        }
    }
    int skip = static_cast<int>(boundary);
    a.p += skip;
    b.p += skip;
    a.left -= skip;
    b.left -= skip;
    return false;
}

// The order of the two texts when each goes on with a different one-byte character and
// such a character weighs its own value (ISO 8859-1 rules or a single-byte converter);
// 0 when the characters need the general rules.
int plainByteOrder(const PaddedCursor &a, const PaddedCursor &b) {
    if (a.left <= 0 || b.left <= 0) return 0;
    const unsigned char x = *a.p, y = *b.p;
    if (x == y || x == 0 || y == 0 || x == UXS_LEAD_BYTE || y == UXS_LEAD_BYTE) return 0;
    if (!is_iso88591 && !(locale.flags & UXS_LOCALE_SINGLE_BYTE)) return 0;
    return x < y ? -1 : 1;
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
            UxsConversionSettings s{inputLength, -1, static_cast<int32_t>(bytes_.size()), UXS_CONVERT_NUL_ENDS_INPUT, 0,
                                    0,           0};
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

constexpr int kUndecided = 2;

#if defined(__SSE2__)
// Zero where x holds a terminator or a lead byte: min(x, x ^ lead).
inline __m128i specialBytes(__m128i x) {
    return _mm_min_epu8(x, _mm_xor_si128(x, _mm_set1_epi8(static_cast<char>(UXS_LEAD_BYTE))));
}

inline __m128i load(const unsigned char *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }

inline uint64_t zeroMask(__m128i v) {
    return static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())));
}

// The sixteen bytes at `at`: where they differ as a bit mask placed at `at`, and their
// special bytes kept as zeros in `low`.
inline void blockDifferences(const unsigned char *a, const unsigned char *b, size_t at, uint64_t &differ,
                             __m128i &low) {
    const __m128i x = load(a + at);
    differ |= (static_cast<uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, load(b + at)))) ^ 0xFFFF) << at;
    low = _mm_min_epu8(low, specialBytes(x));
}

// The blocks of sixteen bytes that cover n bytes (16 to 64), unrolled. They overlap where
// n is no multiple of 16: the bytes they share are read twice and give the same bits.
template <class TBlock>
inline __attribute__((always_inline)) void forEachBlock(size_t n, TBlock block) {
    block(0);
    if (n > 16) {
        block(n - 16);
        if (n > 32) {
            block(16);
            block(n > 48 ? 32 : n - 16);
        }
    }
}
#endif

// Short texts of given lengths (16 to 64 bytes in common) decided by their first differing
// byte, when that byte is a one-byte character on both sides, weighed by its value, and no
// terminator or four-byte character comes before it; also equal texts of one length without
// either. kUndecided for everything else, which the full comparison decides as before.
inline int shortPlainOrder(const unsigned char *a, const unsigned char *b, int la, int lb) {
#if defined(__SSE2__)
    const int common = la < lb ? la : lb;
    if (common < 16 || common > 64) return kUndecided;
    if (!is_iso88591 && !(locale.flags & UXS_LOCALE_SINGLE_BYTE)) return kUndecided;
    const size_t n = static_cast<size_t>(common);
    uint64_t differ = 0;
    __m128i low = _mm_set1_epi8(static_cast<char>(0xFF));
    forEachBlock(n, [&](size_t at) { blockDifferences(a, b, at, differ, low); });
    const bool anySpecial = zeroMask(low) != 0;
    if (differ == 0) return la == lb && !anySpecial ? 0 : kUndecided;
    const unsigned first = static_cast<unsigned>(__builtin_ctzll(differ));
    if (anySpecial) {
        // Where they are: none may come before the byte nor be a's byte itself (the mask
        // wraps to all at 63).
        uint64_t special = 0;
        forEachBlock(n, [&](size_t at) { special |= zeroMask(specialBytes(load(a + at))) << at; });
        if ((special & ((uint64_t{2} << first) - 1)) != 0) return kUndecided;
    }
    const unsigned char p = a[first], q = b[first];
    if ((q == 0) | (q == UXS_LEAD_BYTE)) return kUndecided;
    return p < q ? -1 : 1;
#else
    (void)a, (void)b, (void)la, (void)lb;
    return kUndecided;
#endif
}

bool singleByteRules() { return !is_iso88591 && (locale.flags & UXS_LOCALE_SINGLE_BYTE); }
bool multibyteRules() { return !is_iso88591 && !(locale.flags & UXS_LOCALE_SINGLE_BYTE); }

int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// The padded comparison in either mode; classic: character by character after the equal part.
__attribute__((noinline)) int paddedComparison(const unsigned char *a, const unsigned char *b, int la, int lb) {
    if (uxs::mode() == UXS_MODE_UTFT) return ICUStringNNCmp(a, b, la, lb, 0, 1);
    PaddedCursor ca{a, la == -1 ? kUnboundedLength : la};
    PaddedCursor cb{b, lb == -1 ? kUnboundedLength : lb};
    if (ca.left <= 0 && cb.left <= 0) return 0;
    // Whole blocks are read only within given lengths: up to the terminator, byte by byte.
    if (la != -1 && lb != -1) {
        if (skipEqualRun(ca, cb)) return 0;
        if (int order = plainByteOrder(ca, cb)) return order;
    }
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

}  // namespace

// The short texts' way takes no call and saves no register: the rest is a tail call.
extern "C" int UxsStringNNCmpWithPadding(const unsigned char *a, const unsigned char *b, int la, int lb) {
    if (gUxsMode == UXS_MODE_CLASSIC) {
        if (int order = shortPlainOrder(a, b, la, lb); order != kUndecided) return order;
    }
    return paddedComparison(a, b, la, lb);
}

// A character's weight as one byte of the prefix, and whether that byte is all of it. The
// byte never falls as the weight grows, and of two weights with one byte the larger is
// never whole: a whole byte may go on to the next character, a partial one ends the prefix.
extern "C" uint64_t UxsPaddedSortPrefix(const unsigned char *s, int length) {
    if (uxs::mode() == UXS_MODE_UTFT) return 0;
    constexpr int kBytes = 8;
    PaddedCursor cursor{s, length == -1 ? kUnboundedLength : length};
    UxsWideChar characters[kBytes];
    for (UxsWideChar &c : characters) c = cursor.next();
    uint32_t weights[kBytes];
    UxsWcWeights(characters, weights, kBytes);
    const bool leftAlignedWeights = multibyteRules();
    uint64_t prefix = 0;
    for (int filled = 1; filled <= kBytes; ++filled) {
        const uint32_t w = weights[filled - 1];
        const uint32_t byte = leftAlignedWeights ? w >> 24 : (w < 0x100 ? w : 0xFF);
        const bool whole = leftAlignedWeights ? (w & 0xFFFFFF) == 0 : w < 0x100;
        prefix = prefix << 8 | byte;
        if (!whole) {
            // What follows cannot be known from one byte: the highest bytes keep the order.
            const int rest = 8 * (kBytes - filled);
            return rest == 0 ? prefix : (prefix << rest) | ((uint64_t{1} << rest) - 1);
        }
    }
    return prefix;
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
