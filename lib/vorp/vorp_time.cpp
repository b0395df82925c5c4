// The writers' clock and the time helpers.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "hal/hal.h"
#include "tz/kelo_time.h"
#include "vorp/vorp.h"

namespace {

// Supplies the time for the record writers and turns times into text. Readings go through g_clock,
// which is the HAL clock unless vorp_set_clock installs another, and differences and thresholds
// count in microseconds. vorp_time_str expands the fraction codes itself and leaves the rest of
// the format to kelo_strftime.
int wallClock(vorp_time *now) {
    HAL_clock clock{};
    int result = HAL_getclock(&clock);
    now->seconds = clock.seconds;
    now->nanoseconds = clock.nanoseconds;
    return result;
}

VorpClock g_clock = wallClock;

constexpr int kMaxDigits = 6;

// The format with each "%s" made the first three digits of the microseconds and each "%Ns"
// the first N (at most 6).
std::string withFraction(const char *format, int microseconds) {
    char digits[8];
    // 1234 microseconds become "001234", so "%s" yields "001" and "%5s" yields "00123". The value
    // must lie in 0 to 999999, which the caller ensures.
    std::snprintf(digits, sizeof digits, "%06d", microseconds);
    std::string out;
    for (const char *p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            out += *p;
            continue;
        }
        const char *q = p + 1;
        int count = 0;
        while (*q >= '0' && *q <= '9') count = count * 10 + (*q++ - '0');
        if (*q == 's') {
            if (q == p + 1) count = 3;
            out.append(digits, static_cast<size_t>(count < kMaxDigits ? count : kMaxDigits));
            p = q;
        } else {
            out += *p;
            // Both characters of "%%" are copied together, so the second one cannot begin a
            // fraction code: "%%s" stays as it is.
            if (*(p + 1) == '%') out += *++p;
        }
    }
    return out;
}

}  // namespace

extern "C" {

const int vorp_ticks_per_second = 1000000;

void vorp_set_clock(VorpClock clock) { g_clock = clock != nullptr ? clock : wallClock; }

void vorp_get_clock(vorp_time *now) {
    // A failed reading counts as time zero, not as whatever the clock left behind.
    if (g_clock(now) != 0) *now = vorp_time{};
}

long vorp_time_diff(const vorp_time *earlier, const vorp_time *later) {
    // The nanosecond part may be negative: from 1.9 s to 2.1 s it is 1000000 - 800000 = 200000.
    return (static_cast<long>(later->seconds) - earlier->seconds) * 1000000L +
           (static_cast<long>(later->nanoseconds) - earlier->nanoseconds) / 1000;
}

double vorp_time_to_secs(long microseconds) { return static_cast<double>(microseconds) / 1e6; }

long vorp_secs_to_time(double seconds) {
    // Written as a negation so that NaN, which fails every comparison, also gives -1.
    if (!(seconds >= 0)) return -1;
    double micros = seconds * 1e6;
    // Converting a double too large for long is undefined, so the limit lies just below the 64-bit
    // maximum.
    if (micros >= 9.2e18) return -1;
    return static_cast<long>(micros);
}

const char *vorp_time_str(const vorp_time *stamp, const char *format) {
    // The result lives in this one buffer, so the next call overwrites it.
    static char text[32];
    vorp_time now;
    if (stamp == nullptr) {
        vorp_get_clock(&now);
        stamp = &now;
    }
    int micros = stamp->nanoseconds / 1000;
    if (micros < 0 || micros > 999999) micros = 0;
    std::string pattern = withFraction(format != nullptr ? format : "%Y/%m/%d %T.%s", micros);
    time_t seconds = stamp->seconds;
    struct tm *broken = kelo_localtime(&seconds);
    // A result of 0 leaves the buffer unspecified, so it is made an empty string.
    if (broken == nullptr || kelo_strftime(text, sizeof text, pattern.c_str(), broken) == 0) text[0] = '\0';
    return text;
}

}  // extern "C"
