// Locale queries and utilities: limit characters of the current locale, the meta-max
// character, cleaning text for the current converter, catalogue answers and hooks.
#include "mb/uxs_locale_utils.h"

#include <cstring>

#include "al_1/log.h"
#include "al_1/log_suppression.h"
#include "mb/uxs_char.h"
#include "mb/uxs_locale.h"

namespace {

// Answers questions about the current locale and the converter catalogue, and rewrites text in
// place against them. The limit fill takes a character from the shared locale record and leaves
// the repetition to UxsStringSet, while the cleaning routine test-converts one character at a time
// and blanks what fails. The catalogue queries are thin layers that turn converter library results
// into plain ints or one shared record. Normalisation goes through a replaceable hook that works
// before anyone sets it.
constexpr UxsConverterIndex kNotFound = 29;

// Never null: it starts as the do-nothing function and the setter turns a null into that same
// function, so UxsUniNormalize can call it unchecked.
UxsUniNormalizer CurrentUxsUniNormalizer = UxsUniNormalizeNOP;

// The limit of each kind, in the order of the kinds.
constexpr UxsLimit kKindLimits[8] = {UXS_MB_DB_MAX, UXS_MB_FORMS_MAX, UXS_SB_DB_MAX, UXS_SB_FORMS_MAX,
                                     UXS_MB_DB_MIN, UXS_MB_FORMS_MIN, UXS_SB_DB_MIN, UXS_SB_FORMS_MIN};

}  // namespace

extern "C" unsigned char *UxsStringSetUltim(unsigned char *buffer, int len, int kind) {
    if (kind < 0 || kind > 7) {
        log_mesg("lib/mb/mbfun", 1887, "UxsStringSetUltim", 0, "Unknown flag\n");
        // The length is tested first because a negative one would become a huge size_t.
        if (len > 0) std::memset(buffer, 0, static_cast<size_t>(len));
        return buffer;
    }
    UxsWideChar value = locale.limits[kKindLimits[kind]];
    unsigned char character[5] = {};
    // The bit of value 2 picks out the single-byte kinds, which the table holds at 2, 3, 6 and 7.
    // Kind 6, for example, reads UXS_SB_DB_MIN and keeps its low byte. Reordering kKindLimits
    // would break this test.
    if (kind & 2)
        character[0] = static_cast<unsigned char>(value & 0xFF);
    else
        UXSwc2mbs(character, value);
    // Only whole characters are repeated: with len 10, a four-byte limit is stored twice and the
    // last 2 bytes become blanks.
    UxsStringSet(buffer, len, character);
    return buffer;
}

extern "C" void UXSuxsReplaceMetaMax(unsigned char *s, UxsWideChar replacement) {
    unsigned char bytes[4];
    UXSwc2mbs(bytes, replacement);
    for (unsigned char *p = s; *p != 0; ++p) {
        // The tests stop at the first mismatch, so a terminator among these bytes keeps the ones
        // behind it from being read.
        if (p[0] == kUxsMetaMax[0] && p[1] == kUxsMetaMax[1] && p[2] == kUxsMetaMax[2] && p[3] == kUxsMetaMax[3]) {
            std::memcpy(p, bytes, 4);
            p += 3;
        }
    }
}

// Returns the 1-based byte position of the first character that was blanked, or 0 when none was.
// If "AB" is followed by a character that fails, the result is 3.
extern "C" int UXSuxsmbs_clean(unsigned char *s, int n) {
    int first = 0;
    for (int i = 0; i < n && s[i] != 0;) {
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        unsigned char native[4];
        UxsConversionSettings settings{n - i, 1, 4, UXS_CONVERT_NO_TERMINATOR, 0, 0, 0};
        al_disable_log_mesg();  // a character that does not convert is expected here
        int result = UxsConvertUxsToNative(s + i, native, &settings);
        al_enable_log_mesg();
        // Counting at least one byte as used keeps the loop moving when the converter reports no
        // progress.
        int used = settings.inputUsed > 0 ? settings.inputUsed : 1;
        if (result >= 0) {
            i += used;
            continue;
        }
        if (first == 0) first = i + 1;
        for (int k = 0; k < used && i < n && s[i] != 0; ++k) s[i++] = ' ';
    }
    return first;
}

extern "C" int UXSextmbs_clean(unsigned char *s, int n) { return UxsCleanNative(s, n); }

extern "C" int uxs_find_set(const char *name) {
    UxsConverterIndex index = UxsFindConverter(name);
    // The library's index for an unknown name becomes the -1 that callers of this function test
    // for.
    return index == kNotFound ? -1 : index;
}

extern "C" int uxs_find_uxs(UxsWideChar c) { return UxsFindUxs(c, locale.converter); }

extern "C" int UXSget_charinfo(UxsWideChar c) { return uxs_find_uxs(c); }

extern "C" int UXSget_nsets(void) { return UxsGetConverterCount(); }

extern "C" const UxsSetInfo *UXSget_setinfo(int index) {
    // One record serves all calls, so a later successful call overwrites what an earlier pointer
    // shows; copy the fields to keep them.
    static UxsSetInfo info;
    if (index < 0 || index >= UxsGetConverterCount()) return nullptr;
    auto converter = static_cast<UxsConverterIndex>(index);
    info = {0, UxsGetConverterName(converter), UxsGetConverterDescription(converter), 0};
    return &info;
}

extern "C" int UXSenum_charset(void *) { return locale.converter; }

extern "C" int UXSenum_charset_n(int index, void *) { return index; }

extern "C" int UXSbidi_locale(void) { return (locale.flags & UXS_LOCALE_BIDI) ? 1 : 0; }

extern "C" int UXSisBIDI_wc(void) { return 0; }

extern "C" int UXSisBIDI_wcs(void) { return 0; }

extern "C" unsigned char *UxsUniNormalizeNOP(int, unsigned char *text) { return text; }

extern "C" unsigned char *UxsUniNormalize(int form, unsigned char *text) { return CurrentUxsUniNormalizer(form, text); }

extern "C" void UxsUniNormalizeSetCallback(UxsUniNormalizer normalizer) {
    CurrentUxsUniNormalizer = normalizer != nullptr ? normalizer : UxsUniNormalizeNOP;
}
