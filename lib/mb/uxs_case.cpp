// Case conversion and character classes of UXS text: single bytes by the ISO tables, the
// rest by ICU's Unicode rules in UTF-T mode and by the locale's native code in classic mode.
#include <cstring>
#include <string>

#include "al_1/log.h"
#include "al_1/mal.h"
#include "mb/uxs_char.h"
#include "mb/uxs_compare.h"
#include "mb/uxs_icu.h"
#include "mb/uxs_iso.h"
#include "mb/uxs_locale.h"

namespace {

// Changes the case of a text in place and tells whether a character is lower case, upper case or
// white space. UxsStringConvertCase converts leading single bytes itself and, at the first byte it
// cannot take alone, hands the whole rest to ICU or to the classic walk. The ICU way goes through
// a temporary UTF-16 buffer and back into the caller's bytes, so the result has to fit the
// original length. In classic mode a four-byte character changes only through convertWide, which
// needs a one-byte native code. The class tests choose their source by the character's size, the
// mode and the locale's flags.
constexpr const char kSource[] = "lib/mb/icustr";
constexpr const char kAllocKeyword[] = "ICUUxsStringConvertCase";
constexpr const char kConvertKeyword[] = "ICUUxsStringCaseConvert";

bool utft() { return UxsGetMode() == UXS_MODE_UTFT; }

std::string shown(const unsigned char *s, int length) {
    const char *t = reinterpret_cast<const char *>(s);
    // strnlen keeps the read within length, as the text of an error report need not have a
    // terminator.
    return std::string(t, strnlen(t, static_cast<size_t>(length)));
}

// The UTF-16 buffer of one conversion, freed on every path.
class Utf16Buffer {
public:
    // The size is in UTF-16 units of two bytes each. The pointer may be null after a failed
    // allocation, so callers test get() before use.
    explicit Utf16Buffer(long units)
        : units_(static_cast<UChar *>(mal_allocater(units * 2, MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO))) {}
    ~Utf16Buffer() {
        if (units_ != nullptr) mal_free(units_);
    }
    // A copy would free the same memory a second time.
    Utf16Buffer(const Utf16Buffer &) = delete;
    Utf16Buffer &operator=(const Utf16Buffer &) = delete;
    UChar *get() const { return units_; }
    uint16_t *units() const { return reinterpret_cast<uint16_t *>(units_); }

private:
    UChar *units_;
};

int convertSingle(int c, bool upper) { return upper ? _iso_toupper(c) : _iso_tolower(c); }

// The classic conversion of the rest of a text: single bytes by the tables, four-byte
// characters by the locale.
void convertClassicRest(unsigned char *s, int len, bool upper) {
    int i = 0;
    while (i < len && s[i] != 0) {
        int length = uxs::charLength(s + i, static_cast<size_t>(len - i));
        // Stops at a broken four-byte character (0) or one cut off by len (-1); these bytes stay
        // as they are.
        if (length <= 0) return;
        if (length == 1) {
            s[i] = static_cast<unsigned char>(convertSingle(s[i], upper));
        } else {
            UxsWideChar c = uxs::wideValue(s + i, 4);
            UxsWideChar converted = upper ? _UXSwc_toupper(c) : _UXSwc_tolower(c);
            // Writes the value back with its highest byte first, the reverse of uxs::wideValue:
            // the shifts are 24, 16, 8 and 0.
            for (int k = 0; k < 4; ++k) s[i + k] = static_cast<unsigned char>(converted >> (24 - 8 * k));
        }
        i += length;
    }
}

// The first UTF-16 unit of the one character at p; false when it does not convert.
bool firstUnit(const unsigned char *p, UChar &unit) {
    uint16_t out[2] = {};
    // The output limit of 2 matches out, which has room for a surrogate pair.
    UxsConversionSettings s{4, 1, 2, 0, 0, 0, 0};
    // What counts is whether a unit was written: a negative result that still produced output is
    // accepted.
    if (UxsConvertUxsToUtf16(p, out, &s) < 0 && s.outputUsed <= 0) return false;
    if (s.outputUsed <= 0) return false;
    unit = out[0];
    return true;
}

// Gives 1 or 0 for the class and -1 when the character does not convert, so callers must compare
// with 1 rather than test for non-zero.
int icuClass(const unsigned char *p, const char *name, UBool (*test)(UChar)) {
    UChar unit;
    if (!firstUnit(p, unit)) {
        log_mesg(kSource, __LINE__, name, 0, "Cannot convert to Utf16");
        return -1;
    }
    return test(unit) ? 1 : 0;
}

}  // namespace

