// Selecting the current character-set locale: first-use set-up of the layer (collating
// points, the six converter-library handlers, the locale table), the operating-system
// locale, the current converter and the range limits for the character-set mode.
#include "mb/uxs_locale.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/debug_level.h"
#include "al_1/mal.h"
#include "al_1/qve_vars.h"
#include "al_1/resources.h"
#include "al_1/shm.h"
#include "al_1/shm_directory.h"
#include "mb/uxs_iso.h"

extern "C" {
UxsLocale locale;
int is_iso88591;
}

namespace {

constexpr const char *kDefaultName = "ISO-8859-1";
constexpr uint32_t kMetaMax = 0x9BBFFFF8;
constexpr int kMessageBuffer = 512;
// In the order of UxsLimit: 1 to 255 for the database pair and 32 to 122 for the forms pair, first
// multibyte, then single-byte.
constexpr uint32_t kDefaultLimits[UXS_LIMIT_COUNT] = {1, 255, 32, 122, 1, 255, 32, 122};

struct LocaleState {
    bool initialised = false;
    bool defaultInForce = false;  // default_locale_is_set
    // A negative value means not decided yet; UxsGetHighAsciiToleranceMode then reads the resource
    // and stores the answer here.
    int highAsciiTolerance = -1;  // sHighAsciiToleranceMode
    // Kept apart from genericPointFound so that a missing resource is also looked up just once.
    bool genericPointRead = false;
    bool genericPointFound = false;
    int genericPoint = 0;
    UxsLocale defaultRecord{};
};

// The record is filled on first use, with a null name as the sign that this is still to be done.
// Its strings are literals behind const_cast and must not be written or freed. The factors depend
// on the mode and are set in makeDefaultCurrent.
LocaleState &state() {
    static LocaleState s;
    if (s.defaultRecord.name == nullptr) {
        UxsLocale &d = s.defaultRecord;
        d.name = const_cast<char *>(kDefaultName);
        d.nls_name = const_cast<char *>("NULL");
        d.charset = const_cast<char *>("ISO88591");
        d.converter = 0;
        for (int i = 0; i < UXS_LIMIT_COUNT; ++i) {
            d.limits[i] = kDefaultLimits[i];
            d.ext_limits[i] = static_cast<int32_t>(kDefaultLimits[i]);
        }
    }
    return s;
}

bool utft() { return UxsGetMode() == UXS_MODE_UTFT; }

// --- The handlers installed into the converter library ----------------------------------

void DefaultConversionErrorHandler(const char *function, const char *format, va_list arguments) {
    char buffer[kMessageBuffer];
    int used = std::snprintf(buffer, sizeof buffer, "%s:\n", function != nullptr ? function : "");
    if (used < 0) used = 0;
    // snprintf returns the length it would have needed. With a 600-character function name used is
    // 602, and the size left would wrap round to a huge value, so the formatted part is dropped
    // instead.
    if (used < kMessageBuffer) std::vsnprintf(buffer + used, sizeof buffer - used, format, arguments);
    uxs_error(nullptr, UXS_ERROR_WARNING, 21, buffer);
}

// This handler and the three after it read the current locale at call time, so they follow a
// locale change or new limits without being installed again. The casts keep the low byte or the
// low 16 bits.
uint8_t DefaultSingleByteMetaMaxToNativeHandler(void) { return static_cast<uint8_t>(locale.ext_limits[UXS_SB_DB_MAX]); }

uint16_t DefaultMetaMaxToNativeHandler(void) { return static_cast<uint16_t>(locale.ext_limits[UXS_MB_DB_MAX]); }

uint8_t DefaultSingleByteMetaMaxToUxsHandler(void) { return static_cast<uint8_t>(locale.limits[UXS_SB_DB_MAX]); }

uint32_t DefaultMetaMaxToUxsHandler(void) { return locale.limits[UXS_MB_DB_MAX]; }

void installHandlers() {
    UxsSetUtftModeHandler(DefaultUtftModeHandler);
    UxsSetConversionErrorHandler(DefaultConversionErrorHandler);
    UxsSetSingleByteMetaMaxToNativeHandler(DefaultSingleByteMetaMaxToNativeHandler);
    UxsSetMetaMaxToNativeHandler(DefaultMetaMaxToNativeHandler);
    UxsSetSingleByteMetaMaxToUxsHandler(DefaultSingleByteMetaMaxToUxsHandler);
    UxsSetMetaMaxToUxsHandler(DefaultMetaMaxToUxsHandler);
}

// --- Maximally collating points of the ISO 8859 converters -------------------------------

bool resourceValue(const char *name, std::string &value) {
    char buffer[1024] = {};
    // An empty resource counts as not set, and value is left untouched when the result is false.
    if (al_getres_by_name(name, buffer) <= 0 || buffer[0] == '\0') return false;
    value = buffer;
    return true;
}

bool genericPoint(int &point) {
    LocaleState &s = state();
    if (!s.genericPointRead) {
        s.genericPointRead = true;
        std::string value;
        s.genericPointFound = resourceValue("MaximallyCollatingIso8859Point", value);
        if (s.genericPointFound) s.genericPoint = std::atoi(value.c_str());
    }
    point = s.genericPoint;
    return s.genericPointFound;
}

// The point belongs to the current converter, so each matching converter is made current in turn
// and the remembered one is restored at the end. Its own resource wins over the generic one; with
// neither, the converter keeps its point.
void setCollatingPoints() {
    UxsConverterIndex remembered = UxsGetCurrentConverterIndex();
    for (int index = UxsGetConverterCount() - 1; index >= 0; --index) {
        const char *name = UxsGetConverterName(static_cast<UxsConverterIndex>(index));
        if (name == nullptr || std::strncmp(name, "ISO8859", 7) != 0) continue;
        // name + 7 skips "ISO8859": a converter named ISO88592 is looked up as
        // MaximallyCollatingIso88592Point.
        std::string resource = std::string("MaximallyCollatingIso8859") + (name + 7) + "Point";
        std::string value;
        int point = 0;
        if (resourceValue(resource.c_str(), value))
            point = std::atoi(value.c_str());
        else if (!genericPoint(point))
            continue;
        UxsSetCurrentConverterIndex(static_cast<UxsConverterIndex>(index));
        UxsSetMaximallyCollatingSingleByteUxsPoint(static_cast<unsigned char>(point));
    }
    UxsSetCurrentConverterIndex(remembered);
}

// --- Selection ---------------------------------------------------------------------------

// s_UXSset_default_locale: 1 when the default record was made current now.
int makeDefaultCurrent() {
    LocaleState &s = state();
    // The factors are refreshed even when the default is already in force, but in that case the
    // current locale is not copied again.
    s.defaultRecord.ifactor = uxs::modeFactor(1);
    s.defaultRecord.efactor = uxs::modeFactor(1);
    if (s.defaultInForce) return 0;
    s.defaultInForce = true;
    is_iso88591 = utft() ? 0 : 1;
    al_setres_by_name("locale", kDefaultName, 0);
    // A plain structure copy: later changes to the current locale, such as its flags and limits,
    // leave the default record as it was.
    locale = s.defaultRecord;
    init_iso_defaults();
    return 1;
}

// s_UxsSetCurrentConverterIndex.
void makeConverterCurrent() {
    // This has to come first, because UxsIsMultibyte and UxsSetMinMaxValues work from the current
    // converter. The flag goes into the current locale, not into the table's record.
    UxsSetCurrentConverterIndex(locale.converter);
    if (!UxsIsMultibyte()) locale.flags |= UXS_LOCALE_SINGLE_BYTE;
    UxsSetMinMaxValues();
}

void putLang(const char *nls_name) {
    std::string entry = std::string("LANG=") + nls_name;
    char *copy = mal_strsave(entry.c_str(), MAL_BASE, 0);
    // putenv puts this very string into the environment instead of copying it, so it must stay
    // allocated and unchanged after the call.
    if (copy != nullptr) putenv(copy);
}

// 0, or -1 when a named operating-system locale cannot be set.
int setSystemLocale() {
    if (std::strcmp(locale.nls_name, "NULL") == 0) {
        // Without a named locale the environment decides. A failure here is just a warning and the
        // function still returns 0, unlike the named case below.
        if (std::setlocale(LC_ALL, "") == nullptr) {
            const char *all = std::getenv("LC_ALL");
            const char *lang = std::getenv("LANG");
            char text[512];
            std::snprintf(text, sizeof text, "LC_ALL=%s, LANG=%s", all != nullptr ? all : "(null)",
                          lang != nullptr ? lang : "(null)");
            uxs_error(nullptr, UXS_ERROR_WARNING, 26, text);
        }
    } else {
        if (std::setlocale(LC_ALL, locale.nls_name) == nullptr) {
            uxs_error(nullptr, UXS_ERROR_FATAL, 26, locale.nls_name);
            return -1;
        }
        putLang(locale.nls_name);
    }
    // LC_ALL has just set the numeric category too, so this must follow it. It keeps the decimal
    // point a '.' for the C library's number formatting and parsing.
    std::setlocale(LC_NUMERIC, "C");
    if (uxs::localeTraceOn()) std::fprintf(stderr, "Current locale = %s\n", locale.name);
    return 0;
}

int selectLocale(const char *name, UxsErrorHandler handler) {
    if (UXSinitialize(handler) != 0) return -1;
    // Clears the in-force flag, so that makeDefaultCurrent really copies the default record again
    // and the test at the end reflects this call alone.
    UXSreset_default_locale();
    if (name == nullptr) {
        makeDefaultCurrent();
        return 0;
    }
    init_iso(name);
    // Both the converter's spelling and the default name count. If the lookup below fails,
    // makeDefaultCurrent sets this flag anew.
    is_iso88591 = !utft() && (std::strcmp(name, "ISO88591") == 0 || std::strcmp(name, kDefaultName) == 0);
    UxsLocale *record = UXSfind_locale(name);
    if (record != nullptr) {
        // Copies the record with its pointers; the strings still belong to the locale table.
        locale = *record;
    } else {
        makeDefaultCurrent();
    }
    // Reached with the flag set when the name is not in the table: the default record is current,
    // the operating-system locale is left alone and the result is 0.
    if (state().defaultInForce) return 0;
    return setSystemLocale();
}

}  // namespace

