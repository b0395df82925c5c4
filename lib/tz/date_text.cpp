// Dates written and read by letter patterns: DD, MM, YY and YYYY.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "tz/dates.h"

namespace {

// Writes a number's digits at out, never past end.
void putDigits(char *out, const char *end, const char *form, int value) {
    char digits[16];
    int length = std::snprintf(digits, sizeof digits, form, value);
    // Stops at end, so a pattern cut short gets only the leading digits: "D" for day 3 takes the
    // "0" of "03".
    for (int i = 0; i < length && out + i < end; ++i) out[i] = digits[i];
}

// Two digits of text at pos; false when fewer than two characters are left.
bool takeTwo(const char *text, size_t length, size_t &pos, int &value, bool &bad) {
    if (pos > length || length - pos < 2) return false;
    // A non-digit only sets bad; pos still moves on, and str_to_date checks the flag after each
    // field.
    if (text[pos] < '0' || text[pos] > '9' || text[pos + 1] < '0' || text[pos + 1] > '9') bad = true;
    value = (text[pos] - '0') * 10 + (text[pos + 1] - '0');
    pos += 2;
    return true;
}

}  // namespace

extern "C" int format_date(int n, const char *pattern, char *buffer) {
    size_t length = std::strlen(pattern);
    // Blanks stay wherever a field has no valid date: -5 with "DD-MM-YYYY" gives "  -  -    ". The
    // buffer needs room for the pattern and its terminator.
    std::memset(buffer, ' ', length);
    buffer[length] = '\0';
    const char *end = buffer + length;
    int year = 0, month = 0, day = 0;
    bool valid = num_to_date(n, &year, &month, &day) == 0;
    for (size_t i = 0; i < length;) {
        char c = pattern[i];
        char *out = buffer + i;
        if (c == 'D' || c == 'M') {
            if (valid) putDigits(out, end, "%02d", c == 'D' ? day : month);
            // A field letter takes two places whatever the second one holds; stepping past length
            // just ends the loop.
            i += 2;
        } else if (c == 'Y' && i + 2 < length && pattern[i + 2] == 'Y') {
            if (valid) putDigits(out, end, "%04d", year);
            i += 4;
        } else if (c == 'Y') {
            if (valid) putDigits(out, end, "%02d", year % 100);
            i += 2;
        } else {
            *out = c;
            ++i;
        }
    }
    return static_cast<int>(length);
}

extern "C" int str_to_date(const char *text, const char *pattern) {
    if (text == nullptr || *text == '\0' || std::strcmp(text, "0") == 0) return 0;
    size_t length = std::strlen(text);
    int year = 1900, month = 1, day = 1;
    struct tm *today = nullptr;
    // Fetches today's date only if a field is missing from the text, and then once.
    auto now = [&today]() {
        if (today == nullptr) today = al_getdate();
        return today;
    };
    size_t pos = 0;
    bool bad = false;
    for (size_t i = 0; pattern[i] != '\0';) {
        char c = pattern[i];
        // Separators in the pattern consume no text, so "030204" matches "DD-MM-YY" while
        // "03-02-04" ends in -1.
        if (c != 'D' && c != 'M' && c != 'Y') {
            ++i;
            continue;
        }
        int value = 0;
        bool present = takeTwo(text, length, pos, value, bad);
        if (c == 'D') {
            day = present ? value : now()->tm_mday;
        } else if (c == 'M') {
            month = present ? value : now()->tm_mon;  // al_getdate counts months from 1
        } else {
            // Skips half of a YYYY here; the common step below skips the rest.
            if (pattern[i + 1] != '\0' && pattern[i + 2] == 'Y' && pattern[i + 3] == 'Y') i += 2;
            if (!present) {
                // The text's length decides the year form, not the pattern: "030204" gives 1904,
                // while "03022004" reads 20 and then 04 for 2004.
                year = now()->tm_year + 1900;
            } else if (length == 6) {
                year = 1900 + value;
            } else {
                int low = 0;
                if (!takeTwo(text, length, pos, low, bad)) bad = true;
                year = value * 100 + low;
            }
        }
        // A lone last letter advances by one, so that i lands on the terminator and not beyond it.
        i += pattern[i + 1] == '\0' ? 1 : 2;
        if (bad) return -1;
    }
    return date_to_num(year, month, day);
}
