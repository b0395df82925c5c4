// Turns UTC seconds into broken-down time with one zone's types and leap seconds.
#include <climits>

#include "tz/zone_state.h"

namespace tz {
namespace {

// Finds the zone type in force at a time and breaks the time down into calendar fields. The type
// supplies the offset that breakDown expects, while the leap-second table is read from the state
// itself. Transitions and leap seconds must be in ascending order, and there must be at least one
// type.
constexpr int64_t kSecondsPerDay = 86400;

// Rounds towards minus infinity, so second -1 falls on day -1 with 86399 seconds left.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool isLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

const ZoneType &typeAt(const ZoneState &state, int64_t t) {
    if (state.timeCount == 0 || t < state.times[0]) {
        // Before the first transition the first standard type counts, or type 0 if all are
        // daylight types.
        int i = 0;
        while (state.types[i].isDst) {
            if (++i >= state.typeCount) {
                i = 0;
                break;
            }
        }
        return state.types[i];
    }
    // A time equal to a transition already has the new type.
    int i = 1;
    while (i < state.timeCount && t >= state.times[i]) ++i;
    return state.types[state.typeIndexes[i - 1]];
}

bool breakDown(int64_t t, int32_t offset, const ZoneState &state, struct tm &out) {
    int32_t correction = 0;
    int hit = 0;
    for (int i = state.leapCount - 1; i >= 0; --i) {
        const LeapSecond &leap = state.leaps[i];
        if (t >= leap.time) {
            if (t == leap.time) {
                // At an inserted leap second the new correction repeats second 59; hit turns that
                // into 60.
                bool inserted = i == 0 ? leap.correction > 0 : leap.correction > state.leaps[i - 1].correction;
                if (inserted) hit = 1;
            }
            correction = leap.correction;
            break;
        }
    }
    // Beyond some 3 billion years a time has no year that struct tm can hold; checking
    // first also keeps the arithmetic below within 64 bits.
    constexpr int64_t kLimit = 100000000000000000;
    // Both refusals come before out is written, so it keeps its contents on failure.
    if (t > kLimit || t < -kLimit) return false;
    int64_t local = t - correction + offset;
    int64_t days = floorDiv(local, kSecondsPerDay);
    int64_t rest = local - days * kSecondsPerDay;

    // Civil date from days since 1970-01-01 (eras of 400 years).
    int64_t z = days + 719468;
    // Years begin on 1 March here, which puts the leap day last. For day 0, z = 719468 gives era
    // 4, yoe 369 and doy 306, hence mp 10: 1 January, and the year 1969 goes up to 1970.
    int64_t era = floorDiv(z, 146097);
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t year = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t mday = doy - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    if (month <= 2) ++year;
    if (year - 1900 > INT_MAX || year - 1900 < INT_MIN) return false;

    static constexpr int kDaysBefore[2][12] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                               {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};
    out.tm_year = static_cast<int>(year - 1900);
    out.tm_mon = static_cast<int>(month - 1);
    out.tm_mday = static_cast<int>(mday);
    out.tm_yday = kDaysBefore[isLeap(year) ? 1 : 0][month - 1] + static_cast<int>(mday) - 1;
    out.tm_hour = static_cast<int>(rest / 3600);
    out.tm_min = static_cast<int>(rest / 60 % 60);
    out.tm_sec = static_cast<int>(rest % 60) + hit;
    // Day 0 was a Thursday, weekday 4.
    int64_t wday = (4 + days) % 7;
    out.tm_wday = static_cast<int>(wday < 0 ? wday + 7 : wday);
#ifdef _WIN32
    (void)offset;
#else
    out.tm_gmtoff = offset;
#endif
    return true;
}

}  // namespace tz
