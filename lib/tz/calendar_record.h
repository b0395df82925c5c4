// A broken-down record from calendar fields (month from 1). Internal to lib/tz.
#pragma once

#include <ctime>

namespace tz {

inline struct tm calendarRecord(int year, int month, int day, int hour, int minute, int second, int isdst) {
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = isdst;
    return t;
}

}  // namespace tz