bool uxs::localeTraceOn() { return (DEBUG_LEVEL & kLocaleDebugBit) != 0; }

// In UTF-T the argument is ignored: a zero-width factor of 0 gives 4, and 1 gives 8.
int32_t uxs::modeFactor(int32_t read_value) { return utft() ? 4 * (UxsGetZeroWidthFactor() + 1) : read_value; }

void uxs::checkLocale(UxsLocale &record) {
    // UXSextwc2uxswc converts with the current converter, so the record's own is borrowed for the
    // loop and the previous one put back.
    UxsConverterIndex previous = UxsSetCurrentConverterIndex(record.converter);
    UXSsilent(1);
    uxs_set_default_error_locale_name(record.name);
    for (int i = 0; i < UXS_LIMIT_COUNT; ++i)
        if (record.ext_limits[i] != 0) record.limits[i] = UXSextwc2uxswc(static_cast<uint32_t>(record.ext_limits[i]));
    UXSsilent(0);
    UxsSetCurrentConverterIndex(previous);
    // A limit is still 0 when the file gave none or its conversion produced 0. Both forms are then
    // replaced together, so that the native code and the UXS character stay a pair.
    for (int i = 0; i < UXS_LIMIT_COUNT; ++i) {
        if (record.limits[i] != 0) continue;
        record.limits[i] = kDefaultLimits[i];
        record.ext_limits[i] = static_cast<int32_t>(kDefaultLimits[i]);
    }
}

