// The current date and time in the own zone and in UTC.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "al_1/log.h"
#include "tz/dates.h"
#include "tz/kelo_time.h"

namespace {

// Reads the realtime clock once per call, converts the reading in the own zone or in UTC, and
// hands it out as a record, a day number or a text stamp. A failing clock is logged and ends the
// process, so no later step works on an unread time.
time_t currentTime() {
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        LOG_MESG("al_getdate", 0, "Fatal error getting current time (error %d)", errno);
        std::exit(1);
    }
    return now.tv_sec;
}

// Changes the record in place: its month then runs from 1 to 12, which kelo_mktime would read as
// one month too late.
struct tm *withMonthFromOne(struct tm *t) {
    if (t != nullptr) ++t->tm_mon;
    return t;
}

int dayNumberOf(const struct tm *t) {
    return t == nullptr ? -1 : date_to_num(t->tm_year + 1900, t->tm_mon + 1, t->tm_mday);
}

}  // namespace

extern "C" struct tm *al_getdate(void) {
    time_t now = currentTime();
    return withMonthFromOne(kelo_localtime(&now));
}

extern "C" struct tm *al_getdate_utc(void) {
    time_t now = currentTime();
    return withMonthFromOne(kelo_gmtime(&now));
}

extern "C" int date_num(void) {
    time_t now = currentTime();
    return dayNumberOf(kelo_localtime(&now));
}

extern "C" int date_num_utc(void) {
    time_t now = currentTime();
    return dayNumberOf(kelo_gmtime(&now));
}

// The buffer needs 13 bytes: 5 March 2024, 14:07:09 becomes 030524140709 and a terminator.
extern "C" void dte(char *buffer) {
    time_t now = currentTime();
    const struct tm *t = kelo_localtime(&now);
    std::sprintf(buffer, "%02d%02d%02d%02d%02d%02d", t->tm_mon + 1, t->tm_mday, t->tm_year % 100, t->tm_hour, t->tm_min,
                 t->tm_sec);
}
