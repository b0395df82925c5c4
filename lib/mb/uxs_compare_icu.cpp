// UTF-T comparison by ICU's root collator: plain texts are turned into UTF-16 in one pass and
// compared whole; any other text is read through UXS iterators, which pull UTF-16 units only
// as far as the comparison needs them and report faulty characters where they meet them.
#include <cstring>
#include <string>
#include <vector>

#include "al_1/log.h"
#include "mb/uxs_compare.h"
#include "mb/uxs_icu.h"
#include "mb/uxs_utf16_direct.h"

namespace {

constexpr const char kSource[] = "lib/mb/icustr";

struct UxsCollator {
    UCollator *collator = nullptr;
    bool nocase = false;
};

UxsCollator &collator() {
    static UxsCollator c;
    return c;
}

// A text for a log message, read no further than its length.
std::string shown(const unsigned char *s, int length) {
    const char *t = reinterpret_cast<const char *>(s);
    return length < 0 ? std::string(t) : std::string(t, strnlen(t, static_cast<size_t>(length)));
}

UCollationStrength strengthFor(bool nocase) { return nocase ? UCOL_PRIMARY : UCOL_TERTIARY; }

// Without a collator: UTF-16 code-unit order.
int compareUnits(UxsIteratorUxsToUtf16 *a, UxsIteratorUxsToUtf16 *b) {
    for (;;) {
        bool moreA = UxsIteratorUxsToUtf16_HasNext(a) != 0;
        bool moreB = UxsIteratorUxsToUtf16_HasNext(b) != 0;
        if (!moreA || !moreB) return moreA == moreB ? 0 : (moreA ? 1 : -1);
        uint16_t x = UxsIteratorUxsToUtf16_GetNext(a);
        uint16_t y = UxsIteratorUxsToUtf16_GetNext(b);
        if (x != y) return x < y ? -1 : 1;
    }
}

// Both texts in UTF-16 at once, less the identical start that the collation can leave out,
// or nothing when either needs the iterator. The buffers stay between calls, so comparing
// allocates only when a longer text than before arrives.
struct DirectTexts {
    std::vector<uint16_t> a, b;
    int na = 0, nb = 0;

    bool decode(const unsigned char *sa, const unsigned char *sb, int la, int lb, bool padding, int capacity) {
        int textA = textLength(sa, la), textB = textLength(sb, lb);
        int skip = uxs::collationSafePrefix(sa, sb, textA, textB);
        if (skip < 0) return false;
        int capA = (padding ? capacity : textA) - skip;
        int capB = (padding ? capacity : textB) - skip;
        if (a.size() < static_cast<size_t>(capA)) a.resize(static_cast<size_t>(capA));
        if (b.size() < static_cast<size_t>(capB)) b.resize(static_cast<size_t>(capB));
        na = uxs::utf16Direct(sa + skip, textA - skip, padding, a.data(), capA);
        if (na < 0) return false;
        nb = uxs::utf16Direct(sb + skip, textB - skip, padding, b.data(), capB);
        return nb >= 0;
    }

    // Bytes up to the terminator or the given length, whichever comes first.
    static int textLength(const unsigned char *s, int length) {
        const char *t = reinterpret_cast<const char *>(s);
        return static_cast<int>(length >= 0 ? strnlen(t, static_cast<size_t>(length)) : std::strlen(t));
    }
};

DirectTexts &directTexts() {
    static DirectTexts texts;
    return texts;
}

}  // namespace

extern "C" int UxsInitCollator(void) {
    UErrorCode status = U_ZERO_ERROR;
    collator().collator = ucol_open("root", &status);
    if (U_FAILURE(status) || collator().collator == nullptr) {
        collator().collator = nullptr;
        log_mesg(kSource, 971, "UxsInitCollator", 0, "Cannot open collator");
        return -1;
    }
    return 0;
}

extern "C" int ICUStringNNCmp(const unsigned char *a, const unsigned char *b, int la, int lb, char nocase,
                              char padding) {
    UxsConversionSettings sa{}, sb{};
    if (padding) {
        if (la == -1) la = static_cast<int>(std::strlen(reinterpret_cast<const char *>(a)));
        if (lb == -1) lb = static_cast<int>(std::strlen(reinterpret_cast<const char *>(b)));
        int capacity = la > lb ? la : lb;
        constexpr int flags =
            UXS_CONVERT_NUL_ENDS_INPUT | UXS_CONVERT_NO_TERMINATOR | UXS_CONVERT_HOLD_BLANKS | UXS_CONVERT_PAD_BLANKS;
        sa = {la, -1, capacity, flags, 0, 0, 0};
        sb = {lb, -1, capacity, flags, 0, 0, 0};
    } else {
        constexpr int flags = UXS_CONVERT_NUL_ENDS_INPUT | UXS_CONVERT_NO_TERMINATOR;
        sa = {la, -1, la, flags, 0, 0, 0};
        sb = {lb, -1, lb, flags, 0, 0, 0};
    }
    UxsCollator &c = collator();
    bool wantNocase = nocase != 0;
    if (c.collator == nullptr) {
        if (UxsInitCollator() == 0) ucol_setStrength(c.collator, strengthFor(wantNocase));
    } else if (c.nocase != wantNocase) {
        ucol_setStrength(c.collator, strengthFor(wantNocase));
    }
    c.nocase = wantNocase;

    DirectTexts &direct = directTexts();
    if (c.collator != nullptr && direct.decode(a, b, la, lb, padding != 0, sa.outputCapacity))
        return ucol_strcoll(c.collator, reinterpret_cast<const UChar *>(direct.a.data()), direct.na,
                            reinterpret_cast<const UChar *>(direct.b.data()), direct.nb);

    UxsIteratorUxsToUtf16 ia, ib;
    UxsIteratorUxsToUtf16_Initialize(&ia, a, &sa);
    UxsIteratorUxsToUtf16_Initialize(&ib, b, &sb);
    int result;
    UErrorCode status = U_ZERO_ERROR;
    if (c.collator != nullptr) {
        UCharIterator ua, ub;
        uiter_setUxsIteratorUxsToUtf16(&ua, &ia);
        uiter_setUxsIteratorUxsToUtf16(&ub, &ib);
        result = ucol_strcollIter(c.collator, &ua, &ub, &status);
    } else {
        result = compareUnits(&ia, &ib);
    }
    UxsIteratorUxsToUtf16_Finalize(&ia, &sa);
    UxsIteratorUxsToUtf16_Finalize(&ib, &sb);
    if (U_FAILURE(status))
        log_mesg(kSource, 1118, "ICUStringNNCmp", 0,
                 "ICU returned error code %d (%s) on iteration of strings %s and %s\n", status, u_errorName(status),
                 shown(a, la).c_str(), shown(b, lb).c_str());
    return result;
}