extern "C" int UXSinitialize(UxsErrorHandler handler) {
    // Done on every call, before the early return, so a later caller can change the handler even
    // though the set-up runs once.
    uxs_set_error_handler(handler);
    LocaleState &s = state();
    if (s.initialised) return 0;
    setCollatingPoints();
    // The handlers go in before the locales are read, since reading them already asks for the mode
    // and converts limits.
    installHandlers();
    if (shm_linked() > 0) {
        ShmInitGlobals(nullptr, qshellptrs);
    } else if (uxs::localeTraceOn()) {
        std::fprintf(stderr, "UXSinitialize: no shared memory available\n");
        std::fprintf(stderr, "\tCharactersets and locales will be loaded in process memory\n");
    }
    UXSreset_default_locale();
    if (UXSread_locales(0, 0) != 0) return -1;
    // Set only after the table was read, so a failed set-up is tried again on the next call.
    s.initialised = true;
    return 0;
}

extern "C" int UXSsetlocale(const char *name, UxsErrorHandler handler) {
    int result = selectLocale(name, handler);
    // Runs after a failure too, so the converter and limits match whatever record the current
    // locale then holds.
    makeConverterCurrent();
    return result;
}

extern "C" int UXSset_default_locale(void) {
    int result = makeDefaultCurrent();
    makeConverterCurrent();
    return result;
}

