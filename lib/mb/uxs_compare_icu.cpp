// UTF-T comparison: ICU's root collator reads both texts through UXS iterators, pulling
// UTF-16 units only as far as the comparison needs them.
#include <cstring>
#include <string>

#include "al_1/log.h"
#include "mb/uxs_compare.h"
#include "mb/uxs_icu.h"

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
        constexpr int flags = UXS_CONVERT_NUL_ENDS_INPUT | UXS_CONVERT_NO_TERMINATOR | UXS_CONVERT_HOLD_BLANKS |
                              UXS_CONVERT_PAD_BLANKS;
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
