// strftime conversions in the C locale, the two-digit-year warning and asctime.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tz/kelo_time.h"
#include "tz/tests/zone_fixture.h"

namespace {

// Checks the text made from broken-down records, mostly from one sample whose weekday, year day
// and daylight flag are filled in by hand because the formatter prints those fields as they stand.
// Each strftime check compares the text left in the buffer, the returned length or the warning
// written to stderr. The asctime checks also cover an out-of-range month and a time stamp
// converted by way of local time.
struct tm sampleRecord() {
    // Tuesday 3 February 2004, 09:05:07, the 34th day of the year.
    struct tm t = record(2004, 2, 3, 9, 5, 7);
    t.tm_wday = 2;
    t.tm_yday = 33;
    t.tm_isdst = 0;
    return t;
}

struct FormatCase {
    const char *format;
    const char *expected;
};

TEST_F(ZoneTest, StrftimeConversions) {
    kelo_timezone_set("Europe/Amsterdam");
    // The %Z conversion reads kelo_tzname without loading a zone itself. The fixture last loaded
    // GMT0, so Amsterdam has to be loaded before the table is run.
    kelo_tzset();
    struct tm t = sampleRecord();
    const FormatCase cases[] = {
        {"%A %a %B %b %h", "Tuesday Tue February Feb Feb"},
        {"%C %y %Y %G %g %V", "20 04 2004 2004 04 06"},
        {"%c", "02/03/04 09:05:07"},
        {"%D|%x|%X|%T|%R", "02/03/04|02/03/04|09:05:07|09:05:07|09:05"},
        {"%d|%e|%j", "03| 3|034"},
        {"%H|%I|%k|%l|%M|%S|%p", "09|09| 9| 9|05|07|AM"},
        {"%r", "09:05:07 AM"},
        {"%U|%W|%u|%w", "05|05|2|2"},
        {"%v", " 3-Feb-2004"},
        {"%Z", "CET"},
        {"%+", "Tue Feb  3 09:05:07 CET 2004"},
        {"%n%t%%%q", "\n\t%q"},
        {"%Ey%OH", "0409"},
        {"trailing %", "trailing %"},
        {"%s", "1075795507"},
    };
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.format);
        char buffer[128];
        size_t n = kelo_strftime(buffer, sizeof buffer, c.format, &t);
        EXPECT_STREQ(buffer, c.expected);
        // The returned length leaves out the terminating null.
        EXPECT_EQ(n, std::string(c.expected).size());
    }
}

TEST_F(ZoneTest, StrftimeEdges) {
    struct tm t = sampleRecord();
    char small[8];
    EXPECT_EQ(kelo_strftime(small, sizeof small, "%Y-%m-%d", &t), 0u);  // needs 11 bytes
    char buffer[64];
    // A null format is taken as %c, which gives 8 characters of date, a space and 8 of time.
    EXPECT_EQ(kelo_strftime(buffer, sizeof buffer, nullptr, &t), 17u);
    EXPECT_STREQ(buffer, "02/03/04 09:05:07");
    t.tm_isdst = -1;
    // With the flag at -1 neither of the two zone names can be chosen.
    kelo_strftime(buffer, sizeof buffer, "%Z", &t);
    EXPECT_STREQ(buffer, "?");
    // 1 January 2021 belongs to ISO week 53 of 2020; 2 January 2005 to week 53 of 2004.
    struct tm newYear {};
    newYear.tm_year = 121;
    newYear.tm_wday = 5;
    newYear.tm_yday = 0;
    kelo_strftime(buffer, sizeof buffer, "%G-%V", &newYear);
    EXPECT_STREQ(buffer, "2020-53");
}

TEST_F(ZoneTest, TwoDigitYearWarning) {
    struct tm t = sampleRecord();
    char buffer[64];
    // Only the presence of the variable counts, not its value. It is removed again below so that
    // later tests in this process print no warnings.
    setenv("CHECK_STRFTIME_FORMATS_FOR_TWO_DIGIT_YEARS", "1", 1);
    testing::internal::CaptureStderr();
    kelo_strftime(buffer, sizeof buffer, "%y", &t);
    std::string allLocales = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    kelo_strftime(buffer, sizeof buffer, "%x", &t);
    std::string currentLocale = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    kelo_strftime(buffer, sizeof buffer, "%Y", &t);
    std::string none = testing::internal::GetCapturedStderr();
    unsetenv("CHECK_STRFTIME_FORMATS_FOR_TWO_DIGIT_YEARS");
    EXPECT_EQ(allLocales, "\nstrftime format \"%y\" yields only two digits of years in all locales\n");
    EXPECT_EQ(currentLocale, "\nstrftime format \"%x\" yields only two digits of years in the current locale\n");
    EXPECT_EQ(none, "");
}

TEST_F(ZoneTest, Asctime) {
    struct tm t = sampleRecord();
    EXPECT_STREQ(kelo_asctime(&t), "Tue Feb  3 09:05:07 2004\n");
    // Months count from 0, so 12 is the first value past December.
    t.tm_mon = 12;
    EXPECT_STREQ(kelo_asctime(&t), "Tue ???  3 09:05:07 2004\n");
    kelo_timezone_set("Europe/Amsterdam");
    time_t stamp = 1075795507;
    EXPECT_STREQ(kelo_ctime(&stamp), "Tue Feb  3 09:05:07 2004\n");
}

}  // namespace
