// The own zone: loading by name, rule strings, local time around transitions, mktime.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "al_1/qve_roots.h"
#include "al_1/resources.h"
#include "tz/dates.h"
#include "tz/kelo_time.h"
#include "tz/tests/zone_fixture.h"
#include "tz/zone_state.h"

namespace {

// Checks the own zone from loading to conversion: most tests set a zone name, convert a time stamp
// or a record and compare offsets, daylight flags and names. The zone is state of the whole
// process, so the fixture resets it around each test, and tests of the default zone run in child
// processes. The file loader is also tested directly, with bytes built in memory and with
// pseudo-random data, and a round trip ties mktime to localtime.
struct LocalCase {
    const char *zone;
    time_t stamp;
    int hour, minute, isdst;
    long gmtoff;
    const char *abbreviation;
};

TEST_F(ZoneTest, LocalTimeAroundTransitions) {
    const LocalCase cases[] = {
        // Amsterdam springs forward at 01:00 UTC on 31 March 2024 and falls back on 27 October.
        {"Europe/Amsterdam", utc(2024, 3, 31, 0, 59, 59), 1, 59, 0, 3600, "CET"},
        {"Europe/Amsterdam", utc(2024, 3, 31, 1, 0, 0), 3, 0, 1, 7200, "CEST"},
        {"Europe/Amsterdam", utc(2024, 10, 27, 0, 59, 59), 2, 59, 1, 7200, "CEST"},
        {"Europe/Amsterdam", utc(2024, 10, 27, 1, 0, 0), 2, 0, 0, 3600, "CET"},
        {"America/New_York", utc(2024, 3, 10, 7, 0, 0), 3, 0, 1, -4 * 3600, "EDT"},
        {"America/New_York", utc(2024, 3, 10, 6, 59, 0), 1, 59, 0, -5 * 3600, "EST"},
        {"Asia/Kolkata", utc(2024, 7, 1, 0, 0, 0), 5, 30, 0, 19800, "IST"},
        {"UTC", utc(2024, 7, 1, 12, 0, 0), 12, 0, 0, 0, "UTC"},
        // Rule string: standard 5 hours west, daylight from the second Sunday of March
        // to the first Sunday of November at 02:00 local.
        {"XST5XDT,M3.2.0,M11.1.0", utc(2024, 3, 10, 6, 59, 59), 1, 59, 0, -5 * 3600, "XST"},
        {"XST5XDT,M3.2.0,M11.1.0", utc(2024, 3, 10, 7, 0, 0), 3, 0, 1, -4 * 3600, "XDT"},
        {"XST5XDT,M3.2.0,M11.1.0", utc(1970, 7, 1, 12, 0, 0), 8, 0, 1, -4 * 3600, "XDT"},
        {"XST5XDT,M3.2.0,M11.1.0", utc(2037, 11, 1, 6, 0, 0), 1, 0, 0, -5 * 3600, "XST"},
        {"XST5XDT;M3.2.0,M11.1.0", utc(2024, 3, 10, 7, 0, 0), 3, 0, 1, -4 * 3600, "XDT"},
        {"ABC-3", utc(2024, 7, 1, 12, 0, 0), 15, 0, 0, 3 * 3600, "ABC"},
        {":no/such/zone", utc(2024, 7, 1, 12, 0, 0), 12, 0, 0, 0, "GMT"},
        {"no-such-zone", utc(2024, 7, 1, 12, 0, 0), 12, 0, 0, 0, "GMT"},
    };
    for (const LocalCase &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.stamp));
        // Only the name is set here; kelo_localtime has to bring the zone up to date by itself,
        // without a call of kelo_tzset.
        kelo_timezone_set(c.zone);
        struct tm *t = kelo_localtime(&c.stamp);
        // Stops the test before the null pointer would be read.
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->tm_hour, c.hour);
        EXPECT_EQ(t->tm_min, c.minute);
        EXPECT_EQ(t->tm_isdst, c.isdst);
        EXPECT_EQ(t->tm_gmtoff, c.gmtoff);
        // The daylight flag is the index of the name: 0 for standard time and 1 for daylight time.
        EXPECT_STREQ(kelo_tzname[c.isdst], c.abbreviation);
    }
}

