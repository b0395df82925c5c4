// Day numbers, weeks, date patterns and UTC stamps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tz/dates.h"

namespace {

struct DateCase {
    int year, month, day, number;
};

TEST(DayNumbers, ConvertBothWays) {
    // The numbers can be checked by hand: 29 February of year 4 is 3 * 365 + 31 + 29 = 1155.
    const DateCase cases[] = {
        {1, 1, 1, 1},
        {1, 12, 31, 365},
        {4, 2, 29, 1155},
        {1970, 1, 1, 719163},
        {2000, 2, 29, 730179},
        {2000, 12, 31, 730485},
        {9999, 12, 31, kLastDayNumber},
    };
    for (const DateCase &c : cases) {
        SCOPED_TRACE(c.year * 10000 + c.month * 100 + c.day);
        EXPECT_EQ(date_to_num(c.year, c.month, c.day), c.number);
        int y = 0, m = 0, d = 0;
        ASSERT_EQ(num_to_date(c.number, &y, &m, &d), 0);
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
    }
}

TEST(DayNumbers, EveryDayRoundTripsAcrossCenturyRules) {
    // 1899..2101 crosses a common century year and a leap century year.
    int previous = date_to_num(1899, 1, 1) - 1;
    // Starts at 1 January 1899 and covers some 74,000 days; the ASSERT forms stop at the first
    // mismatch instead of reporting every later day too.
    for (int n = previous + 1; n < date_to_num(2101, 12, 31); ++n) {
        int y = 0, m = 0, d = 0;
        ASSERT_EQ(num_to_date(n, &y, &m, &d), 0);
        ASSERT_EQ(date_to_num(y, m, d), n);
    }
}

TEST(DayNumbers, RejectsInvalidDates) {
    // 1900 is divisible by 100 but not by 400, so its February has 28 days.
    EXPECT_EQ(date_to_num(1900, 2, 29), -1);
    EXPECT_EQ(date_to_num(2001, 13, 1), -1);
    EXPECT_EQ(date_to_num(2001, 0, 1), -1);
    EXPECT_EQ(date_to_num(2001, 4, 31), -1);
    EXPECT_EQ(date_to_num(2001, 4, 0), -1);
    int y, m, d;
    EXPECT_EQ(num_to_date(0, &y, &m, &d), -1);
    EXPECT_EQ(num_to_date(kLastDayNumber + 1, &y, &m, &d), -1);
    EXPECT_EQ(leap_year(1900), 0);
    EXPECT_EQ(leap_year(2000), 1);
    EXPECT_EQ(days_in_year(0) + 1, 1);
    // The days through the end of one year, plus one, must be the number of the next 1 January.
    EXPECT_EQ(days_in_year(1999) + 1, date_to_num(2000, 1, 1));
}

struct WeekCase {
    int year, month, day;
    int weekday;  // default numbering: 1 Sunday .. 7 Saturday
    // The year the week belongs to, which can differ from the calendar year around 1 January.
    int week, weekYear;
};

TEST(Weeks, IsoWeeksWithDefaultNumbering) {
    const WeekCase cases[] = {
        {1, 1, 1, 2, 1, 1},           // day 1 is a Monday
        {2021, 1, 1, 6, 53, 2020},    // Friday in the last week of 2020
        {2018, 12, 31, 2, 1, 2019},   // Monday in the first week of 2019
        {2020, 12, 31, 5, 53, 2020},  // Thursday: 2020 has 53 weeks
        {2024, 6, 16, 1, 24, 2024},   // Sunday ends ISO week 24
        {2027, 1, 3, 1, 53, 2026},
    };
    for (const WeekCase &c : cases) {
        SCOPED_TRACE(c.year * 10000 + c.month * 100 + c.day);
        int weekday = 0, dayOfYear = 0, week = 0, weekYear = 0;
        char buffer[16];
        ASSERT_EQ(num_to_week(date_to_num(c.year, c.month, c.day), buffer, &weekday, &dayOfYear, &week, &weekYear), 0);
        EXPECT_EQ(weekday, c.weekday);
        EXPECT_EQ(week, c.week);
        EXPECT_EQ(weekYear, c.weekYear);
        // The inverse must lead back to the same day: week 1 of 2019 with weekday 2 is 31 December
        // 2018.
        EXPECT_EQ(week_to_num(c.week, c.weekYear, c.weekday), date_to_num(c.year, c.month, c.day));
    }
}

TEST(Weeks, RawWeekWithoutWeekYearAndFirstWeekText) {
    // Starts at -1 so that the expected 0 can only come from the call.
    int weekday = 0, dayOfYear = 0, week = -1;
    char buffer[16];
    // With a null week_year the week is counted within the calendar year, so 1 January 2021 is in
    // week 0 rather than in week 53 of 2020.
    ASSERT_EQ(num_to_week(date_to_num(2021, 1, 1), buffer, &weekday, &dayOfYear, &week, nullptr), 0);
    EXPECT_EQ(week, 0);
    EXPECT_EQ(dayOfYear, 1);
    EXPECT_STREQ(buffer, "100121");  // the first week of 2021 ends on 10 January
    EXPECT_EQ(num_to_week(0, buffer, &weekday, &dayOfYear, &week, nullptr), -1);
}

TEST(Weeks, YearLengthsAndBounds) {
    // An ISO year has 53 weeks when 1 January is a Thursday, as in 2015, or a Wednesday in a leap
    // year, as in 2020.
    EXPECT_EQ(last_week_of_year(2020), 53);
    EXPECT_EQ(last_week_of_year(2021), 52);
    EXPECT_EQ(last_week_of_year(2015), 53);
    // 1 January 2021 is a Friday, so week 1 runs from Monday 4 to Sunday 10 January. 2018 begins
    // on a Monday, so its first week ends on the 7th.
    EXPECT_EQ(last_day_of_first_week(2021), 10);
    EXPECT_EQ(last_day_of_first_week(2018), 7);
    EXPECT_EQ(last_day_of_first_week(0), -1);
    EXPECT_EQ(week_to_num(0, 2020, 1), -1);
    EXPECT_EQ(week_to_num(1, 0, 1), -1);
    EXPECT_EQ(week_to_num(1, 2020, 8), -1);
    // Week 60 counted from the start of 9999 falls after kLastDayNumber.
    EXPECT_EQ(week_to_num(60, 9999, 1), -1);
}

// The week settings are process-wide and the defaults cannot be set again, so each
// setting is checked in a child process.
int weekOf(int year, int month, int day, int *weekday) {
    int week = 0, weekYear = 0;
    // Relies on num_to_week accepting null for the text buffer and the day of the year.
    num_to_week(date_to_num(year, month, day), nullptr, weekday, nullptr, &week, &weekYear);
    return week;
}

bool isoNumberingHolds() {
    // With offset 0 the numbering runs from 1 Monday to 7 Sunday, so Sunday 16 June 2024 is day 7
    // and still in week 24.
    set_first_day_of_week(0);
    int weekday = 0;
    return weekOf(2024, 6, 16, &weekday) == 24 && weekday == 7 && week_to_num(24, 2024, 7) == date_to_num(2024, 6, 16);
}

bool sundayFirstWeeksHold() {
    // Weekdays are numbered as by default, but the week now turns on Sunday: Saturday 15 June 2024
    // is in week 24 and the next day in week 25.
    set_first_day_of_week(6);  // a Sunday belongs to the following ISO week
    int sunday = 0;
    int saturday = 0;
    return weekOf(2024, 6, 16, &sunday) == 25 && sunday == 1 && weekOf(2024, 6, 15, &saturday) == 24 && saturday == 7 &&
           week_to_num(25, 2024, 1) == date_to_num(2024, 6, 16);
}

TEST(Weeks, IsoWeekdayNumbering) {
    // The check runs in the child, whose exit code carries the result back: 0 when the numbering
    // holds. The parent's week settings stay as they were.
    EXPECT_EXIT(std::exit(isoNumberingHolds() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(Weeks, SundayFirstWeeks) {
    EXPECT_EXIT(std::exit(sundayFirstWeeksHold() ? 0 : 1), testing::ExitedWithCode(0), "");
}

TEST(Weeks, GregdateAndWeekToDate) {
    int weekday = -1, dayOfYear = -1, week = -1;
    char buffer[16] = "";
    gregdate("010121", buffer, &weekday, &dayOfYear, &week);
    EXPECT_STREQ(buffer, "100121");
    EXPECT_EQ(dayOfYear, 1);
    // 31 February does not exist: the weekday, day of year and week must all come back as 0,
    // replacing the values of the call before.
    gregdate("310299", buffer, &weekday, &dayOfYear, &week);
    EXPECT_EQ(weekday, 0);
    EXPECT_EQ(dayOfYear, 0);
    EXPECT_EQ(week, 0);
    char date[16];
    // Monday of week 1 of 2019 still lies in December 2018.
    EXPECT_EQ(w_to_dat(1, 2019, 2, date), 6);
    EXPECT_STREQ(date, "311218");
}

struct FormatCase {
    int number;
    const char *pattern;
    const char *expected;
};

TEST(DatePatterns, Format) {
    // Day and month are different single digits, so a swapped field or a lost leading zero shows
    // up.
    int n = date_to_num(2004, 2, 3);
    const FormatCase cases[] = {
        {n, "DD-MM-YYYY", "03-02-2004"}, {n, "DDMMYY", "030204"},          {n, "YYYY/MM/DD", "2004/02/03"},
        {n, "MM.DD.YY", "02.03.04"},     {-5, "DD-MM-YYYY", "  -  -    "}, {n, "D", "0"},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.pattern);
        char buffer[32];
        // The result is the pattern's length even for the invalid day number -5.
        EXPECT_EQ(format_date(c.number, c.pattern, buffer), static_cast<int>(std::strlen(c.pattern)));
        EXPECT_STREQ(buffer, c.expected);
    }
}

struct ParseCase {
    const char *text;
    const char *pattern;
    int expected;
};

TEST(DatePatterns, Parse) {
    // Six-digit texts mean 19xx here, whatever separators the pattern has, unlike gregdate, which
    // puts years below 80 in 20xx.
    const ParseCase cases[] = {
        {"030204", "DDMMYY", date_to_num(1904, 2, 3)},
        {"03022004", "DDMMYYYY", date_to_num(2004, 2, 3)},
        {"20040203", "YYYYMMDD", date_to_num(2004, 2, 3)},
        {"030204", "DD-MM-YY", date_to_num(1904, 2, 3)},
        {"", "DDMMYY", 0},
        {"0", "DDMMYY", 0},
        {"310204", "DDMMYY", -1},
        {"3x0204", "DDMMYY", -1},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        EXPECT_EQ(str_to_date(c.text, c.pattern), c.expected);
    }
}

TEST(DatePatterns, AbsentFieldsComeFromToday) {
    // Copied because al_getdate returns a shared record, which str_to_date asks for again. tm_mon
    // already counts from 1, so it goes to date_to_num unchanged.
    struct tm today = *al_getdate();
    EXPECT_EQ(str_to_date("15", "DDMMYY"), date_to_num(today.tm_year + 1900, today.tm_mon, 15));
}

struct PackCase {
    int year, month, day, hour, minute, second;
    int result;
    time_t stamp;
};

TEST(UtcStamps, PackAndUnpack) {
    // Days up to 31 are accepted in any month and roll over, while 32 is refused. Years 1969 and
    // 2039 lie outside the accepted range.
    const PackCase cases[] = {
        {1970, 1, 1, 0, 0, 0, 0, 0},          {2038, 1, 19, 3, 14, 7, 0, 2147483647},
        {2001, 2, 31, 0, 0, 0, 0, 983577600},  // rolls over into 3 March
        {2039, 1, 1, 0, 0, 0, -1, 0},         {1969, 12, 31, 0, 0, 0, -1, 0},
        {2000, 13, 1, 0, 0, 0, -1, 0},        {2000, 1, 32, 0, 0, 0, -1, 0},
        {2000, 1, 1, 24, 0, 0, -1, 0},        {2000, 1, 1, 0, 60, 0, -1, 0},
        {2000, 1, 1, 0, 0, 62, -1, 0},
    };
    for (const PackCase &c : cases) {
        SCOPED_TRACE(c.year * 10000 + c.month * 100 + c.day);
        time_t stamp = 0;
        ASSERT_EQ(al_pack_utc(c.year, c.month, c.day, c.hour, c.minute, c.second, &stamp), c.result);
        // A refused call is checked only for its result, not for what it leaves in stamp.
        if (c.result != 0) continue;
        EXPECT_EQ(stamp, c.stamp);
    }
    int y, mo, d, h, mi, s;
    ASSERT_EQ(al_unpack_utc(2147483647, &y, &mo, &d, &h, &mi, &s), 0);
    // Joins the fields into one number, so a single comparison covers all three; below, 03:14:07
    // becomes 31407.
    EXPECT_EQ(y * 10000 + mo * 100 + d, 20380119);
    EXPECT_EQ(h * 10000 + mi * 100 + s, 31407);
    EXPECT_EQ(al_unpack_utc(-1, &y, &mo, &d, &h, &mi, &s), -1);
}

}  // namespace
