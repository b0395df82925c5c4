// The checkpoint log. Each record is one line of ':'-separated fields written with one write
// call, so that lines of processes sharing a file do not mix.
#include "al_1/chkpnt.h"

#include <fcntl.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/times.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "al_1/log.h"
#include "al_1/process_identity.h"
#include "al_1/qve_roots.h"
#include "al_1/qve_vars.h"
#include "hal/hal.h"
#include "tz/kelo_time.h"

namespace {

// Measures pieces of work and appends one line for each to a log file. ChkpntStart stores the
// clock, processor times and nesting level in the caller's record, and ChkpntStop takes the
// differences from it, formats the line and restores the level. The switch, file descriptor and
// level are shared by the whole process. The first ChkpntStart opens the log through ChkpntInit if
// that has not happened yet; ChkpntStop never opens it.
constexpr char kHeading[] =
    "DATE  :TIME .msec:LVL:deltaTim:deltaUsr:deltaSys:totalUsr:totalSys:tag                 :message\n";

int g_active = -1;  // -1 not yet decided, 0 off, 1 on
int g_fd = -1;
int g_level = 0;

std::string installation_root() {
    const char *root = get_qve();
    return root != nullptr ? root : "";
}
const char *program_name() {
    const char *name = log_get_progname();
    return name != nullptr ? name : "";
}
HAL_clock wall_clock() {
    HAL_clock now{};
    HAL_getclock(&now);
    return now;
}

#ifdef _WIN32
// The process's processor times in milliseconds, the clock ticks of the Windows build.
constexpr long kTicksPerSecond = 1000;

void processor_ticks(long &user, long &sys) {
    FILETIME created, ended, kernel, own;
    user = sys = 0;
    // A failed query leaves both times at 0.
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &own)) return;
    auto ms = [](const FILETIME &t) {
        // FILETIME counts units of 100 nanoseconds, so 25000000 becomes 2500 ms.
        return static_cast<long>(((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10000);
    };
    user = ms(own);
    sys = ms(kernel);
}
#else
const long kTicksPerSecond = sysconf(_SC_CLK_TCK);

void processor_ticks(long &user, long &sys) {
    struct tms t {};
    times(&t);
    user = static_cast<long>(t.tms_utime);
    sys = static_cast<long>(t.tms_stime);
}
#endif

void fill(ChkpntRec *rec) {
    HAL_clock now = wall_clock();
    rec->start_sec = now.seconds;
    rec->start_nsec = now.nanoseconds;
    processor_ticks(rec->start_user, rec->start_sys);
    rec->level = g_level;
}

std::string format_message(const char *format, va_list args) {
    va_list copy;
    // Measuring uses up an argument list, so it works on a copy and args stays fresh for the real
    // formatting.
    va_copy(copy, args);
    int size = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(size > 0 ? static_cast<size_t>(size) : 0, '\0');
    // The string already has size characters; the extra one is its terminator, where vsnprintf
    // puts the NUL. A formatting error gives a size below 0 and an empty message.
    if (size > 0) vsnprintf(text.data(), text.size() + 1, format, args);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

void write_record(const ChkpntRec &rec, const char *tag, const std::string &message) {
    HAL_clock now = wall_clock();
    long user, sys;
    processor_ticks(user, sys);
    const double ticks = static_cast<double>(kTicksPerSecond);
    // The nanosecond part may be negative and then borrows from the seconds: from 10 s 900000000
    // ns to 12 s 100000000 ns is 2 - 0.8 = 1.2 s.
    double elapsed = static_cast<double>(now.seconds - rec.start_sec) + (now.nanoseconds - rec.start_nsec) / 1e9;
    time_t stamp = now.seconds;
    struct tm t {};
    // When no local time is available, t stays zeroed and the date prints as 000100.
    if (const struct tm *local = kelo_localtime(&stamp)) t = *local;  // the user's own zone
    char head[160];
    // Levels are stored from 0 and printed from 1. Tick counts become seconds: 250 ticks at 100
    // per second print as 0002.500.
    snprintf(head, sizeof head,
             "%02d%02d%02d:%02d%02d%02d.%03d:%03d:%08.3f:%08.3f:%08.3f:%08.3f:%08.3f:", t.tm_year % 100, t.tm_mon + 1,
             t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, now.nanoseconds / 1000000, rec.level + 1, elapsed,
             (user - rec.start_user) / ticks, (sys - rec.start_sys) / ticks, user / ticks, sys / ticks);
    std::string line = head;
    line += tag != nullptr ? tag : "";
    line += ':';
    line += message;
    line += '\n';
    ssize_t written = write(g_fd, line.data(), line.size());
    (void)written;  // the log is best effort: a full disk must not stop the work it measures
}

}  // namespace

extern "C" {

int ChkpntInit(void) {
    if (g_active >= 0) return g_active;
    // Set before anything can fail, so a log that is off or cannot be opened stays off and is not
    // tried again.
    g_active = 0;
    const char *on = getvar("CHKPNT");
    if (on == nullptr || on[0] != '1') return 0;
    std::string path;
    const char *file = getvar("CHKPNT_FILE");
    if (file != nullptr && file[0] != '\0') {
        path = file;
    } else {
        char name[64];
        // The process number gives each process a file of its own; a file named by CHKPNT_FILE may
        // be shared, which is why it is opened for appending.
        snprintf(name, sizeof name, "/log/chkpnt%d.log", static_cast<int>(getpid()));
        path = installation_root() + name;
    }
    g_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (g_fd < 0) {
        LOG_MESG("Chkpnt", LOG_WARNING, "Failed to open file '%s'", path.c_str());
        return 0;
    }
    g_active = 1;
    ssize_t written = write(g_fd, kHeading, sizeof kHeading - 1);
    (void)written;
    // The opening line is measured against a record filled just now, so its deltas are close to
    // zero.
    ChkpntRec start;
    fill(&start);
    char message[128];
    snprintf(message, sizeof message, "progname=%s, pid=%d", program_name(), static_cast<int>(getpid()));
    write_record(start, "Start", message);
    return 1;
}

void ChkpntStart(ChkpntRec *rec) {
    if (ChkpntInit() != 1 || rec == nullptr) return;
    // The record must take the level before it is raised, because ChkpntStop restores that value.
    fill(rec);
    ++g_level;
}

void ChkpntStop(ChkpntRec *rec, const char *tag, const char *format, ...) {
    // While the log is off ChkpntStart leaves the record unfilled, so it must not be read here.
    if (g_active != 1 || rec == nullptr || format == nullptr) return;
    va_list args;
    va_start(args, format);
    std::string message = format_message(format, args);
    va_end(args);
    write_record(*rec, tag, message);
    // Restoring instead of counting down also corrects the level when an inner piece was never
    // stopped.
    g_level = rec->level;
}

}  // extern "C"
