// Text forms of broken-down time in the C locale: asctime, ctime and strftime.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tz/kelo_time.h"

namespace {

// Turns a broken-down time into text. For strftime a Formatter walks the format, collects the text
// in a string and expands compound conversions by running a shorter format through the same walk;
// afterwards the length is checked and the text copied to the caller. The walk also keeps the
// strongest two-digit-year warning, which is reported before the copy. The ctime form converts to
// local time and hands the record to asctime, which writes to one static buffer. Zone names come
// from kelo_tzname, so the zone must be loaded beforehand.
constexpr const char *kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char *kLongMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
constexpr const char *kShortDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char *kLongDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Which two-digit-year warning a format earns.
enum YearWarning { kNoWarning = 0, kCurrentLocale = 1, kAllLocales = 2 };

// Keeps a record with fields out of range from reading past the table; count must be the length of
// names.
const char *pick(const char *const *names, int index, int count) {
    return index >= 0 && index < count ? names[index] : "?";
}

bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

struct IsoWeek {
    int year;
    int week;
};

// ISO 8601 week and week-based year of a record.
IsoWeek isoWeek(const struct tm &t) {
    int year = t.tm_year + 1900;
    int yday = t.tm_yday;
    int wday = t.tm_wday;
    // The day is tried in its own calendar year first. If it lies before week 1, it is numbered as
    // a day of the year before and tried again.
    for (;;) {
        int length = isLeap(year) ? 366 : 365;
        // Day of the year (0-based) on which week 1 begins (its Monday).
        int bot = ((yday + 11 - wday) % 7) - 3;
        // The day, counted in this year, on which week 1 of the next year begins. The weekday of 1
        // January moves on by length % 7, so the start moves back by as much and is wrapped into
        // -3 to 3 before the year's length is added.
        int top = bot - (length % 7);
        if (top < -3) top += 7;
        top += length;
        // Tuesday 31 December 2024 is day 365 and top is 364, so it belongs to week 1 of 2025.
        if (yday >= top) {
            ++year;
            return {year, 1};
        }
        if (yday >= bot) return {year, 1 + (yday - bot) / 7};
        --year;
        // Friday 1 January 2021 is day 0, but week 1 begins on day 3. As day 366 of 2020, whose
        // week 1 begins on day -2, it gives 1 + 368 / 7 = 53.
        yday += isLeap(year) ? 366 : 365;
    }
}

class Formatter {
public:
    // Only a reference is kept, so the record must outlive the formatter.
    Formatter(const struct tm &t) : t_(t) {}

    // Appends to the text gathered so far, which lets conversion() call it again for compound
    // forms.
    void run(const char *format) {
        for (const char *p = format; *p != '\0'; ++p) {
            if (*p != '%') {
                out_ += *p;
                continue;
            }
            // A lone percent sign at the end of the format is kept as text.
            if (p[1] == '\0') {
                out_ += '%';
                break;
            }
            ++p;
            while (*p == 'E' || *p == 'O') ++p;
            // A format that ends after a modifier, such as "%E", adds nothing. Leaving here also
            // keeps the loop from stepping over the terminating null.
            if (*p == '\0') break;
            conversion(*p);
        }
    }

