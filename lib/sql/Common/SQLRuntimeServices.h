// The services of the runtime and the database client that the SQL engine calls.
// Every call goes through here so that each can be switched to its final provider in one place.
#pragma once

#include <cstdint>
#include <string>

#include "mb/utft/UxsConvert.h"

namespace SQLRuntime {

// kfxerrorstr: the database layer's text of an error number ("" for 0).
const char *ErrorText(int number);

// get_qve_tmp: the directory for temporary files.
std::string TempDirectory();

// get_no_data_langs: the number of data languages of the installation (at least 1), unless
// a count was set.
int DataLanguageCount();
void SetDataLanguageCount(int count);
// The locale's largest number of bytes per character (at least 1).
int MaxBytesPerCharacter();
void SetMaxBytesPerCharacter(int count);
// get_data_lang: the 5-character code of the data language with that index.
const char *DataLanguageCode(int index);

// UxsStringNNCmpWithPadding / UxsStringNNEqualWithPadding: the shorter text counts as blank padded.
int CompareWithPadding(const unsigned char *a, const unsigned char *b, unsigned lengthA, unsigned lengthB);
bool EqualWithPadding(const unsigned char *a, const unsigned char *b, unsigned lengthA, unsigned lengthB);
// UxsPaddedSortPrefix: unequal prefixes order two texts as CompareWithPadding does.
uint64_t SortPrefix(const unsigned char *text, unsigned length);

// UxsConvertNativeToUxs / UxsConvertUtf16BytesToUxs: bytes written, or a negative UXS_* result.
int ConvertNativeToUxs(const unsigned char *input, unsigned char *output, UxsConversionSettings *settings);
int ConvertUtf16BytesToUxs(const unsigned char *input, unsigned char *output, UxsConversionSettings *settings);

// UxsStringConvertCase: converts in place (upper when upper is true); 0 on success.
int ConvertCase(unsigned char *text, unsigned length, bool upper);

// double_in / double_out: 8-byte IEEE doubles, most significant byte first.
void DoubleIn(double value, unsigned char *out);
double DoubleOut(const unsigned char *in);

// num_to_date: day 1 is 1 January of year 1 (proleptic Gregorian); non-zero when it does not convert.
int DayNumberToDate(int dayNumber, int *year, int *month, int *day);
// al_unpack_utc: splits UTC seconds since 1970; non-zero when they do not convert (before 1970).
int UnpackUtc(int64_t seconds, int *year, int *month, int *day, int *hour, int *minute, int *second);

// The database client's resource values that the engine reads (kfx_info), with their defaults.
struct ClientResourceValues {
    int kelo_sql_trace = 0;
    int kelo_sql_stmt_cache_size = -1;
    int kelo_sql_cacherows = -1;
    int kelo_sql_soft_close_delay = -1;
    int rds_full = 5;
    int kq_sql_trace = 0;
};
ClientResourceValues &ClientResources();

}  // namespace SQLRuntime
