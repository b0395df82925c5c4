// Test installation whose lib/zoneinfo is the system's zoneinfo tree, with the own zone
// and KELOTZ reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "al_1/qve_roots.h"
#include "temp_dir.h"
#include "tz/calendar_record.h"
#include "tz/kelo_time.h"

// A broken-down record of a calendar time (month from 1), daylight flag unknown.
inline struct tm record(int year, int month, int day, int hour, int minute, int second) {
    return tz::calendarRecord(year, month, day, hour, minute, second, -1);
}

class ZoneTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(installation.file("lib"));
        std::filesystem::create_directory_symlink("/usr/share/zoneinfo", installation.file("lib/zoneinfo"));
        set_qve(installation.path().c_str());
        unsetenv("KELOTZ");
        // A zone is reloaded only when its name changes: load another one first, so that
        // no state loaded under another installation root is kept.
        kelo_timezone_set("GMT0");
        kelo_tzset();
        kelo_timezone_set("Europe/Amsterdam");
    }
    void TearDown() override { kelo_timezone_set(""); }

    static time_t utc(int year, int month, int day, int hour, int minute, int second) {
        struct tm t = record(year, month, day, hour, minute, second);
        return kelo_timegm(&t);
    }

    zamo_test::TempDir installation;
};