extern "C" int UXSreset_default_locale(void) {
    LocaleState &s = state();
    // The result -1 says that the default was not in force. The current locale record itself is
    // not changed by a reset.
    if (!s.defaultInForce) return -1;
    s.defaultInForce = false;
    is_iso88591 = 0;
    return 0;
}

extern "C" int UxsGetHighAsciiToleranceMode(void) {
    LocaleState &s = state();
    if (s.highAsciiTolerance < 0) {
        std::string value;
        resourceValue("high_ascii_tolerance", value);
        if (value == "0")
            s.highAsciiTolerance = 0;
        else if (value == "1")
            s.highAsciiTolerance = 1;
        else
            s.highAsciiTolerance = utft() ? 0 : 1;
    }
    return s.highAsciiTolerance;
}

extern "C" int UxsSetHighAsciiToleranceMode(int mode) {
    // The raw stored value is returned, which is -1 if nothing was decided yet. Setting a negative
    // mode makes the next query read the resource again.
    int previous = state().highAsciiTolerance;
    state().highAsciiTolerance = mode;
    return previous;
}

extern "C" int UxsIsHighAsciiExpected(void) {
    // In classic mode a multibyte converter rules high ASCII out whatever the tolerance. In UTF-T
    // the tolerance is asked first, then the install converter.
    if (!utft()) return UxsIsMultibyte() ? 0 : UxsGetHighAsciiToleranceMode();
    if (UxsGetHighAsciiToleranceMode() == 0) return 0;
    return UxsIsHighAsciiCompatible(UxsGetInstallConverter()) ? 1 : 0;
}

extern "C" void UxsSetMinMaxValues(void) {
    if (utft()) {
        for (UxsLimit i : {UXS_MB_DB_MIN, UXS_MB_FORMS_MIN, UXS_SB_DB_MIN, UXS_SB_FORMS_MIN}) {
            locale.limits[i] = 32;
            locale.ext_limits[i] = 32;
        }
        locale.limits[UXS_MB_DB_MAX] = kMetaMax;
        locale.limits[UXS_MB_FORMS_MAX] = kMetaMax;
        uint32_t single = 90;
        int32_t native = 90;
        // The upper single-byte limits become the converter's maximally collating point and its
        // native equivalent; otherwise both stay at 90.
        if (UxsIsHighAsciiExpected()) {
            unsigned char point = UxsGetMaximallyCollatingSingleByteUxsPoint();
            unsigned char out = 0;
            UxsConversionSettings settings{1, 1, 1, 0, 0, 0, 0};
            UxsConvertUxsToNative(&point, &out, &settings);
            single = point;
            native = out;
        }
        for (UxsLimit i : {UXS_SB_DB_MAX, UXS_SB_FORMS_MAX}) {
            locale.limits[i] = single;
            locale.ext_limits[i] = native;
        }
    } else if (!UxsIsHighAsciiExpected()) {
        for (UxsLimit i : {UXS_SB_DB_MAX, UXS_SB_FORMS_MAX}) {
            locale.limits[i] = 126;
            locale.ext_limits[i] = 126;
        }
    }
}

