// Dates as day numbers (day 1 = 1 January of year 1, proleptic Gregorian), weeks, date
// patterns, UTC time stamps and the current date in the program's own zone.
#pragma once

#include <ctime>

constexpr int kLastDayNumber = 3652059;  // 31 December 9999

extern "C" {

int leap_year(int year);
// -1 for a month or day out of range.
int date_to_num(int year, int month, int day);
// -1 for a day number outside 1..kLastDayNumber, else 0.
int num_to_date(int day_number, int *year, int *month, int *day);
// Days from 1 January of year 1 through 31 December of year.
int days_in_year(int year);

int date_num(void);
int date_num_utc(void);
// The shared broken-down record with the month counted from 1.
struct tm *al_getdate(void);
struct tm *al_getdate_utc(void);
// Twelve digits: month, day, year mod 100, hour, minute, second.
void dte(char *buffer);

// DD day, MM month, YY year in two digits, YYYY in four; other characters copied.
int format_date(int day_number, const char *pattern, char *buffer);
// 0 for "" or "0", -1 for an invalid date, else the day number.
int str_to_date(const char *text, const char *pattern);

int al_pack_utc(int year, int month, int day, int hour, int minute, int second, time_t *result);
int al_unpack_utc(time_t stamp, int *year, int *month, int *day, int *hour, int *minute, int *second);
// 0, or 1 when the day number is invalid or the time cannot be converted.
int al_local_to_utc(int *day_out, int *seconds_out, int day_number, int seconds_in_day);
int al_utc_to_local(int *day_out, int *seconds_out, int day_number, int seconds_in_day);

int last_day_of_first_week(int year);
int last_week_of_year(int year);
void set_first_day_of_week(int day);
// Weekday in the numbering of the offset (default 1 Sunday .. 7 Saturday); week_year may be null.
int num_to_week(int day_number, char *buffer, int *weekday, int *day_of_year, int *week, int *week_year);
int week_to_num(int week, int year, int weekday);
// text "%2d%2d%2d": day, month, two-digit year (below 80: 20xx).
void gregdate(const char *text, char *buffer, int *weekday, int *day_of_year, int *week);
int w_to_dat(int week, int year, int weekday, char *buffer);

}  // extern "C"