extern "C" int ICUUxsStringConvertCase(unsigned char *s, int len, int upper) {
    if (len == 0 || *s == 0) return 0;
    // Case conversion can lengthen a text, as when ß becomes SS, so the buffer gets two units per
    // input byte and one more: 7 units for len 3.
    long capacity = 2L * len + 1;
    Utf16Buffer buffer(capacity);
    if (buffer.get() == nullptr) {
        log_mesg(kSource, __LINE__, kAllocKeyword, 0, "Cannot alloc memory");
        return -1;
    }
    UxsConversionSettings in{len, len, static_cast<int32_t>(capacity), UXS_CONVERT_NUL_ENDS_INPUT, 0, 0, 0};
    int units = UxsConvertUxsToUtf16(s, buffer.units(), &in);
    // Replaced characters are no failure here; the conversion goes on with the replacements.
    if (units < 0 && units != UXS_CHARACTERS_REPLACED) {
        log_mesg(kSource, __LINE__, kAllocKeyword, 0, "Cannot convert \"%s\" to Utf16", shown(s, len).c_str());
        return -1;
    }
    units = in.outputUsed;
    // True when the input used ended with a terminator inside len; the result then has to be
    // terminated inside len as well.
    bool terminated = in.inputUsed > 0 && in.inputUsed <= len && s[in.inputUsed - 1] == 0;

    UErrorCode status = U_ZERO_ERROR;
    // Source and destination are the same buffer, which ICU allows for these two functions.
    int32_t converted =
        upper ? u_strToUpper(buffer.get(), static_cast<int32_t>(capacity), buffer.get(), units, "", &status)
              : u_strToLower(buffer.get(), static_cast<int32_t>(capacity), buffer.get(), units, "", &status);
    if (U_FAILURE(status)) {
        log_mesg(kSource, __LINE__, kConvertKeyword, 0,
                 "ICU returned error code %d (%s). Cannot convert \"%s\" to %scase", status, u_errorName(status),
                 shown(s, len).c_str(), upper ? "upper" : "lower");
        return -1;
    }

    UxsConversionSettings out{converted, converted, len, UXS_CONVERT_NUL_ENDS_INPUT, 0, 0, 0};
    int result = UxsConvertUtf16ToUxs(buffer.units(), s, &out);
    if (result == UXS_CONVERSION_ERROR) {
        log_mesg(kSource, __LINE__, kConvertKeyword, 0, "Cannot convert to Uxs");
        return -1;
    }
    if (result == UXS_OUTPUT_TOO_SMALL) {
        // Only trailing blanks may be lost: each dropped unit is one byte of a blank.
        int excess = out.outputUsed - len;
        // An excess above the number of units would make the loop start before the buffer. With
        // len 10 and 12 bytes needed, the last two units must both be blanks, and the text is then
        // converted again without them.
        bool onlyBlanks = excess <= converted;
        for (int i = converted - excess; onlyBlanks && i < converted; ++i) onlyBlanks = buffer.get()[i] == u' ';
        if (!onlyBlanks) {
            log_mesg(kSource, __LINE__, kConvertKeyword, 0, "String overflow");
            return -1;
        }
        UxsConversionSettings fit{converted - excess, converted - excess, len, UXS_CONVERT_NUL_ENDS_INPUT, 0, 0, 0};
        if (UxsConvertUtf16ToUxs(buffer.units(), s, &fit) == UXS_CONVERSION_ERROR) {
            log_mesg(kSource, __LINE__, kConvertKeyword, 0, "Cannot convert to Uxs");
            return -1;
        }
        out = fit;
    }
    if (terminated) {
        // The terminator takes the last byte, which may cost only a blank or a zero. With len 4, a
        // result of "ABC " becomes "ABC" and succeeds, while "ABCD" would lose its D and gives -1.
        bool filled = out.outputUsed >= len;
        unsigned char last = s[len - 1];
        s[len - 1] = 0;
        if (filled && last != ' ' && last != 0) {
            log_mesg(kSource, __LINE__, kConvertKeyword, 0, "String overflow");
            return -1;
        }
    }
    return 0;
}