extern "C" uint32_t UXSuxswc2extwc(UxsWideChar c) {
    unsigned char input[5] = {};
    if (c < 256) {
        input[0] = static_cast<unsigned char>(c);
    } else {
        // Most significant byte first: 0x9B123456 is passed as 9B 12 34 56. The fifth byte of
        // input stays 0.
        for (int i = 0; i < 4; ++i) input[i] = static_cast<unsigned char>(c >> (24 - 8 * i));
    }
    unsigned char out[2] = {};
    UxsConversionSettings settings{-1, 1, -1, UXS_CONVERT_NO_TERMINATOR, 0, 0, 0};
    UxsConvertUxsToNative(input, out, &settings);
    if (settings.outputUsed == 1) return out[0];
    // Two native bytes form one code, high byte first: 0x81 and 0x40 give 129 * 256 + 64 = 33088.
    return static_cast<uint32_t>(out[0]) * 256 + out[1];
}

extern "C" UxsWideChar UXSextwc2uxswc(uint32_t e) {
    unsigned char input[3] = {};
    if (e <= 255) {
        input[0] = static_cast<unsigned char>(e);
    } else {
        // The reverse split: 33088 becomes 0x81 and 0x40. Just the low 16 bits of e take part.
        input[0] = static_cast<unsigned char>(e >> 8);
        input[1] = static_cast<unsigned char>(e & 0xFF);
    }
    unsigned char out[4] = {};
    UxsConversionSettings settings{-1, 1, -1, UXS_CONVERT_NO_TERMINATOR, 0, 0, 0};
    UxsConvertNativeToUxs(input, out, &settings);
    // The lead byte marks a four-byte character, which is packed with the first byte highest;
    // otherwise the first byte is the whole character.
    if (out[0] == UXS_LEAD_BYTE)
        return (static_cast<UxsWideChar>(out[0]) << 24) | (static_cast<UxsWideChar>(out[1]) << 16) |
               (static_cast<UxsWideChar>(out[2]) << 8) | out[3];
    return out[0];
}

// In UTF-T the stored value plays no part, so applying modeFactor to a factor that already went
// through it gives the same number.
extern "C" int get_ifactor(void) { return uxs::modeFactor(locale.ifactor); }
extern "C" int get_efactor(void) { return uxs::modeFactor(locale.efactor); }

extern "C" void dump_locale(const UxsLocale *r) {
    if (r == nullptr) return;
    std::fprintf(stderr, "locale %s: set %d (%s), NLS %s, factors %d/%d, flags 0x%x\n", r->name, r->converter,
                 r->charset, r->nls_name, r->ifactor, r->efactor, r->flags);
    // These names are indexed by UxsLimit and must keep its order.
    static const char *const kNames[UXS_LIMIT_COUNT] = {"mb db min", "mb db max", "mb forms min", "mb forms max",
                                                        "sb db min", "sb db max", "sb forms min", "sb forms max"};
    for (int i = 0; i < UXS_LIMIT_COUNT; ++i)
        std::fprintf(stderr, "\t%-12s 0x%x (ext 0x%x)\n", kNames[i], r->limits[i],
                     static_cast<unsigned>(r->ext_limits[i]));
}
