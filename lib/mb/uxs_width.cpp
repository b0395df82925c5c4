// Display widths of UXS text in screen columns: by the converter's legacy widths in classic
// mode, by ICU's general category and East Asian Width in UTF-T mode; and positions by column.
#include <cstring>
#include <vector>

#include "al_1/mal.h"
#include "mb/uxs_char.h"
#include "mb/uxs_icu.h"
#include "mb/uxs_screen.h"

namespace {

// Measures how many screen columns UXS text takes and finds the character at a column.
// UxsStringDisplayWidth chooses by mode: utftWidth decodes the text and adds up
// UxsCharDisplayWidth, while UxsMbsWidthN adds up UxsWcWidth. Wide text is turned back into bytes
// by UxsWcStringDisplayWidth and takes the same path. The position functions measure one wide
// character per call, so they carry the escape-sequence state themselves.
constexpr int kWideBufferSize = 8192;

bool isFeature(UxsWideChar c) { return c >= kFeatureFirst && c <= kFeatureLast; }
bool isLineChar(UxsWideChar c) { return c >= kLdcFirst && c <= kLdcLast; }

int utftWidth(const unsigned char *s, int len) {
    UxsConversionSettings settings{
        len, -1, -1, UXS_CONVERT_NUL_ENDS_INPUT | UXS_CONVERT_NO_TERMINATOR | UXS_CONVERT_NO_REORDERING, 0, 0, 0};
    UxsIteratorUxsToUtf32 it;
    UxsIteratorUxsToUtf32_Initialize(&it, s, &settings);
    int state = 0, count = 0, width = 0;
    while (UxsIteratorUxsToUtf32_HasNextInputUnit(&it)) {
        unsigned char b = UxsIteratorUxsToUtf32_GetCurrentInputUnit(&it);
        if (b == 0) break;
        // The escape test stands first because it must see the byte to advance its state; the
        // feature test would otherwise cut it short.
        if (UxsEscSequence(b, &state, &count) != 0 || isFeature(b)) {
            UxsIteratorUxsToUtf32_SkipCurrentInputUnit(&it);
            continue;
        }
        if (isLineChar(b)) {
            ++width;
            UxsIteratorUxsToUtf32_SkipCurrentInputUnit(&it);
            continue;
        }
        // Input can remain from which no further character can be decoded; the width summed so far
        // is then the result.
        if (!UxsIteratorUxsToUtf32_HasNext(&it)) break;
        width += UxsCharDisplayWidth(UxsIteratorUxsToUtf32_GetNext(&it));
    }
    UxsIteratorUxsToUtf32_Finalize(&it, &settings);
    return width;
}

// The wide form of at most nbytes bytes: the characters and the bytes they took.
struct WideText {
    // Ends with a 0 that wideForm adds, so the character count is size() - 1.
    std::vector<UxsWideChar> chars;
    int bytes = 0;
};

WideText wideForm(const unsigned char *s, int nbytes) {
    // A negative count would become a huge size_t in the charLength call below.
    if (nbytes < 0) nbytes = 0;
    WideText text;
    text.chars.reserve(64);
    int pos = 0;
    // Leaves room for the closing 0: at most 8191 characters are converted, and longer text shows
    // up as bytes below nbytes.
    while (static_cast<int>(text.chars.size()) < kWideBufferSize - 1) {
        int length = uxs::charLength(s + pos, static_cast<size_t>(nbytes - pos));
        if (length <= 0) break;
        text.chars.push_back(uxs::wideValue(s + pos, length));
        pos += length;
    }
    text.bytes = pos;
    text.chars.push_back(0);
    return text;
}

}  // namespace

// Legacy width of one wide character, with the fixed ranges decided before the converter is asked:
// 31 and 127 give 0, 65 gives 1.
extern "C" int UxsWcWidth(UxsWideChar c) {
    if (c < 32 || c == 127 || (c >= kFeatureFirst && c <= UXS_LEAD_BYTE)) return 0;
    if (c < 127 || isLineChar(c)) return 1;
    return UxsWcLegacyWidth(c);
}

extern "C" int UxsMbsWidthN(const unsigned char *s, int n) {
    int state = 0, count = 0, width = 0;
    for (int i = 0; i < n && s[i] != 0;) {
        if (s[i] == UXS_LEAD_BYTE) {
            int length = uxs::charLength(s + i, static_cast<size_t>(n - i));
            // A lead byte without a full four-byte character ends the measuring, and the width so
            // far is returned.
            if (length != 4) break;
            width += UxsWcWidth(uxs::wideValue(s + i, 4));
            i += 4;
            continue;
        }
        if (UxsEscSequence(s[i], &state, &count) == 0) width += UxsWcWidth(s[i]);
        ++i;
    }
    return width;
}

