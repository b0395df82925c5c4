// Builds a zone from a POSIX TZ rule string: std offset [dst [offset] [,start[/time],end[/time]]].
#include <cstring>

#include "tz/zone_state.h"

namespace tz {
namespace {

// Parses a rule string from left to right and writes the resulting types and transitions into a
// zone state. The parsing helpers return the position after what they read, or null on failure, so
// each caller must test the pointer before going on. Offsets count west of UTC as positive while
// parsing and change sign when stored in a type. Transitions come from explicit rules, worked out
// year by year, or from the "posixrules" file if the string has none. The caller's state is
// assigned only when the whole string has been accepted.
constexpr int64_t kSecondsPerDay = 86400;
constexpr int kMaxHours = 24 * 7 - 1;
constexpr int kFirstRuleYear = 1970;
constexpr int kLastRuleYear = 2037;

// The three written forms are Jn, n and Mm.w.d.
enum class RuleKind { JulianNoLeap, ZeroBasedDay, MonthWeekDay };

// The meaning of day depends on kind: 1 to 365, 0 to 365, or a weekday with 0 for Sunday. The time
// may be negative or longer than a day.
struct Rule {
    RuleKind kind = RuleKind::MonthWeekDay;
    int day = 0;
    int week = 0;
    int month = 0;
    int64_t time = 2 * 3600;
};

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// A name ends at a digit, a sign, or the ',' or ';' that starts the rules.
const char *skipName(const char *p) {
    while (*p != '\0' && !(*p >= '0' && *p <= '9') && *p != ',' && *p != ';' && *p != '-' && *p != '+') ++p;
    return p;
}

// Decimal number in [min, max]; null on failure.
const char *getNumber(const char *p, int &value, int min, int max) {
    if (*p < '0' || *p > '9') return nullptr;
    int n = 0;
    while (*p >= '0' && *p <= '9') {
        n = n * 10 + (*p++ - '0');
        // Stopping as soon as max is passed also keeps n from overflowing on a long run of digits.
        if (n > max) return nullptr;
    }
    if (n < min) return nullptr;
    value = n;
    return p;
}

// hh[:mm[:ss]] as seconds.
const char *getSeconds(const char *p, int64_t &seconds) {
    int hours = 0, minutes = 0, secs = 0;
    p = getNumber(p, hours, 0, kMaxHours);
    if (p == nullptr) return nullptr;
    if (*p == ':') {
        p = getNumber(p + 1, minutes, 0, 59);
        if (p == nullptr) return nullptr;
        if (*p == ':') {
            p = getNumber(p + 1, secs, 0, 60);
            if (p == nullptr) return nullptr;
        }
    }
    // "5:30" gives 19800.
    seconds = int64_t{hours} * 3600 + minutes * 60 + secs;
    return p;
}

// [+|-]hh[:mm[:ss]], west of UTC positive.
const char *getOffset(const char *p, int64_t &offset) {
    bool negative = false;
    if (*p == '-') {
        negative = true;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    p = getSeconds(p, offset);
    // "EST5" yields 18000 and "CET-1" yields -3600. A missing number fails even after a sign.
    if (p != nullptr && negative) offset = -offset;
    return p;
}

const char *getRule(const char *p, Rule &rule) {
    if (*p == 'J') {
        rule.kind = RuleKind::JulianNoLeap;
        p = getNumber(p + 1, rule.day, 1, 365);
    } else if (*p == 'M') {
        rule.kind = RuleKind::MonthWeekDay;
        p = getNumber(p + 1, rule.month, 1, 12);
        // The pointer is tested before it is read, and the dot is skipped in the same step.
        if (p == nullptr || *p++ != '.') return nullptr;
        p = getNumber(p, rule.week, 1, 5);
        if (p == nullptr || *p++ != '.') return nullptr;
        p = getNumber(p, rule.day, 0, 6);
    } else if (*p >= '0' && *p <= '9') {
        rule.kind = RuleKind::ZeroBasedDay;
        p = getNumber(p, rule.day, 0, 365);
    } else {
        return nullptr;
    }
    if (p == nullptr) return nullptr;
    rule.time = 2 * 3600;
    // Uses the signed form, so "/-1" means 23:00 on the day before.
    if (*p == '/') p = getOffset(p + 1, rule.time);
    return p;
}

// Seconds from the start of the year to the rule's moment, in the local time before it.
int64_t ruleTimeInYear(int year, const Rule &rule) {
    static constexpr int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                              {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};
    int leap = isLeap(year) ? 1 : 0;
    int64_t day = 0;
    switch (rule.kind) {
        case RuleKind::JulianNoLeap:
            day = rule.day - 1;
            // Jn never counts 29 February, so J60 is 1 March in every year; in a leap year the
            // days from there on move by one.
            if (leap && rule.day >= 60) ++day;
            break;
        case RuleKind::ZeroBasedDay:
            // This form does count 29 February: day 59 is that day in a leap year and 1 March
            // otherwise.
            day = rule.day;
            break;
        case RuleKind::MonthWeekDay: {
            int64_t monthStart = 0;
            for (int m = 0; m < rule.month - 1; ++m) monthStart += kMonthDays[leap][m];
            // Weekday of the month's first day by Zeller's congruence (0 Sunday).
            int m1 = (rule.month + 9) % 12 + 1;
            // The formula numbers March as month 1 and counts January and February as months 11
            // and 12 of the year before.
            int yy0 = rule.month <= 2 ? year - 1 : year;
            int yy1 = yy0 / 100;
            int yy2 = yy0 % 100;
            // For March 2024: 2 + 1 + 24 + 6 + 5 - 40 = -2, which becomes 5, a Friday.
            int dow = ((26 * m1 - 2) / 10 + 1 + yy2 + yy2 / 4 + yy1 / 4 - 2 * yy1) % 7;
            if (dow < 0) dow += 7;
            // d counts from 0 within the month. For M3.2.0 in 2024, 0 - 5 becomes 2, and the
            // second week makes it 9, which is 10 March.
            int d = rule.day - dow;
            if (d < 0) d += 7;
            for (int w = 1; w < rule.week; ++w) {
                // Week 5 means the last such weekday, so the count stops before it leaves the
                // month: M10.5.0 in 2024 ends at d = 26, 27 October.
                if (d + 7 >= kMonthDays[leap][rule.month - 1]) break;
                d += 7;
            }
            day = monthStart + d;
            break;
        }
    }
    // No zone offset is included; the caller adds the one in force before the transition.
    return day * kSecondsPerDay + rule.time;
}

// Type 0 is standard and type 1 daylight, which the transition code relies on. The daylight name
// starts after the standard name and its terminator.
void setTwoTypes(ZoneState &state, int64_t stdOffset, int64_t dstOffset, size_t stdLength) {
    state.typeCount = 2;
    state.types[0] = ZoneType{static_cast<int32_t>(-stdOffset), false, 0, false, false};
    state.types[1] = ZoneType{static_cast<int32_t>(-dstOffset), true, static_cast<int>(stdLength + 1), false, false};
}

// Takes over the transitions of the "posixrules" file, moved to the given offsets.
bool applyPosixRules(ZoneState &state, int64_t stdOffset, int64_t dstOffset) {
    ZoneState rules;
    if (!loadZoneFile("posixrules", rules)) return false;
    state.timeCount = rules.timeCount;
    // The first pass leaves the file's last offsets here as starting values; the second pass then
    // replaces them as it meets each transition.
    int64_t theirStd = 0, theirDst = 0;
    for (int i = 0; i < rules.timeCount; ++i) {
        const ZoneType &type = rules.types[rules.typeIndexes[i]];
        if (type.isDst)
            theirDst = -type.utcOffset;
        else
            theirStd = -type.utcOffset;
    }
    bool inDst = false;
    for (int i = 0; i < rules.timeCount; ++i) {
        const ZoneType &type = rules.types[rules.typeIndexes[i]];
        int64_t at = rules.times[i];
        // A transition given in UTC stays where it is. Others keep their local clock time: a file
        // with standard offset 18000 and a zone with 28800 move a standard-time transition 10800
        // seconds later.
        if (!type.isUt) {
            // The transition was given in the wall clock in force before it.
            if (inDst && !type.isStd)
                at += dstOffset - theirDst;
            else
                at += stdOffset - theirStd;
        }
        state.times[i] = at;
        state.typeIndexes[i] = type.isDst ? 1 : 0;
        // Updated after the shift, because the shift depends on the clock before the transition.
        inDst = type.isDst;
        if (type.isDst)
            theirDst = -type.utcOffset;
        else
            theirStd = -type.utcOffset;
    }
    return true;
}

}  // namespace

bool parseRuleString(const char *name, ZoneState &state, bool lastDitch) {
    ZoneState parsed;
    const char *stdName = name;
    const char *p = name;
    size_t stdLength;
    int64_t stdOffset = 0;
    // As a last resort the whole name becomes the abbreviation of a zone with offset 0, without
    // any parsing.
    if (lastDitch) {
        stdLength = std::strlen(name);
        p += stdLength;
    } else {
        p = skipName(p);
        stdLength = p - stdName;
        if (stdLength < 3) return false;
        p = getOffset(p, stdOffset);
        if (p == nullptr) return false;
    }
    // Counts the terminator too, and is tested before the copy.
    if (stdLength + 1 > static_cast<size_t>(kMaxRuleChars)) return false;
    parsed.charCount = static_cast<int>(stdLength + 1);
    std::memcpy(parsed.chars.data(), stdName, stdLength);
    parsed.chars[stdLength] = '\0';
    // Without a daylight name the zone has one type and no transitions.
    if (*p == '\0') {
        parsed.typeCount = 1;
        parsed.types[0] = ZoneType{static_cast<int32_t>(-stdOffset), false, 0, false, false};
        state = parsed;
        return true;
    }
    const char *dstName = p;
    p = skipName(p);
    size_t dstLength = p - dstName;
    if (dstLength < 3) return false;
    if (stdLength + 1 + dstLength + 1 > static_cast<size_t>(kMaxRuleChars)) return false;
    std::memcpy(parsed.chars.data() + stdLength + 1, dstName, dstLength);
    parsed.chars[stdLength + 1 + dstLength] = '\0';
    parsed.charCount = static_cast<int>(stdLength + 1 + dstLength + 1);
    // One hour ahead of standard time unless the string says otherwise; with west positive that
    // means less, so EST5EDT gives 18000 and 14400.
    int64_t dstOffset = stdOffset - 3600;
    if (*p != '\0' && *p != ',' && *p != ';') {
        p = getOffset(p, dstOffset);
        if (p == nullptr) return false;
    }
    setTwoTypes(parsed, stdOffset, dstOffset, stdLength);
    if (*p == '\0') {
        if (!applyPosixRules(parsed, stdOffset, dstOffset)) return false;
        state = parsed;
        return true;
    }
    if (*p != ',' && *p != ';') return false;
    Rule start, end;
    p = getRule(p + 1, start);
    if (p == nullptr || *p++ != ',') return false;
    p = getRule(p, end);
    // Text left over after the second rule makes the whole string invalid.
    if (p == nullptr || *p != '\0') return false;

    int64_t yearStart = 0;  // 1 January 1970 00:00 UTC
    int count = 0;
    for (int year = kFirstRuleYear; year <= kLastRuleYear; ++year) {
        // The start is written in standard time and the end in daylight time. For EST5EDT, 02:00
        // thus becomes 07:00 UTC at the start and 06:00 UTC at the end.
        int64_t startAt = yearStart + ruleTimeInYear(year, start) + stdOffset;
        int64_t endAt = yearStart + ruleTimeInYear(year, end) + dstOffset;
        // Where daylight time spans the new year, the end comes first in the calendar year. The
        // entries must be stored in ascending order, because typeAt scans them that way.
        if (startAt > endAt) {
            parsed.times[count] = endAt;
            parsed.typeIndexes[count++] = 0;
            parsed.times[count] = startAt;
            parsed.typeIndexes[count++] = 1;
        } else {
            parsed.times[count] = startAt;
            parsed.typeIndexes[count++] = 1;
            parsed.times[count] = endAt;
            parsed.typeIndexes[count++] = 0;
        }
        yearStart += (isLeap(year) ? 366 : 365) * kSecondsPerDay;
    }
    // 68 years with two transitions each make 136 entries. After the last one typeAt stays with
    // its type.
    parsed.timeCount = count;
    state = parsed;
    return true;
}

}  // namespace tz
