// Converting a log text from UXS for output without ever starting a library load.
#include "al_1/log_output_text.h"

#include <cstdio>
#include <vector>

#include "mb/uxs.h"
#include "mb/uxs_convert_binding.h"

namespace logw {
namespace {

// Converts a whole text at once and falls back to single characters when that does not work out.
// outputText returns the text unchanged until the converter is bound, then calls convert, which
// picks the target by mode and retries once with a larger buffer if the first was too small. When
// characters had to be replaced, convertEach repeats the work piece by piece, so that only the
// unmappable ones appear as bytes. Any other negative result yields an error message in place of
// the text.
int convert(const unsigned char *input, int inputLength, std::vector<unsigned char> &out) {
    UxsConversionSettings settings{inputLength, -1, static_cast<int32_t>(out.size()), UXS_CONVERT_NUL_ENDS_INPUT, 0,
                                   0,           0};
    int result = UxsModeIfKnown() == UXS_MODE_UTFT ? UxsConvertUxsToUtf8(input, out.data(), &settings)
                                                   : UxsConvertUxsToNative(input, out.data(), &settings);
    if (result == UXS_OUTPUT_TOO_SMALL) {
        out.resize(static_cast<size_t>(settings.outputUsed) + 1);
        settings = {inputLength, -1, static_cast<int32_t>(out.size()), UXS_CONVERT_NUL_ENDS_INPUT, 0, 0, 0};
        result = UxsModeIfKnown() == UXS_MODE_UTFT ? UxsConvertUxsToUtf8(input, out.data(), &settings)
                                                   : UxsConvertUxsToNative(input, out.data(), &settings);
    }
    return result;
}

// Character by character: what cannot be mapped is shown by its bytes.
std::string convertEach(const std::string &uxs) {
    std::string text;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(uxs.c_str());
    std::vector<unsigned char> out(64);
    while (*p != 0) {
        int length = *p == UXS_LEAD_BYTE ? 4 : 1;
        // Shortens a character cut off by the end of the text, so p never steps past the
        // terminator: a lead byte with two more bytes gives length 3.
        for (int i = 1; i < length; ++i)
            if (p[i] == 0) length = i;
        int result = convert(p, length, out);
        if (result >= 0) {
            text.append(reinterpret_cast<const char *>(out.data()), static_cast<size_t>(result));
        } else if (*p == UXS_LEAD_BYTE) {
            char shown[8];
            text += "[0x";
            for (int i = 0; i < 4; ++i) {
                // Bytes missing from a cut-off character are shown as 00, so four bytes always
                // appear.
                std::snprintf(shown, sizeof shown, "%02x", i < length ? p[i] : 0);
                text += shown;
            }
            text += "]";
        } else {
            char shown[8];
            std::snprintf(shown, sizeof shown, "[%02x]", *p);
            text += shown;
        }
        p += length;
    }
    return text;
}

}  // namespace

std::string outputText(const std::string &uxs) {
    if (UxsConvertGetStatus() != UXS_CONVERT_BOUND) return uxs;
    std::vector<unsigned char> out(uxs.size() * 4 + 16);
    const unsigned char *input = reinterpret_cast<const unsigned char *>(uxs.c_str());
    int result = convert(input, -1, out);
    if (result >= 0) return std::string(reinterpret_cast<const char *>(out.data()), static_cast<size_t>(result));
    if (result == UXS_CHARACTERS_REPLACED) return convertEach(uxs);
    char message[1024];
    int n = std::snprintf(message, sizeof message, "Error in ConvertUxsLogString; return value was %d", result);
    // The 20 covers the 19 characters of "; input string was " and the terminator. An input that
    // would not fit whole is left out rather than cut.
    if (n >= 0 && static_cast<size_t>(n) + uxs.size() + 20 < sizeof message)
        std::snprintf(message + n, sizeof message - n, "; input string was %s", uxs.c_str());
    return std::string(message) + "\n";
}

}  // namespace logw
