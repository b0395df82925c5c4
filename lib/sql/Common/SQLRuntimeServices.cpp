// The runtime and database-client services the engine calls. Error texts, the temporary
// directory, dates and portable doubles forward to the runtime; the rest are interim
// providers with the minimal behaviour of their final service until it is linked in:
// the data-language count, byte-wise blank-padded comparison, ASCII-only conversions and
// case mapping, and a resource record with the client's defaults.
#include "sql/Common/SQLRuntimeServices.h"

#include <cstring>

#include "al_1/float_forms.h"
#include "al_1/kfx_error_texts.h"
#include "al_1/qve_roots.h"
#include "tz/dates.h"

namespace SQLRuntime {

namespace {
int dataLanguageCount = 1;

constexpr unsigned char kBlank = ' ';

// Writes one ASCII unit; anything else becomes '?' and marks the result as replaced.
int convertUnits(unsigned units, auto unitAt, unsigned char *output, UxsConversionSettings *settings,
                 bool nulEnds) {
    const unsigned capacity = settings->outputCapacity < 0 ? 0u : static_cast<unsigned>(settings->outputCapacity);
    unsigned written = 0;
    unsigned used = 0;
    bool replaced = false;
    for (; used < units; ++used) {
        unsigned unit = unitAt(used);
        if (unit == 0 && nulEnds) break;
        if (unit >= 0x80) {
            unit = '?';
            replaced = true;
        }
        if (written < capacity) output[written] = static_cast<unsigned char>(unit);
        ++written;
    }
    settings->inputUsed = static_cast<int32_t>(used);
    settings->charactersConverted = static_cast<int32_t>(written);
    settings->outputUsed = static_cast<int32_t>(written);
    if (written > capacity) return UXS_OUTPUT_TOO_SMALL;
    if (replaced) return UXS_CHARACTERS_REPLACED;
    return static_cast<int>(written);
}
}  // namespace

const char *ErrorText(int number) { return kfxerrorstr(number); }

std::string TempDirectory() {
    const char *directory = get_qve_tmp();
    return directory ? directory : "";
}

int DataLanguageCount() { return dataLanguageCount; }
void SetDataLanguageCount(int count) { dataLanguageCount = count; }

int CompareWithPadding(const unsigned char *a, const unsigned char *b, unsigned lengthA, unsigned lengthB) {
    const unsigned common = lengthA < lengthB ? lengthA : lengthB;
    if (common > 0) {
        const int order = std::memcmp(a, b, common);
        if (order != 0) return order < 0 ? -1 : 1;
    }
    // The rest of the longer text is compared with blanks.
    const unsigned char *rest = lengthA > lengthB ? a : b;
    const unsigned longest = lengthA > lengthB ? lengthA : lengthB;
    for (unsigned i = common; i < longest; ++i) {
        if (rest[i] != kBlank) return (rest[i] < kBlank) == (rest == a) ? -1 : 1;
    }
    return 0;
}

bool EqualWithPadding(const unsigned char *a, const unsigned char *b, unsigned lengthA, unsigned lengthB) {
    return CompareWithPadding(a, b, lengthA, lengthB) == 0;
}

int ConvertNativeToUxs(const unsigned char *input, unsigned char *output, UxsConversionSettings *settings) {
    const unsigned units = static_cast<unsigned>(settings->inputLength);
    return convertUnits(units, [input](unsigned i) { return static_cast<unsigned>(input[i]); }, output, settings,
                        (settings->flags & UXS_CONVERT_NUL_ENDS_INPUT) != 0);
}

int ConvertUtf16BytesToUxs(const unsigned char *input, unsigned char *output, UxsConversionSettings *settings) {
    const unsigned units = static_cast<unsigned>(settings->inputLength) / 2;
    const bool little = (settings->flags & UXS_CONVERT_BYTE_ORDER_MASK) == UXS_CONVERT_LITTLE_ENDIAN;
    auto unitAt = [input, little](unsigned i) {
        const unsigned hi = input[2 * i], lo = input[2 * i + 1];
        return little ? (lo << 8 | hi) : (hi << 8 | lo);
    };
    return convertUnits(units, unitAt, output, settings, (settings->flags & UXS_CONVERT_NUL_ENDS_INPUT) != 0);
}

int ConvertCase(unsigned char *text, unsigned length, bool upper) {
    for (unsigned i = 0; i < length; ++i) {
        if (upper && text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<unsigned char>(text[i] - 'a' + 'A');
        if (!upper && text[i] >= 'A' && text[i] <= 'Z') text[i] = static_cast<unsigned char>(text[i] - 'A' + 'a');
    }
    return 0;
}

void DoubleIn(double value, unsigned char *out) { double_in(value, out); }

double DoubleOut(const unsigned char *in) { return double_out(in); }

int DayNumberToDate(int dayNumber, int *year, int *month, int *day) {
    return num_to_date(dayNumber, year, month, day);
}

int UnpackUtc(int64_t seconds, int *year, int *month, int *day, int *hour, int *minute, int *second) {
    return al_unpack_utc(static_cast<time_t>(seconds), year, month, day, hour, minute, second);
}

ClientResourceValues &ClientResources() {
    static ClientResourceValues values;
    return values;
}

}  // namespace SQLRuntime