TEST_F(ZoneTest, PublishedNamesOfTheLoadedZone) {
    kelo_timezone_set("Europe/Amsterdam");
    kelo_tzset();
    EXPECT_STREQ(kelo_tzname[0], "CET");
    EXPECT_STREQ(kelo_tzname[1], "CEST");
    // This variable counts seconds west of UTC, the opposite sign of tm_gmtoff: Amsterdam's
    // standard time, 3600 east, is published as -3600.
    EXPECT_EQ(kelo_timezone, -3600);
    EXPECT_EQ(kelo_daylight, 1);
    kelo_timezone_set("Asia/Kolkata");
    kelo_tzset();
    EXPECT_EQ(kelo_timezone, -19800);
}

// The user's zone comes with the resource tables; each case starts a fresh process.
int offsetWithResources(const char *kelotz, time_t stamp) {
    zamo_test::TempDir installation;
    std::filesystem::create_directories(installation.file("lib"));
    std::filesystem::create_directory_symlink("/usr/share/zoneinfo", installation.file("lib/zoneinfo"));
    set_qve(installation.path().c_str());
    // A decoy: if TZ were used, the result would be 540 minutes, which none of the expectations
    // accepts.
    setenv("TZ", "Asia/Tokyo", 1);
    if (kelotz != nullptr)
        setenv("KELOTZ", kelotz, 1);
    else
        unsetenv("KELOTZ");
    al_add_resources(al_resources);
    // The offset is returned in minutes, so 3600 seconds become 60.
    return static_cast<int>(kelo_localtime(&stamp)->tm_gmtoff / 60);
}

// Runs in the child of a death test, where the exit status is what the parent sees: 0 for the
// expected offset and 1 for another.
void exitWithOffset(const char *kelotz, time_t stamp, long expectedMinutes) {
    std::exit(offsetWithResources(kelotz, stamp) == expectedMinutes ? 0 : 1);
}

