// The program's own time zone and conversions between UTC seconds and broken-down time.
// Local time here is never the host's: it is the zone named by kelo_timezone_set.
#pragma once

#include <cstddef>
#include <ctime>

extern "C" {

// Standard and daylight abbreviations of the loaded zone ("WILDABBR" until one is loaded).
extern char *kelo_tzname[2];
// Seconds west of UTC of the zone's standard time.
extern long kelo_timezone;
// 1 when the zone has daylight time.
extern int kelo_daylight;

// Sets the own zone name (at most 50 characters kept); takes effect at the next conversion.
void kelo_timezone_set(const char *name);
void kelo_timezone_get(char *buffer, size_t size);
// 1 when the name loads as a zone file or a rule string; the loaded zone is not touched.
int kelo_timezone_is_valid(const char *name);
// Makes the loaded zone match the own zone name.
void kelo_tzset(void);

// Both return one shared record, overwritten by the next call of either.
struct tm *kelo_localtime(const time_t *timep);
struct tm *kelo_gmtime(const time_t *timep);
// Normalise the record and return its time stamp, or -1 when no time matches.
time_t kelo_mktime(struct tm *tmp);
time_t kelo_timegm(struct tm *tmp);

char *kelo_ctime(const time_t *timep);
char *kelo_asctime(const struct tm *tmp);
// strftime in the C locale; 0 when the result with its terminator does not fit.
size_t kelo_strftime(char *buffer, size_t size, const char *format, const struct tm *tmp);

}  // extern "C"
