// Day numbers and calendar dates in the proleptic Gregorian calendar.
#include "tz/dates.h"

namespace {

constexpr int kMonthLengths[2][13] = {{0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                      {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
// Entry m counts the days through the end of month m, so entry month - 1 gives the days before
// that month.
constexpr int kDaysBefore[2][13] = {{0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
                                    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365}};

// Index of the tables: 0 leap year, 1 common year.
int kind(int year) { return leap_year(year) ? 0 : 1; }

}  // namespace

extern "C" int leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 1 : 0; }

extern "C" int days_in_year(int year) { return year * 365 + year / 4 - year / 100 + year / 400; }

extern "C" int date_to_num(int year, int month, int day) {
    if (month < 1 || month > 12 || year < 1 || year > 9999) return -1;
    if (day < 1 || day > kMonthLengths[kind(year)][month]) return -1;
    // For 3 February 2004: 3 + 31 + 731580 = 731614.
    return day + kDaysBefore[kind(year)][month - 1] + days_in_year(year - 1);
}

extern "C" int num_to_date(int n, int *year, int *month, int *day) {
    if (n < 1 || n > kLastDayNumber) return -1;
    // Counting 365 days to a year never guesses too low, so the loop only steps back. For 730485
    // the guess is 2002 and the loop ends at 2000, day 366.
    int y = (n - 1) / 365 + 1;
    while (days_in_year(y - 1) >= n) --y;
    int dayOfYear = n - days_in_year(y - 1);
    const int *before = kDaysBefore[kind(y)];
    // No month exceeds 31 days, so this start is never past the right month: 366 / 31 = 11, then
    // one step to December.
    int m = dayOfYear / 31;
    while (before[m] < dayOfYear) ++m;
    if (year != nullptr) *year = y;
    if (month != nullptr) *month = m;
    if (day != nullptr) *day = dayOfYear - before[m - 1];
    return 0;
}