TEST(OwnZone, DefaultIsAmsterdamKelotzOverridesAndTzPlaysNoPart) {
    // The threadsafe style runs the test binary anew for the child, so no zone or resource table
    // set up earlier in this process is carried over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    time_t winter = 1705320000;  // 15 January 2024 12:00 UTC
    time_t summer = 1721044800;  // 15 July 2024 12:00 UTC
    EXPECT_EXIT(exitWithOffset(nullptr, winter, 60), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(exitWithOffset(nullptr, summer, 120), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(exitWithOffset("America/New_York", winter, -300), testing::ExitedWithCode(0), "");
}

void exitWithDefaultZoneOffset() {
    // No own zone name and no user zone: the installation's "localtime" zone file.
    zamo_test::TempDir installation;
    // A real directory is made here instead of the link used elsewhere, so that the copied file
    // lands in the installation and not in the system's zone tree.
    std::filesystem::create_directories(installation.file("lib/zoneinfo"));
    std::filesystem::copy_file("/usr/share/zoneinfo/Asia/Tokyo", installation.file("lib/zoneinfo/localtime"));
    set_qve(installation.path().c_str());
    time_t stamp = 1705320000;
    // Tokyo's nine hours can only come from the copied file, since no name asks for that zone.
    std::exit(kelo_localtime(&stamp)->tm_gmtoff == 9 * 3600 ? 0 : 1);
}

TEST(OwnZone, WithoutAnyNameTheInstallationsLocaltimeFile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithDefaultZoneOffset(), testing::ExitedWithCode(0), "");
}

TEST_F(ZoneTest, NameIsCutAtFiftyCharacters) {
    std::string longName(60, 'A');
    kelo_timezone_set(longName.c_str());
    char buffer[80];
    kelo_timezone_get(buffer, sizeof buffer);
    EXPECT_EQ(std::strlen(buffer), 50u);
    // The size includes the terminating null, so 4 bytes hold three characters.
    kelo_timezone_get(buffer, 4);
    EXPECT_STREQ(buffer, "AAA");
}

TEST_F(ZoneTest, ValidityLeavesTheLoadedZoneAlone) {
    kelo_timezone_set("Asia/Kolkata");
    time_t t = utc(2024, 7, 1, 0, 0, 0);
    EXPECT_EQ(kelo_timezone_is_valid("Europe/Amsterdam"), 1);
    EXPECT_EQ(kelo_timezone_is_valid("XST5XDT,M3.2.0,M11.1.0"), 1);
    EXPECT_EQ(kelo_timezone_is_valid("no-such-zone"), 0);
    // After a colon only a file is looked for, so a text that is a valid rule string without the
    // colon fails here.
    EXPECT_EQ(kelo_timezone_is_valid(":XST5"), 0);
    EXPECT_EQ(kelo_timezone_is_valid("XY5"), 0);  // "XY" is too short a name
    // Still Kolkata's offset of 5 hours 30 minutes, after five checks of other names.
    EXPECT_EQ(kelo_localtime(&t)->tm_gmtoff, 19800);
}

TEST_F(ZoneTest, FifoOrDeviceNamedAsAZoneIsRefusedWithoutWaiting) {
    zamo_test::TempDir dir;
    const std::string fifo = dir.file("zone");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // a plain open would wait for a writer for good
    EXPECT_EQ(kelo_timezone_is_valid((":" + fifo).c_str()), 0);
    // A device that delivers zeros without end, so reading it up to its end would not finish.
    EXPECT_EQ(kelo_timezone_is_valid(":/dev/zero"), 0);
    kelo_timezone_set((":" + fifo).c_str());
    time_t t = utc(2024, 7, 1, 12, 0, 0);
    // Naming the refused file as the own zone gives UTC instead of an error.
    EXPECT_EQ(kelo_localtime(&t)->tm_gmtoff, 0);
}

TEST_F(ZoneTest, PosixRulesGiveTransitionsToARuleWithoutDates) {
    kelo_timezone_set("XST5XDT");  // the rules of "posixrules" (US rules) with these offsets
    time_t t = utc(2024, 7, 1, 12, 0, 0);
    struct tm *local = kelo_localtime(&t);
    EXPECT_EQ(local->tm_isdst, 1);
    // The daylight name has no offset of its own and so lies one hour ahead of standard time: 5
    // hours west becomes 4.
    EXPECT_EQ(local->tm_gmtoff, -4 * 3600);
    EXPECT_STREQ(kelo_tzname[1], "XDT");
}

// The input fields, then the expected time stamp and the fields mktime should leave in the record.
// An expected value of -1 stands for a local time that does not exist, and the normalised fields
// of that row are not compared.
struct MktimeCase {
    int year, month, day, hour, minute, second, isdst;
    time_t expected;
    int normalisedMonth, normalisedDay, normalisedHour;
};

TEST_F(ZoneTest, MktimeInAmsterdam) {
    // Fields out of range carry over: 31 February 2023 is three days past the 28th and becomes 3
    // March, and 12:90 becomes 13:30. With a flag of 1, 13:00 in January is read two hours ahead
    // of UTC, which is 11:00 UTC and comes back as 12:00 standard time.
    const MktimeCase cases[] = {
        {2024, 1, 15, 13, 0, 0, -1, utc(2024, 1, 15, 12, 0, 0), 1, 15, 13},
        {2024, 7, 15, 14, 0, 0, -1, utc(2024, 7, 15, 12, 0, 0), 7, 15, 14},
        {2023, 2, 31, 12, 0, 0, -1, utc(2023, 3, 3, 11, 0, 0), 3, 3, 12},
        {2024, 2, 31, 12, 0, 0, -1, utc(2024, 3, 2, 11, 0, 0), 3, 2, 12},
        {2024, 1, 15, 12, 90, 0, -1, utc(2024, 1, 15, 12, 30, 0), 1, 15, 13},
        {2024, 1, 15, 12, 0, 75, -1, utc(2024, 1, 15, 11, 1, 15), 1, 15, 12},
        // A daylight flag that does not fit the date: the fields are read in the other clock.
        {2024, 1, 15, 13, 0, 0, 1, utc(2024, 1, 15, 11, 0, 0), 1, 15, 12},
        {2024, 7, 15, 14, 0, 0, 0, utc(2024, 7, 15, 13, 0, 0), 7, 15, 15},
        // The hour skipped in spring does not exist.
        {2024, 3, 31, 2, 30, 0, -1, -1, 0, 0, 0},
        // The hour repeated in autumn: both readings exist, the flag chooses.
        {2024, 10, 27, 2, 30, 0, 1, utc(2024, 10, 27, 0, 30, 0), 10, 27, 2},
        {2024, 10, 27, 2, 30, 0, 0, utc(2024, 10, 27, 1, 30, 0), 10, 27, 2},
    };
    kelo_timezone_set("Europe/Amsterdam");
    for (const MktimeCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.day) + " " + std::to_string(c.hour) + " dst " +
                     std::to_string(c.isdst));
        struct tm t = record(c.year, c.month, c.day, c.hour, c.minute, c.second);
        // Replaces the unknown flag that record() sets, since several rows depend on an explicit 0
        // or 1.
        t.tm_isdst = c.isdst;
        EXPECT_EQ(kelo_mktime(&t), c.expected);
        if (c.expected == -1) continue;
        // The table counts months from 1 and the record from 0.
        EXPECT_EQ(t.tm_mon + 1, c.normalisedMonth);
        EXPECT_EQ(t.tm_mday, c.normalisedDay);
        EXPECT_EQ(t.tm_hour, c.normalisedHour);
    }
}

