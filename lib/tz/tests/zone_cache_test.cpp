// Zones kept by name: a changed, replaced or removed zone file is seen at the next use, and
// more names than the cache holds still convert by their own zone.
#include <gtest/gtest.h>

#include <filesystem>

#include "tz/tests/zone_fixture.h"

namespace {
// Uses the UTC offset of a converted record as the sign of which zone was in force: offsetAt sets
// the name and converts one time stamp. One test replaces the file behind a name between uses, and
// the other goes round twelve names.
long offsetAt(const std::string &zone, time_t t) {
    kelo_timezone_set(zone.c_str());
    return kelo_localtime(&t)->tm_gmtoff;
}
}  // namespace

TEST_F(ZoneTest, ACachedZoneFollowsItsFile) {
    zamo_test::TempDir dir;
    const std::string file = dir.file("zone");
    // The leading colon makes the rest a file name, so it is not tried as a rule string.
    const std::string name = ":" + file;
    std::filesystem::copy_file("/usr/share/zoneinfo/UTC", file);
    const time_t t = utc(2024, 7, 1, 12, 0, 0);
    EXPECT_EQ(kelo_timezone_is_valid(name.c_str()), 1);
    EXPECT_EQ(offsetAt(name, t), 0);
    // Switching to another zone makes the next use of the file's name a change of name, which is
    // when a zone is loaded again.
    EXPECT_EQ(offsetAt("Asia/Tokyo", t), 32400);

    std::filesystem::copy_file("/usr/share/zoneinfo/Asia/Kolkata", file,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(offsetAt(name, t), 19800);

    std::filesystem::remove(file);
    EXPECT_EQ(kelo_timezone_is_valid(name.c_str()), 0);
}

TEST_F(ZoneTest, MoreZonesThanTheCacheHoldsEachConvertByItsOwn) {
    const time_t t = utc(2024, 1, 15, 12, 0, 0);
    const std::pair<const char *, long> zones[] = {
        {"Asia/Tokyo", 32400},
        {"Asia/Kolkata", 19800},
        {"Europe/Amsterdam", 3600},
        {"UTC", 0},
        {"America/New_York", -18000},
        {"Australia/Perth", 28800},
        {"Asia/Kathmandu", 20700},
        {"Europe/Moscow", 10800},
        {"America/Denver", -25200},
        {"XST5", -18000},
        {"ABC-3", 10800},
        {"Pacific/Auckland", 46800},
    };
    // The later rounds return to names that other zones may have displaced.
    for (int round = 0; round < 3; ++round)
        for (const auto &[zone, offset] : zones) {
            EXPECT_EQ(kelo_timezone_is_valid(zone), 1) << zone;
            EXPECT_EQ(offsetAt(zone, t), offset) << zone;
        }
}