extern "C" int UxsStringConvertCase(unsigned char *s, int len, int upper) {
    bool highAscii = UxsIsHighAsciiExpected() != 0;
    if (s == nullptr || len == 0 || *s == 0) return 0;
    for (int i = 0; i < len && s[i] != 0; ++i) {
        unsigned char c = s[i];
        // A byte from 0x80 up counts as a character of its own only when high ASCII is expected
        // and it is not the lead byte.
        bool single = c < 0x80 || (highAscii && c != UXS_LEAD_BYTE);
        if (single) {
            s[i] = static_cast<unsigned char>(convertSingle(c, upper != 0));
            continue;
        }
        // The bytes before i are already converted and stay so even if ICU fails on the rest and
        // -1 is returned.
        if (utft()) return ICUUxsStringConvertCase(s + i, len - i, upper);
        convertClassicRest(s + i, len - i, upper != 0);
        return 0;
    }
    return 0;
}

extern "C" int ICUIsLower(const unsigned char *p) {
    return icuClass(p, "ICUIsLower", [](UChar u) { return u_hasBinaryProperty(u, UCHAR_LOWERCASE); });
}

extern "C" int ICUIsUpper(const unsigned char *p) {
    return icuClass(p, "ICUIsUpper", [](UChar u) { return u_hasBinaryProperty(u, UCHAR_UPPERCASE); });
}

extern "C" int ICUIsSpace(const unsigned char *p) {
    return icuClass(p, "ICUIsSpace", [](UChar u) { return u_isWhitespace(u); });
}

extern "C" int UxsIsLower(const unsigned char *p) {
    if (*p < 0x80) return *p >= 'a' && *p <= 'z';
    // A failed conversion (-1) counts as not lower case.
    if (utft()) return ICUIsLower(p) == 1;
    return _iso_islower(*p);
}

extern "C" int UxsIsUpper(const unsigned char *p) {
    if (*p < 0x80) return *p >= 'A' && *p <= 'Z';
    if (utft()) return ICUIsUpper(p) == 1;
    return _iso_isupper(*p);
}

extern "C" int UxsWCIsSpace(UxsWideChar c) {
    if (c < 256) return _iso_isspace(static_cast<int>(c));
    if (utft()) {
        // Takes the wide value apart into its four bytes again, because ICUIsSpace reads a
        // character from text.
        unsigned char bytes[5] = {static_cast<unsigned char>(c >> 24), static_cast<unsigned char>(c >> 16),
                                  static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c), 0};
        return ICUIsSpace(bytes) == 1;
    }
    if ((locale.flags & UXS_LOCALE_SINGLE_BYTE) && !is_iso88591 && (c & 0xFFFFFF00u) != 0x9B9C9D00u) {
        uint32_t native = UXSuxswc2extwc(c);
        return native < 256 && _iso_isspace(static_cast<int>(native));
    }
    return 0;
}

namespace {

UxsWideChar convertWide(UxsWideChar c, bool upper) {
    if (c < 256) return static_cast<UxsWideChar>(convertSingle(static_cast<int>(c), upper));
    // Under a multibyte converter the character is returned unchanged. Otherwise it goes to its
    // native code, through the single-byte table and back, and stays as it is when the native code
    // does not fit one byte.
    if (!(locale.flags & UXS_LOCALE_SINGLE_BYTE)) return c;
    uint32_t native = UXSuxswc2extwc(c);
    if (native >= 256) return c;
    return UXSextwc2uxswc(static_cast<uint32_t>(convertSingle(static_cast<int>(native), upper)));
}

}  // namespace

extern "C" UxsWideChar _UXSwc_tolower(UxsWideChar c) { return convertWide(c, false); }

extern "C" UxsWideChar _UXSwc_toupper(UxsWideChar c) { return convertWide(c, true); }

extern "C" void UXSwcsstrip(UxsWideChar *w) {
    // end stays just behind the last character that is not a space, so inner spaces survive and a
    // text of spaces only becomes empty.
    UxsWideChar *end = w;
    for (UxsWideChar *p = w; *p != 0; ++p)
        if (!UxsWCIsSpace(*p)) end = p + 1;
    *end = 0;
}
