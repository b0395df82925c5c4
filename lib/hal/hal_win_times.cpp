// times and the tick rate over GetProcessTimes and the tick count.
#include <windows.h>

#include <errno.h>
#include <sys/times.h>

namespace {

// Both the process times and the elapsed time are scaled by this, and sysconf reports it, so
// callers that divide by the reported rate get seconds.
constexpr long kTicksPerSecond = 100;

// FILETIME counts 100-nanosecond units.
clock_t ticks(const FILETIME &time) {
    ULARGE_INTEGER value{};
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    // A tick is 10000000 / 100 = 100000 units, so 1.5 seconds, or 15000000 units, give 150; part
    // ticks are dropped.
    return static_cast<clock_t>(value.QuadPart / (10000000 / kTicksPerSecond));
}

}  // namespace

clock_t times(struct tms *buffer) {
    FILETIME created, exited, kernel, user;
    if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
        buffer->tms_utime = ticks(user);
        buffer->tms_stime = ticks(kernel);
    } else {
        buffer->tms_utime = buffer->tms_stime = 0;
    }
    // Times of child processes are not gathered and are reported as 0.
    buffer->tms_cutime = buffer->tms_cstime = 0;
    // The result counts from the system's start, in steps of 1000 / 100 = 10 milliseconds, so only
    // differences between calls measure elapsed time.
    return static_cast<clock_t>(GetTickCount64() / (1000 / kTicksPerSecond));
}

long sysconf(int name) {
    if (name == _SC_CLK_TCK) return kTicksPerSecond;
    errno = EINVAL;
    return -1;
}
