// Week numbers: ISO 8601 weeks by default, with a settable weekday numbering and first day.
#include <cstdio>

#include "tz/dates.h"

namespace {

// Computes week numbers from day numbers and back, resting on the day of the year on which week 1
// ends. Calculations run in ISO weekdays; the two settings below translate weekdays at the edges
// and shift the week number when weeks begin on another day than Monday. Both settings are shared
// by the whole process, so a change affects later conversions in both directions.
int gWeekdayOffset = 6;   // 6: 1 Sunday, 2 Monday, ..., 7 Saturday; 0: ISO numbering
int gFirstDayOfWeek = 1;  // ISO weekday on which a week begins

int mod7(int value) { return ((value % 7) + 7) % 7; }

// ISO weekday (1 Monday .. 7 Sunday) of a valid day number.
int isoWeekday(int dayNumber) { return mod7(dayNumber - 1) + 1; }

int toOwnNumbering(int iso) { return mod7(iso - gWeekdayOffset - 1) + 1; }
int fromOwnNumbering(int own) { return mod7(own + gWeekdayOffset - 1) + 1; }

}  // namespace

extern "C" int last_day_of_first_week(int year) {
    if (year < 1) return -1;
    // The ISO weekday of 1 January is r + 1. Up to Thursday its week is week 1; later it still
    // belongs to the old year. In 2024 (Monday, r = 0) the result is 7, in 2021 (Friday, r = 4) it
    // is 10.
    int r = mod7(days_in_year(year - 1));  // day number of 1 January minus 1
    return r <= 3 ? 7 - r : 14 - r;
}

extern "C" int last_week_of_year(int year) {
    int b = (leap_year(year) ? 366 : 365) - last_day_of_first_week(year);
    // Four or more days left after the full weeks make one more week of this year: for 2020, 366 -
    // 5 = 361 is 51 weeks and 4 days, so 53.
    return b % 7 <= 3 ? b / 7 + 1 : b / 7 + 2;
}

extern "C" void set_first_day_of_week(int day) {
    gWeekdayOffset = day;
    // The week begins on the day numbered 1, the one after ISO day `day`; 7 wraps to Monday.
    gFirstDayOfWeek = day + 1 == 8 ? 1 : day + 1;
}

extern "C" int num_to_week(int n, char *buffer, int *weekday, int *day_of_year, int *week, int *week_year) {
    int year = 0;
    if (num_to_date(n, &year, nullptr, nullptr) != 0) return -1;
    int d = n - days_in_year(year - 1);
    int last = last_day_of_first_week(year);
    // The 13 makes day `last` a Sunday in week 1 and keeps the sum positive, as d is at least 1
    // and last at most 10.
    int iso = mod7(d - last + 13) + 1;
    int w = (d - last + 13) / 7;
    if (gFirstDayOfWeek != 1 && iso >= gFirstDayOfWeek) ++w;
    // Without week_year the raw number stays, so 1 January 2021 gives week 0; with it, the result
    // is week 53 of 2020.
    if (week_year != nullptr) {
        int wy = year;
        if (w >= 53 && (w > 53 || isoWeekday(days_in_year(year)) < 4)) {
            w = 1;
            wy = year + 1;
        } else if (w <= 0) {
            w = last_week_of_year(year - 1);
            wy = year - 1;
        }
        *week_year = wy;
    }
    if (buffer != nullptr) std::sprintf(buffer, "%02d01%02d", last, year % 100);
    if (weekday != nullptr) *weekday = toOwnNumbering(iso);
    if (day_of_year != nullptr) *day_of_year = d;
    if (week != nullptr) *week = w;
    return 0;
}

extern "C" int week_to_num(int week, int year, int weekday) {
    if (week < 1 || year < 1 || weekday < 1 || weekday > 7) return -1;
    int iso = fromOwnNumbering(weekday);
    if (gFirstDayOfWeek != 1 && iso >= gFirstDayOfWeek) --week;
    // Monday of week 1 in 2021 is day 10 - 7 + 1 = 4. A week past the year's end runs on into the
    // next year.
    int dayOfYear = last_day_of_first_week(year) - 7 + iso + 7 * (week - 1);
    long n = static_cast<long>(dayOfYear) + days_in_year(year - 1);
    return n < 1 || n > kLastDayNumber ? -1 : static_cast<int>(n);
}

extern "C" void gregdate(const char *text, char *buffer, int *weekday, int *day_of_year, int *week) {
    int day = 0, month = 0, year = 0;
    int n = -1;
    // Years 00 to 79 mean 2000 to 2079, and 80 to 99 mean 1980 to 1999. On failure the numbers
    // become 0 but the buffer is not written.
    if (text != nullptr && std::sscanf(text, "%2d%2d%2d", &day, &month, &year) == 3 && year >= 0 && year <= 99)
        n = date_to_num(year < 80 ? 2000 + year : 1900 + year, month, day);
    if (n < 1 || num_to_week(n, buffer, weekday, day_of_year, week, nullptr) != 0) {
        if (weekday != nullptr) *weekday = 0;
        if (day_of_year != nullptr) *day_of_year = 0;
        if (week != nullptr) *week = 0;
    }
}

extern "C" int w_to_dat(int week, int year, int weekday, char *buffer) {
    return format_date(week_to_num(week, year, weekday), "DDMMYY", buffer);
}
