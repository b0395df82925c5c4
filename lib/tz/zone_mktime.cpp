// Time stamps of broken-down local or UTC time: normalise, search by successive
// approximation, then settle the daylight flag against the zone's types.
#include <climits>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "al_1/al_time.h"
#include "al_1/log.h"
#include "tz/kelo_time.h"
#include "tz/own_zone.h"

namespace tz {
namespace {

// Turns broken-down time into a stamp by running the forward conversion until its fields match.
// The input is normalised first, then a guess is moved to the wanted year and month, corrected by
// the remaining differences and checked by converting it back. If the daylight flag does not fit,
// offset differences between the zone's types are tried. The caller's record is rewritten only on
// success, with the fields of the stamp found.
constexpr int64_t kSecondsPerDay = 86400;
// Bounds the year loop and the month loop separately.
constexpr int kMaxSteps = 500;

bool isLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month counts from 0 and must already be in range.
int monthLength(int64_t year, int month) {
    static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 1 && isLeap(year) ? 29 : kLengths[month];
}

// Moves whole units of the lower field into the higher one; false on overflow.
bool carry(int64_t &high, int64_t &low, int64_t base) {
    // Rounds down, so that low ends up at 0 or above: -1 second with base 60 gives -1 unit and
    // leaves 59.
    int64_t units = low >= 0 ? low / base : -((-low + base - 1) / base);
    low -= units * base;
    high += units;
    return high >= INT_MIN && high <= INT_MAX;
}

// Holds the full year and a month from 0. The 64-bit fields let carries and offsets be added
// before the range is checked.
struct Wanted {
    int64_t year, month, day, hour, minute, second;
};

// Brings every field of w into its range, carrying upwards; false on overflow.
bool normaliseFields(Wanted &w) {
    // Months are carried before the days are settled, because the loops below need a valid month
    // to know its length.
    if (!carry(w.minute, w.second, 60) || !carry(w.hour, w.minute, 60) || !carry(w.day, w.hour, 24) ||
        !carry(w.year, w.month, 12))
        return false;
    // Day 0 of March 2024 becomes day 29 of February.
    while (w.day <= 0) {
        if (--w.month < 0) {
            w.month = 11;
            --w.year;
        }
        w.day += monthLength(w.year, static_cast<int>(w.month));
    }
    while (w.day > monthLength(w.year, static_cast<int>(w.month))) {
        w.day -= monthLength(w.year, static_cast<int>(w.month));
        if (++w.month > 11) {
            w.month = 0;
            ++w.year;
        }
    }
    // The day loops may have moved the year, so its range is checked again.
    return w.year - 1900 >= INT_MIN && w.year - 1900 <= INT_MAX;
}

// Seconds outside 0-59 are set aside and added to the answer at the end.
bool normalise(const struct tm &in, Wanted &w, int &savedSeconds) {
    w = {int64_t{in.tm_year} + 1900, in.tm_mon, in.tm_mday, in.tm_hour, in.tm_min, in.tm_sec};
    savedSeconds = 0;
    // The search matches whole minutes this way: 23:59:75 is looked up as 23:59:00, and the 75
    // seconds added later give 00:00:15 on the next day.
    if (w.second < 0 || w.second > 59) {
        savedSeconds = static_cast<int>(w.second);
        w.second = 0;
    }
    return normaliseFields(w);
}

bool sameFields(const struct tm &t, const Wanted &w) {
    return t.tm_year + int64_t{1900} == w.year && t.tm_mon == w.month && t.tm_mday == w.day && t.tm_hour == w.hour &&
           t.tm_min == w.minute && t.tm_sec == w.second;
}

// Refers to the state without copying it, so the state must outlive the converter.
struct Converter {
    const ZoneState &state;
    bool convert(int64_t t, struct tm &out) const { return convertWith(state, t, out, false) != nullptr; }
};

std::string asctimeText(const struct tm &t) {
    std::string text = kelo_asctime(&t);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The guess of steps 2: matches year and month, then adds the remaining differences.
bool approximate(const Converter &zone, const Wanted &w, const struct tm &wantedRecord, int64_t &result) {
    // Starts from the current time, so that usual dates need few steps.
    int64_t guess = al_time(nullptr);
    struct tm g {};
    if (!zone.convert(guess, g)) return false;
    for (int steps = 0; g.tm_year + int64_t{1900} != w.year; ++steps) {
        if (steps >= kMaxSteps) {
            LOG_MESG("utc", 0, "Bad or out-of-range,tmp=%s", asctimeText(wantedRecord).c_str());
            return false;
        }
        struct tm before = g;
        // Leap days make 365 days per year inexact, hence the loop: from 30 December 2024 to the
        // year 2000 the first step lands on 5 January 2001, the second on 6 January 2000.
        guess += (w.year - (g.tm_year + int64_t{1900})) * 365 * kSecondsPerDay;
        if (!zone.convert(guess, g)) return false;
        // The same date after a step means no progress, so the search gives up.
        if (g.tm_year == before.tm_year && g.tm_mon == before.tm_mon && g.tm_mday == before.tm_mday) {
            LOG_MESG("utc", 0, "year...didn't change anymore, guess=%ld g=%s\n", static_cast<long>(guess),
                     asctimeText(g).c_str());
            return false;
        }
    }
    for (int steps = 0; g.tm_mon != w.month; ++steps) {
        if (steps >= kMaxSteps) {
            LOG_MESG("utc", 0, "Bad or out-of-range, tmp=%s", asctimeText(wantedRecord).c_str());
            return false;
        }
        struct tm before = g;
        // 28 days is the shortest month, so a step tends to stop short of the wanted month rather
        // than pass it, and the loop closes the gap. From 15 January to December it lands on 19
        // November, then on 17 December.
        guess += (w.month - g.tm_mon) * 28 * kSecondsPerDay;
        if (!zone.convert(guess, g)) return false;
        if (g.tm_mon == before.tm_mon && g.tm_mday == before.tm_mday) {
            LOG_MESG("utc", 0, "month..Didn't change anything, guess=%ld g=%s\n", static_cast<long>(guess),
                     asctimeText(g).c_str());
            return false;
        }
    }
    // Ignores an offset change between guess and target, so the result can be off by the daylight
    // shift; solve corrects that.
    result = guess + (w.day - g.tm_mday) * kSecondsPerDay + (w.hour - g.tm_hour) * 3600 + (w.minute - g.tm_min) * 60 +
             (w.second - g.tm_sec);
    return true;
}

// Type indexes in the order of their last use, latest first; unused types last.
std::vector<int> typesByRecentUse(const ZoneState &s) {
    // Puts the types of the latest transitions first, so the offsets in recent use are tried
    // before old ones.
    std::vector<int> order;
    std::vector<bool> seen(s.typeCount, false);
    for (int i = s.timeCount - 1; i >= 0; --i) {
        int type = s.typeIndexes[i];
        if (!seen[type]) {
            seen[type] = true;
            order.push_back(type);
        }
    }
    for (int type = 0; type < s.typeCount; ++type)
        if (!seen[type]) order.push_back(type);
    return order;
}

bool fits(const Converter &zone, int64_t t, const Wanted &w, int askedDst) {
    struct tm back {};
    // A stamp counts only if it converts back to the very fields wanted; a negative askedDst
    // accepts either flag.
    return zone.convert(t, back) && sameFields(back, w) && (askedDst < 0 || back.tm_isdst == askedDst);
}

// Steps 2 and 3 for one wanted record and daylight flag.
bool solve(const Converter &zone, const Wanted &w, const struct tm &record, int askedDst, int64_t &answer) {
    int64_t t = 0;
    if (!approximate(zone, w, record, t)) return false;
    if (fits(zone, t, w, askedDst)) {
        answer = t;
        return true;
    }
    const ZoneState &s = zone.state;
    const std::vector<int> order = typesByRecentUse(s);
    for (int i : order) {
        for (int j : order) {
            // Only pairs of a standard and a daylight type can bridge a daylight shift. With
            // offsets 3600 and 7200, both t + 3600 and t - 3600 are tried.
            if (s.types[j].isDst == s.types[i].isDst) continue;
            int64_t shifted = t + s.types[j].utcOffset - s.types[i].utcOffset;
            if (fits(zone, shifted, w, askedDst)) {
                answer = shifted;
                return true;
            }
        }
    }
    return false;
}

time_t makeTime(const ZoneState &state, struct tm *tmp, bool utc) {
    if (tmp == nullptr) return -1;
    Converter zone{state};
    Wanted w{};
    int saved = 0;
    if (!normalise(*tmp, w, saved)) return -1;
    // Reduces the flag to -1, 0 or 1, as fits compares it with tm_isdst directly. UTC ignores the
    // caller's flag.
    int askedDst = utc ? 0 : (tmp->tm_isdst < 0 ? -1 : (tmp->tm_isdst > 0 ? 1 : 0));
    int64_t answer = 0;
    bool found = solve(zone, w, *tmp, askedDst, answer);
    if (!found && askedDst >= 0) {
        // No time with the asked flag: read the fields in the other kind's clock.
        const std::vector<int> order = typesByRecentUse(state);
        for (size_t a = 0; a < order.size() && !found; ++a) {
            int i = order[a];
            if (state.types[i].isDst != (askedDst == 1)) continue;
            for (size_t b = 0; b < order.size() && !found; ++b) {
                int j = order[b];
                if (state.types[j].isDst == (askedDst == 1)) continue;
                Wanted moved = w;
                // Noon with flag 0 in July, with offsets 3600 (standard) and 7200 (daylight), is
                // moved to 13:00 and searched again with flag 1.
                moved.second += state.types[j].utcOffset - state.types[i].utcOffset;
                if (!normaliseFields(moved)) continue;
                found = solve(zone, moved, *tmp, 1 - askedDst, answer);
            }
        }
    }
    // With flag -1 a time inside the skipped hour ends here, since the retry above needs a
    // definite flag.
    if (!found) return -1;
    answer += saved;
    struct tm filled {};
    // Converted again after the saved seconds are added, so the record shows the final time.
    if (!zone.convert(answer, filled)) return -1;
    *tmp = filled;
    return static_cast<time_t>(answer);
}

}  // namespace
}  // namespace tz

// Rewrites *tmp on success, including its daylight flag; -1 reports failure and leaves the record
// alone.
extern "C" time_t kelo_mktime(struct tm *tmp) { return tz::makeTime(tz::ownZone(), tmp, false); }

extern "C" time_t kelo_timegm(struct tm *tmp) { return tz::makeTime(tz::utcZone(), tmp, true); }