    const std::string &text() const { return out_; }
    int warning() const { return warning_; }

private:
    // The parameter widens int fields to long, so each form passed in must use the l modifier.
    void number(const char *form, long value) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, form, value);
        out_ += buffer;
    }
    void mark(int level) {
        if (level > warning_) warning_ = level;
    }
    // A locale's own date form: its two-digit years depend on the current locale only.
    void runLocaleForm(const char *form) {
        // The inner run may raise the warning to all locales because of its %y. The level from
        // before is put back, raised to the current locale at least: "%x" alone earns that level,
        // while "%y %x" stays at all locales.
        int outer = warning_;
        run(form);
        warning_ = outer > kCurrentLocale ? outer : kCurrentLocale;
    }
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    int twelveHour() const { return t_.tm_hour % 12 == 0 ? 12 : t_.tm_hour % 12; }

    void conversion(char c) {
        int year = t_.tm_year + 1900;
        switch (c) {
            case 'A':
                out_ += pick(kLongDays, t_.tm_wday, 7);
                break;
            case 'a':
                out_ += pick(kShortDays, t_.tm_wday, 7);
                break;
            case 'B':
                out_ += pick(kLongMonths, t_.tm_mon, 12);
                break;
            case 'b':
            case 'h':
                out_ += pick(kShortMonths, t_.tm_mon, 12);
                break;
            case 'C':
                number("%02ld", year / 100);
                break;
            case 'c':
                runLocaleForm("%D %X");
                break;
            case 'D':
                mark(kAllLocales);
                run("%m/%d/%y");
                break;
            case 'd':
                number("%02ld", t_.tm_mday);
                break;
            case 'e':
                number("%2ld", t_.tm_mday);
                break;
            case 'G':
                number("%04ld", isoWeek(t_).year);
                break;
            case 'g':
                mark(kAllLocales);
                number("%02ld", ((isoWeek(t_).year % 100) + 100) % 100);
                break;
            case 'V':
                number("%02ld", isoWeek(t_).week);
                break;
            case 'H':
                number("%02ld", t_.tm_hour);
                break;
            case 'I':
                number("%02ld", twelveHour());
                break;
            case 'j':
                number("%03ld", t_.tm_yday + 1);
                break;
            case 'k':
                number("%2ld", t_.tm_hour);
                break;
            case 'l':
                number("%2ld", twelveHour());
                break;
            case 'M':
                number("%02ld", t_.tm_min);
                break;
            case 'm':
                number("%02ld", t_.tm_mon + 1);
                break;
            case 'n':
                out_ += '\n';
                break;
            case 'p':
                out_ += t_.tm_hour >= 12 ? "PM" : "AM";
                break;
            case 'R':
                run("%H:%M");
                break;
            case 'r':
                run("%I:%M:%S %p");
                break;
            case 'S':
                number("%02ld", t_.tm_sec);
                break;
            case 's': {
                // kelo_mktime normalises the record it is given, so it works on a copy and the
                // caller's record stays as it was.
                struct tm copy = t_;
                number("%ld", static_cast<long>(kelo_mktime(&copy)));
                break;
            }
            case 'T':
                run("%H:%M:%S");
                break;
            case 't':
                out_ += '\t';
                break;
            case 'U':
                // Weeks start on Sunday, and days before the first Sunday are in week 0. For year
                // day 33, a Tuesday, this is (33 + 7 - 2) / 7 = 5.
                number("%02ld", (t_.tm_yday + 7 - t_.tm_wday) / 7);
                break;
            case 'u':
                number("%ld", t_.tm_wday == 0 ? 7 : t_.tm_wday);
                break;
            case 'v':
                run("%e-%b-%Y");
                break;
            case 'W':
                // The same count with weeks from Monday: (tm_wday + 6) % 7 makes Monday 0 and
                // Sunday 6.
                number("%02ld", (t_.tm_yday + 7 - (t_.tm_wday + 6) % 7) / 7);
                break;
            case 'w':
                number("%ld", t_.tm_wday);
                break;
            case 'X':
                run("%H:%M:%S");
                break;
            case 'x':
                runLocaleForm("%m/%d/%y");
                break;
            case 'y':
                mark(kAllLocales);
                // The remainder of a negative year is negative in C++. Adding 100 brings it back
                // to 0 to 99, so year -5 gives 95.
                number("%02ld", ((year % 100) + 100) % 100);
                break;
            case 'Y':
                number("%04ld", year);
                break;
            case 'Z':
                // The flag is the index into the two names, so a value other than 0 or 1 must not
                // reach the array.
                out_ += t_.tm_isdst == 0 || t_.tm_isdst == 1 ? kelo_tzname[t_.tm_isdst] : "?";
                break;
            case '+':
                run("%a %b %e %H:%M:%S %Z %Y");
                break;
            default:
                // An unknown letter is printed without its percent sign, and "%%" also ends here
                // and gives one percent sign.
                out_ += c;
                break;
        }
    }

    const struct tm &t_;
    std::string out_;
    int warning_ = kNoWarning;
};

void warnTwoDigitYears(const char *format, int warning) {
    if (warning == kNoWarning || std::getenv("CHECK_STRFTIME_FORMATS_FOR_TWO_DIGIT_YEARS") == nullptr) return;
    std::fputc('\n', stderr);
    if (format != nullptr)
        std::fprintf(stderr, "strftime format \"%s\" ", format);
    else
        std::fputs("NULL strftime format ", stderr);
    std::fputs("yields only two digits of years in ", stderr);
    std::fputs(warning == kAllLocales ? "all locales" : "the current locale", stderr);
    std::fputc('\n', stderr);
}

}  // namespace

extern "C" char *kelo_asctime(const struct tm *tmp) {
    // Shared by all calls, kelo_ctime included: the next call overwrites the text returned before.
    static char buffer[64];
    if (tmp == nullptr) return nullptr;
    const char *day = tmp->tm_wday >= 0 && tmp->tm_wday < 7 ? kShortDays[tmp->tm_wday] : "???";
    const char *month = tmp->tm_mon >= 0 && tmp->tm_mon < 12 ? kShortMonths[tmp->tm_mon] : "???";
    std::snprintf(buffer, sizeof buffer, "%.3s %.3s%3d %02d:%02d:%02d %ld\n", day, month, tmp->tm_mday, tmp->tm_hour,
                  tmp->tm_min, tmp->tm_sec, tmp->tm_year + 1900L);
    return buffer;
}

extern "C" char *kelo_ctime(const time_t *timep) {
    struct tm *local = kelo_localtime(timep);
    // A failed conversion is passed on as null.
    return local == nullptr ? nullptr : kelo_asctime(local);
}

extern "C" size_t kelo_strftime(char *buffer, size_t size, const char *format, const struct tm *tmp) {
    if (buffer == nullptr || tmp == nullptr) return 0;
    Formatter formatter(*tmp);
    formatter.run(format == nullptr ? "%c" : format);
    // Gets the caller's own format, so that a null one is reported as such and not as "%c". The
    // warning appears even if the text turns out not to fit.
    warnTwoDigitYears(format, formatter.warning());
    const std::string &text = formatter.text();
    // The terminating null needs room too. Text that does not fit leaves the buffer untouched, and
    // the 0 returned is the same as for an empty result.
    if (text.size() + 1 > size) return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return text.size();
}