TEST_F(ZoneTest, TimegmAndLocalUtcDayPairs) {
    // The largest value of a signed 32-bit time stamp.
    EXPECT_EQ(utc(2038, 1, 19, 3, 14, 7), 2147483647);
    kelo_timezone_set("Europe/Amsterdam");
    int day = 0, seconds = 0;
    int n = 739068;  // 15 July 2024
    // In July Amsterdam is two hours ahead, so 01:00 local time is 23:00 UTC on the day before.
    // The second call takes that pair back to the start.
    ASSERT_EQ(al_local_to_utc(&day, &seconds, n, 1 * 3600), 0);
    EXPECT_EQ(day, n - 1);
    EXPECT_EQ(seconds, 23 * 3600);
    ASSERT_EQ(al_utc_to_local(&day, &seconds, n - 1, 23 * 3600), 0);
    EXPECT_EQ(day, n);
    EXPECT_EQ(seconds, 3600);
    // Day number 0 is refused, which the return value 1 reports; the conversions above return 0.
    EXPECT_EQ(al_local_to_utc(&day, &seconds, 0, 0), 1);
}

// Builds version-1 TZif bytes for the loader's limit and layout checks.
struct TzifBuilder {
    // The defaults describe a small valid file of 59 bytes: 44 of header, 4 for one transition
    // time, 1 for its type index, 6 for one type and 4 characters. A test changes single counts to
    // break one rule at a time.
    int utCount = 0, stdCount = 0, leapCount = 0, timeCount = 1, typeCount = 1, charCount = 4;
    // Writes the blocks in the order the format prescribes: header, transition times, type
    // indexes, types, characters, leap seconds and indicators. The counts in the header match what
    // follows, so a refusal comes from the values and not from missing bytes.
    std::vector<unsigned char> bytes() const {
        std::vector<unsigned char> out = {'T', 'Z', 'i', 'f', 0};
        // Pads the magic and version bytes with zeros up to offset 20, where the six counts begin.
        out.resize(20, 0);
        for (int v : {utCount, stdCount, leapCount, timeCount, typeCount, charCount}) push32(out, v);
        // The times rise in steps of 1000 seconds, which keeps them in ascending order.
        for (int i = 0; i < timeCount; ++i) push32(out, 1000 * i);
        for (int i = 0; i < timeCount; ++i) out.push_back(0);
        for (int i = 0; i < typeCount; ++i) {
            // A type takes six bytes: a four-byte UTC offset, the daylight flag and the index of
            // its abbreviation.
            push32(out, 3600);
            out.push_back(0);
            out.push_back(0);
        }
        // The last character is a null that ends the abbreviation, so the default of 4 gives
        // "XXX".
        for (int i = 0; i < charCount; ++i) out.push_back(i + 1 < charCount ? 'X' : 0);
        // Each entry holds the time of the leap second and the total correction from then on.
        for (int i = 0; i < leapCount; ++i) {
            push32(out, 60);
            push32(out, 1);
        }
        for (int i = 0; i < stdCount + utCount; ++i) out.push_back(0);
        return out;
    }
    static void push32(std::vector<unsigned char> &out, int v) {
        // The most significant byte goes first, as the format wants: 3600 is written as 0, 0, 14,
        // 16.
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
    }
};

