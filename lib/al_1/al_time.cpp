// The current time (the system's, or the installation's shared clock) and sleeping with
// select, as start-up provides them.
#include "al_1/al_time.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/select.h>
#endif

#include <cerrno>

#include "al_1/shm.h"
#include "al_1/shm_layout.h"

namespace {

// The installation's shared clock record {seconds, on}, as found at the first call.
const long *sharedClock() {
    static bool looked = false;
    static const long *cell = nullptr;
    if (!looked) {
        looked = true;
        if (qshellptrs != nullptr) cell = static_cast<const long *>(qshellptrs[kShmSlotClock]);
    }
    return cell;
}

void waitMicroseconds(long microseconds) {
    if (microseconds <= 0) return;
#ifdef _WIN32
    Sleep(static_cast<DWORD>((microseconds + 999) / 1000));
#else
    struct timeval timeout;
    timeout.tv_sec = microseconds / 1000000;
    timeout.tv_usec = microseconds % 1000000;
    int saved = errno;
    select(0, nullptr, nullptr, nullptr, &timeout);
    errno = saved;
#endif
}

}  // namespace

extern "C" time_t al_time(time_t *out) {
    const long *clock = sharedClock();
    time_t now = clock != nullptr && clock[1] != 0 ? static_cast<time_t>(clock[0]) : time(nullptr);
    if (out != nullptr) *out = now;
    return now;
}

extern "C" long al_msleep(long milliseconds) {
    waitMicroseconds(milliseconds * 1000);
    return milliseconds;
}

extern "C" long al_usleep(long microseconds) {
    waitMicroseconds(microseconds);
    return microseconds;
}
