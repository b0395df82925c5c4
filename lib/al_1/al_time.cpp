// The current time and sleeping with select, as start-up provides them.
#include "al_1/al_time.h"

#include <sys/select.h>

#include <cerrno>

namespace {

void waitMicroseconds(long microseconds) {
    if (microseconds <= 0) return;
    struct timeval timeout;
    timeout.tv_sec = microseconds / 1000000;
    timeout.tv_usec = microseconds % 1000000;
    int saved = errno;
    select(0, nullptr, nullptr, nullptr, &timeout);
    errno = saved;
}

}  // namespace

extern "C" time_t al_time(time_t *out) {
    time_t now = time(nullptr);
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
