// The runtime and database-client services the engine calls. Error texts, the temporary
// directory, dates, portable doubles, comparison, case and conversions forward to the
// runtime; the data-language count and the client's resource record keep their defaults
// until the statement layer reads them from the database client.
#include "sql/Common/SQLRuntimeServices.h"

#include <cstring>

#include "al_1/data_langs.h"
#include "al_1/float_forms.h"
#include "al_1/kfx_error_texts.h"
#include "al_1/qve_roots.h"
#include "mb/uxs_compare.h"
#include "tz/dates.h"

namespace SQLRuntime {

namespace {
int dataLanguageCount = 0;  // 0: the installation's
}  // namespace

const char *ErrorText(int number) { return kfxerrorstr(number); }

std::string TempDirectory() {
    const char *directory = get_qve_tmp();
    return directory ? directory : "";
}

int DataLanguageCount() {
    if (dataLanguageCount > 0) return dataLanguageCount;
    const int installed = get_no_data_langs();
    return installed > 0 ? installed : 1;
}
void SetDataLanguageCount(int count) { dataLanguageCount = count; }
const char *DataLanguageCode(int index) { return get_data_lang(index); }

// A UXS character takes at most four bytes until the locale says otherwise.
namespace {
int maxBytesPerCharacter = 4;
}
int MaxBytesPerCharacter() { return maxBytesPerCharacter; }
void SetMaxBytesPerCharacter(int count) { maxBytesPerCharacter = count > 0 ? count : 1; }

int CompareWithPadding(const unsigned char *a, const unsigned char *b, unsigned lengthA, unsigned lengthB) {
    return UxsStringNNCmpWithPadding(a, b, static_cast<int>(lengthA), static_cast<int>(lengthB));
}

bool EqualWithPadding(const unsigned char *a, const unsigned char *b, unsigned lengthA, unsigned lengthB) {
    return UxsStringNNEqualWithPadding(a, b, lengthA, lengthB) != 0;
}

uint64_t SortPrefix(const unsigned char *text, unsigned length) {
    return UxsPaddedSortPrefix(text, static_cast<int>(length));
}

int ConvertNativeToUxs(const unsigned char *input, unsigned char *output, UxsConversionSettings *settings) {
    return UxsConvertNativeToUxs(input, output, settings);
}

int ConvertUtf16BytesToUxs(const unsigned char *input, unsigned char *output, UxsConversionSettings *settings) {
    return UxsConvertUtf16BytesToUxs(input, output, settings);
}

int ConvertCase(unsigned char *text, unsigned length, bool upper) {
    return UxsStringConvertCase(text, static_cast<int>(length), upper ? 1 : 0);
}

void DoubleIn(double value, unsigned char *out) { double_in(value, out); }

double DoubleOut(const unsigned char *in) { return double_out(in); }

int DayNumberToDate(int dayNumber, int *year, int *month, int *day) { return num_to_date(dayNumber, year, month, day); }

int UnpackUtc(int64_t seconds, int *year, int *month, int *day, int *hour, int *minute, int *second) {
    return al_unpack_utc(static_cast<time_t>(seconds), year, month, day, hour, minute, second);
}

ClientResourceValues &ClientResources() {
    static ClientResourceValues values;
    return values;
}

}  // namespace SQLRuntime