extern "C" int UxsStringDisplayWidth(const unsigned char *s, int len) {
    if (UxsGetMode() == UXS_MODE_UTFT) return utftWidth(s, len);
    return UxsMbsWidthN(s, len);
}

extern "C" int UxsCharDisplayWidth(uint32_t code_point) {
    UChar32 c = static_cast<UChar32>(code_point);
    int8_t category = u_charType(c);
    // Tested before East Asian Width, which would give some marks a column: U+0301 is a
    // non-spacing mark of ambiguous width and must add 0. U+4E00 passes this test and gets 2 as a
    // wide character.
    if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_CONTROL_CHAR) return 0;
    switch (u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH)) {
        case U_EA_AMBIGUOUS:
            return static_cast<unsigned char>(UxsGetWidthOfAmbiguousEastAsianWidth());
        case U_EA_FULLWIDTH:
        case U_EA_WIDE:
            return 2;
        default:
            return 1;
    }
}

// With n 0 the text is measured up to its closing 0, otherwise up to n characters or the 0,
// whichever comes first. A failed allocation gives 0, the same as empty text.
extern "C" int UxsWcStringDisplayWidth(const UxsWideChar *w, int n) {
    if (w == nullptr || *w == 0) return 0;
    int count = 0;
    while ((n == 0 || count < n) && w[count] != 0) ++count;
    // Four bytes for each character and one more: 3 characters get 13 bytes.
    auto *buffer = static_cast<unsigned char *>(mal_allocater(4L * count + 1, MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
    if (buffer == nullptr) return 0;
    int bytes = 0;
    for (int i = 0; i < count; ++i) bytes += UXSwc2mbs(buffer + bytes, w[i]);
    int width = UxsStringDisplayWidth(buffer, bytes);
    mal_free(buffer);
    return width;
}

extern "C" int UxsWcsScreenPostion(const UxsWideChar *w, int n, int *widths, int flags) {
    int state = 0, count = 0, sum = 0;
    for (int i = 0; i < n; ++i) {
        // The text ended before n characters. With the flag each missing one counts as a column: n
        // 5, ended at i 2 with sum 3, gives 3 + 3 = 6. The remaining entries of widths are left
        // unset.
        if (w[i] == 0) return (flags & UXS_SCREEN_COUNT_MISSING) ? sum + (n - i) : -1;
        // The state is kept across the loop because the one-character call starts with a fresh one
        // and would count the later characters of a sequence.
        int columns = UxsEscSequence(w[i], &state, &count) != 0 ? 0 : UxsWcStringDisplayWidth(w + i, 1);
        if (widths != nullptr) widths[i] = columns;
        sum += columns;
    }
    return sum;
}

// Index of the character that covers column col, counted from 0. With widths 1, 2, 1 and col 2 the
// sum goes 1, 3, so the index is 1 and *width is 3, the found character included. If the text ends
// first, the result is -1 and *width is the whole width.
extern "C" int _UXSwcs_strpos(const UxsWideChar *w, int col, int *width) {
    int state = 0, count = 0, sum = 0;
    for (int i = 0; w[i] != 0; ++i) {
        if (UxsEscSequence(w[i], &state, &count) != 0 || isFeature(w[i])) continue;
        sum += UxsWcStringDisplayWidth(w + i, 1);
        if (sum > col) {
            if (width != nullptr) *width = sum;
            return i;
        }
    }
    if (width != nullptr) *width = sum;
    return -1;
}

extern "C" int UXSwcs_strpos(const UxsWideChar *w, int col) { return _UXSwcs_strpos(w, col, nullptr); }

// Columns taken by the first nchars characters, or -1 when the converted text has fewer.
extern "C" int UXSmbs_scrpos(const unsigned char *s, int nbytes, int nchars) {
    WideText text = wideForm(s, nbytes);
    return UxsWcsScreenPostion(text.chars.data(), nchars, nullptr, 0);
}

extern "C" int UXSmbs_strpos(const unsigned char *s, int nbytes, int col) {
    WideText text = wideForm(s, nbytes);
    int width = 0;
    int index = _UXSwcs_strpos(text.chars.data(), col, &width);
    if (index >= 0) return index;
    if (nbytes == 0 || text.bytes >= nbytes) return -1;
    int characters = static_cast<int>(text.chars.size()) - 1;
    int r = col - width;
    // Bytes that were not converted count as one character and one column each. With nbytes 10, 6
    // bytes converted to 4 characters of width 5, and col 7, r is 2; 4 bytes are left, so the
    // index is 4 + 2 = 6.
    return nbytes - text.bytes > r ? characters + r : -1;
}
