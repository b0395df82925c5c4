// Interim providers of the runtime and database-client services the engine calls,
// each with the minimal behaviour of its final service until that service is linked in:
// error texts of the numbers the engine raises, QVE_TMP, byte-wise blank-padded
// comparison, ASCII-only conversions and case mapping, and a resource record with defaults.
#include "sql/Common/SQLRuntimeServices.h"

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace SQLRuntime {

namespace {
struct ErrorTextEntry {
    int number;
    const char *text;
};
constexpr ErrorTextEntry kErrorTexts[] = {
    {205, "Out of range"},
    {215, "Illegal state"},
    {217, "Role file corrupt"},
    {301, "Query not correct"},
    {302, "SQL syntax not correct"},
    {304, "General SQL error"},
    {306, "SQL: Division by zero"},
    {307, "SQL: String truncation"},
    {308, "SQL: Index outside dimensions of array"},
    {309, "SQL: Substring error"},
    {310, "SQL: Cardinality violation"},
    {311, "SQL: File IO error"},
    {312, "SQL: Invalid parameter type"},
    {313, "Query time out error"},
    {315, "String data, length mismatch"},
    {316, "Bound RAW value of zero length"},
    {317, "SQL: Trim error"},
    {319, "SQL: Invalid escape character"},
    {325, "SQL: Invalid escape sequence"},
    {501, "Memory error"},
    {505, "No server specified in tabledef or server cannot be started"},
    {511, "Version of client versus server not correct"},
    {513, "Data dictionary not found"},
};

int dataLanguageCount = 1;

constexpr unsigned char kBlank = ' ';

bool usableDirectory(const char *path) {
    struct stat info;
    return path != nullptr && *path != '\0' && stat(path, &info) == 0 && S_ISDIR(info.st_mode) &&
           access(path, W_OK | X_OK) == 0;
}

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

const char *ErrorText(int number) {
    if (number == 0) return "";
    for (const auto &entry : kErrorTexts)
        if (entry.number == number) return entry.text;
    return "Unknown error";
}

std::string TempDirectory() {
    const char *qveTmp = std::getenv("QVE_TMP");
    if (usableDirectory(qveTmp)) return qveTmp;
    return "/tmp";
}

int DataLanguageCount() { return dataLanguageCount; }
void SetDataLanguageCount(int count) { dataLanguageCount = count; }

int CompareWithPadding(const unsigned char *a, const unsigned char *b, unsigned lengthA, unsigned lengthB) {
    const unsigned longest = lengthA > lengthB ? lengthA : lengthB;
    for (unsigned i = 0; i < longest; ++i) {
        const unsigned char ca = i < lengthA ? a[i] : kBlank;
        const unsigned char cb = i < lengthB ? b[i] : kBlank;
        if (ca != cb) return ca < cb ? -1 : 1;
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

void DoubleIn(double value, unsigned char *out) {
    const auto bits = std::bit_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
}

double DoubleOut(const unsigned char *in) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | in[i];
    return std::bit_cast<double>(bits);
}

int DayNumberToDate(int dayNumber, int *year, int *month, int *day) {
    if (dayNumber < 1) return -1;
    // Day 1 is 0001-01-01; 719163 is the day number of 1970-01-01.
    const std::chrono::sys_days date{std::chrono::days{static_cast<int64_t>(dayNumber) - 719163}};
    const std::chrono::year_month_day ymd{date};
    *year = static_cast<int>(ymd.year());
    *month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    *day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    return 0;
}

void UnpackUtc(int64_t seconds, int *year, int *month, int *day, int *hour, int *minute, int *second) {
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{days}}};
    *year = static_cast<int>(ymd.year());
    *month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    *day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    *hour = static_cast<int>(rest / 3600);
    *minute = static_cast<int>(rest / 60 % 60);
    *second = static_cast<int>(rest % 60);
}

ClientResourceValues &ClientResources() {
    static ClientResourceValues values;
    return values;
}

}  // namespace SQLRuntime