TEST(ZoneFile, AcceptsWellFormedDataAndRejectsBrokenData) {
    tz::ZoneState state;
    TzifBuilder good;
    std::vector<unsigned char> data = good.bytes();
    ASSERT_TRUE(tz::parseZoneData(data.data(), data.size(), state));
    EXPECT_EQ(state.types[0].utcOffset, 3600);
    EXPECT_STREQ(state.abbreviation(state.types[0]), "XXX");

    // Leaves out the last of the 59 bytes, the null that ends the abbreviation.
    EXPECT_FALSE(tz::parseZoneData(data.data(), data.size() - 1, state)) << "truncated";
    // Thirty bytes end in the middle of the six counts, which occupy offsets 20 to 43.
    EXPECT_FALSE(tz::parseZoneData(data.data(), 30, state)) << "short header";

    auto rejects = [&](TzifBuilder b, const char *what) {
        std::vector<unsigned char> bytes = b.bytes();
        EXPECT_FALSE(tz::parseZoneData(bytes.data(), bytes.size(), state)) << what;
    };
    TzifBuilder b;
    b.typeCount = 0;
    rejects(b, "no types");
    // Back to the defaults, so that each case breaks one rule only and cannot be refused for the
    // fault of the case before.
    b = {};
    b.timeCount = tz::kMaxTimes + 1;
    rejects(b, "too many transitions");
    b = {};
    b.charCount = tz::kMaxChars + 1;
    rejects(b, "too many characters");
    b = {};
    b.leapCount = tz::kMaxLeaps + 1;
    rejects(b, "too many leap seconds");
    b = {};
    b.typeCount = 2;
    // One indicator for two types. The default of no indicators at all is accepted above.
    b.stdCount = 1;
    rejects(b, "indicator count differs from the type count");

    std::vector<unsigned char> badIndex = good.bytes();
    // The type index follows the four-byte transition time that starts at offset 44. With one type
    // only index 0 exists.
    badIndex[44 + 4] = 1;  // transition type index equal to the type count
    EXPECT_FALSE(tz::parseZoneData(badIndex.data(), badIndex.size(), state));
    std::vector<unsigned char> badFlag = good.bytes();
    // The type record starts at offset 49, after the transition time and its index, and its flag
    // follows the four offset bytes.
    badFlag[44 + 5 + 4] = 2;  // daylight flag neither 0 nor 1
    EXPECT_FALSE(tz::parseZoneData(badFlag.data(), badFlag.size(), state));
    std::vector<unsigned char> badAbbr = good.bytes();
    badAbbr[44 + 5 + 5] = 5;  // abbreviation index beyond the characters
    EXPECT_FALSE(tz::parseZoneData(badAbbr.data(), badAbbr.size(), state));
}

TEST(ZoneFile, LeapSecondGivesSecondSixty) {
    TzifBuilder b;
    // Without transitions, the leap second is the only thing that can shift the result.
    b.timeCount = 0;
    b.leapCount = 1;
    std::vector<unsigned char> data = b.bytes();
    tz::ZoneState state;
    ASSERT_TRUE(tz::parseZoneData(data.data(), data.size(), state));
    struct tm t {};
    // One second inserted at the end of the first minute.
    ASSERT_TRUE(tz::breakDown(60, 0, state, t));
    EXPECT_EQ(t.tm_min, 0);
    EXPECT_EQ(t.tm_sec, 60);
    // From here the correction of one second is taken off, so stamp 61 reads as 00:01:00.
    ASSERT_TRUE(tz::breakDown(61, 0, state, t));
    EXPECT_EQ(t.tm_min, 1);
    EXPECT_EQ(t.tm_sec, 0);
}

}  // namespace

