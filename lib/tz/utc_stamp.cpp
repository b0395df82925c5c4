// UTC time stamps from calendar fields and back, and day/seconds pairs between the own
// zone and UTC.
#include <ctime>

#include "tz/calendar_record.h"
#include "tz/dates.h"
#include "tz/kelo_time.h"

namespace {

// Converts calendar fields to UTC stamps and back, and moves a day number with its seconds from
// one clock to the other. The zone moves go through a time stamp: the pair becomes a broken-down
// record, the record a stamp, and the stamp a record of the other zone, which is split again. A
// failure at one of these steps ends the call with a nonzero result.
constexpr int kSecondsPerDay = 86400;

// Day number and seconds in the day of a broken-down record.
int splitRecord(const struct tm &t, int *day_out, int *seconds_out) {
    int day = date_to_num(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    // Leaves both outputs untouched when the date has no day number.
    if (day < 0) return 1;
    *day_out = day;
    *seconds_out = t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec;
    return 0;
}

bool fillRecord(struct tm &t, int day_number, int seconds, int isdst) {
    int year = 0, month = 0, day = 0;
    if (num_to_date(day_number, &year, &month, &day) != 0) return false;
    // 45296 seconds become 12:34:56, as 45296 / 3600 is 12, 754 % 60 is 34 and 45296 % 60 is 56.
    t = tz::calendarRecord(year, month, day, seconds / 3600, seconds / 60 % 60, seconds % 60, isdst);
    return true;
}

}  // namespace

extern "C" int al_pack_utc(int year, int month, int day, int hour, int minute, int second, time_t *result) {
    if (year < 1970 || year > 2038 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 61)
        return -1;
    struct tm t = tz::calendarRecord(year, month, day, hour, minute, second, 0);
    time_t stamp = kelo_timegm(&t);
    // Years before 1970 are refused above, so -1 is not mistaken for the last second of 1969.
    if (stamp == -1) return -1;
    if (result != nullptr) *result = stamp;
    return 0;
}

extern "C" int al_unpack_utc(time_t stamp, int *year, int *month, int *day, int *hour, int *minute, int *second) {
    if (stamp < 0) return -1;
    struct tm *t = kelo_gmtime(&stamp);
    if (t == nullptr) return -1;
    *year = t->tm_year + 1900;
    *month = t->tm_mon + 1;
    *day = t->tm_mday;
    *hour = t->tm_hour;
    *minute = t->tm_min;
    *second = t->tm_sec;
    return 0;
}

extern "C" int al_local_to_utc(int *day_out, int *seconds_out, int day_number, int seconds_in_day) {
    struct tm t;
    // The flag -1 leaves daylight time open, so kelo_mktime takes whichever kind fits. A local
    // time skipped when the clocks go forward fits neither and ends in 1.
    if (seconds_in_day < 0 || seconds_in_day >= kSecondsPerDay || !fillRecord(t, day_number, seconds_in_day, -1))
        return 1;
    time_t stamp = kelo_mktime(&t);
    if (stamp == -1) return 1;
    struct tm *utc = kelo_gmtime(&stamp);
    return utc == nullptr ? 1 : splitRecord(*utc, day_out, seconds_out);
}

extern "C" int al_utc_to_local(int *day_out, int *seconds_out, int day_number, int seconds_in_day) {
    struct tm t;
    if (seconds_in_day < 0 || seconds_in_day >= kSecondsPerDay || !fillRecord(t, day_number, seconds_in_day, 0))
        return 1;
    time_t stamp = kelo_timegm(&t);
    if (stamp == -1) return 1;
    struct tm *local = kelo_localtime(&stamp);
    return local == nullptr ? 1 : splitRecord(*local, day_out, seconds_out);
}