namespace {

// Every local time that localtime gives maps back to its time stamp, across transitions.
TEST_F(ZoneTest, MktimeInvertsLocaltime) {
    const char *zones[] = {"Europe/Amsterdam", "America/New_York", "Australia/Sydney", "Asia/Kolkata",
                           "XST5XDT,M3.2.0,M11.1.0"};
    for (const char *zone : zones) {
        kelo_timezone_set(zone);
        // A fixed starting value makes each run try the same time stamps. It must not be zero,
        // because the shifts and exclusive-ors below would then yield zero for good.
        uint64_t state = 88172645463325252ull;
        for (int i = 0; i < 2000; ++i) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            time_t t = static_cast<time_t>(state % 2145916800ull);  // 1970 to 2037
            // Copied by value, so that later conversions cannot change the record that the results
            // are compared with.
            struct tm local = *kelo_localtime(&t);
            struct tm copy = local;
            // The record still carries the daylight flag from localtime, which settles the hour
            // repeated in autumn. Without it two time stamps would fit the same fields.
            ASSERT_EQ(kelo_mktime(&copy), t) << zone << " " << t;
            EXPECT_EQ(copy.tm_hour, local.tm_hour);
            EXPECT_EQ(copy.tm_isdst, local.tm_isdst);
        }
    }
}

}  // namespace

namespace {

TEST_F(ZoneTest, RuleStringsAreCheckedWhole) {
    struct Case {
        const char *rule;
        int valid;
    };
    // The rows stand on both sides of the limits: 167 hours of offset pass and 168 do not, months
    // end at 12, weeks at 5 and weekdays at 6. A J day starts at 1, while a plain day number may
    // be 0 but not 366. A change hour of 25 is accepted, as in J365/25, so 25:61 fails for its
    // minutes.
    const Case cases[] = {
        {"XST5", 1},
        {"XST+5:30:15", 1},
        {"XST167", 1},
        {"XST168", 0},
        {"XST5XDT", 1},
        {"XST5XDT4,J1/0,J365/25", 1},
        {"XST5XDT4;M3.2.0,M11.1.0", 1},  // ';' for the first ',' after an offset
        {"XST5XDT;M3.2.0,M11.1.0", 1},   // and right after the daylight name
        {"XST5XDT,M13.1.0,M11.1.0", 0},
        {"XST5XDT,M3.6.0,M11.1.0", 0},
        {"XST5XDT,M3.2.7,M11.1.0", 0},
        {"XST5XDT,J0,J365", 0},
        {"XST5XDT,0,366", 0},
        {"XST5XDT,M3.2.0", 0},
        {"XST5XDT,M3.2.0,M11.1.0,", 0},
        {"XST5XD", 0},
        {"XST5XDT,M3.2.0/25:61,M11.1.0", 0},
        {"", 0},
        {"5", 0},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ5ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0},  // abbreviations too long
    };
    for (const Case &c : cases) {
        EXPECT_EQ(kelo_timezone_is_valid(c.rule), c.valid) << c.rule;
    }
    // A zone that does not load converts as UTC.
    kelo_timezone_set("XST5XDT,M13.1.0,M11.1.0");
    time_t t = utc(2024, 7, 1, 12, 0, 0);
    EXPECT_EQ(kelo_localtime(&t)->tm_gmtoff, 0);
}

}  // namespace

namespace {

// Arbitrary bytes after a valid header prefix never read beyond the data.
TEST(ZoneFile, ArbitraryDataIsRefusedOrLoadedSafely) {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    // The state is captured by reference, so each call moves the sequence on.
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    tz::ZoneState zone;
    for (int i = 0; i < 3000; ++i) {
        // Lengths run from 0 to 599 bytes, so empty data and cut headers occur too.
        std::vector<unsigned char> data(next() % 600);
        for (unsigned char &b : data) b = static_cast<unsigned char>(next());
        // Small counts make the loader look further into the data.
        for (size_t offset = 20; offset + 4 <= data.size() && offset < 44; offset += 4) {
            // The counts are stored with the high byte first: clearing three bytes and reducing
            // the fourth leaves a value from 0 to 7.
            data[offset] = data[offset + 1] = data[offset + 2] = 0;
            data[offset + 3] %= 8;
        }
        // Data that is accepted must also serve a conversion, so indexes the loader let through
        // are put to use.
        if (tz::parseZoneData(data.data(), data.size(), zone)) {
            struct tm t {};
            ASSERT_TRUE(
                tz::breakDown(static_cast<int64_t>(next() % 2000000000), tz::typeAt(zone, 0).utcOffset, zone, t));
        }
    }
}

}  // namespace
