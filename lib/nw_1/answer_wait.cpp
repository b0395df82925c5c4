// The bounds on the waits for a daemon's, boot program's, file server's or driver's answer.
#include "nw_1/answer_wait.h"

#include <cerrno>

#include "al_1/log.h"
#include "hal/hal.h"
#include "nw_1/ipc.h"

namespace {
int sDeadline = 0;
ipc_connect *sStalled = nullptr;

bool boundByDeadline(const ipc_connect *c) {
    return sDeadline > 0 && (c->flags & IPC_CLIENT) && !(c->flags & (IPC_TOLERATE_ERRORS | IPC_INPROCESS));
}

// Milliseconds until the end of the grace's last second; 0 when it has passed, -1 (no bound)
// without a clock.
long long millisecondsLeft() {
    HAL_clock now{};
    if (HAL_getclock(&now) != 0) return -1;
    const long long end = (static_cast<long long>(sDeadline) + IPC_DEADLINE_GRACE_SECONDS + 1) * 1000;
    const long long left = end - (static_cast<long long>(now.seconds) * 1000 + now.nanoseconds / 1000000);
    return left > 0 ? left : 0;
}
}  // namespace

extern "C" {

int ipc_answer_wait_seconds = 60;

int ipc_answer_timeout(void) { return ipc_answer_wait_seconds > 0 ? ipc_answer_wait_seconds : -1; }

int ipc_set_answer_deadline(int deadline) {
    const int before = sDeadline;
    sDeadline = deadline > 0 ? deadline : 0;
    return before;
}

ipc_connect *ipc_stalled_connection(void) { return sStalled; }

void ipc_end_stalled_connection(void) {
    ipc_connect *c = sStalled;
    if (c == nullptr) return;
    sStalled = nullptr;
    detach_on_io_error(c);
}

int ipc_answer_before_deadline(ipc_connect *c, IpcReadableFn readable) {
    if (c != sStalled) {
        for (;;) {
            const long long left = boundByDeadline(c) ? millisecondsLeft() : -1;
            if (left < 0) return 1;
            constexpr long long kSlice = 60000;  // the waits take an int; the clock is asked again after each slice
            const int r = readable(c, static_cast<int>(left < kSlice ? left : kSlice));
            if (r < 0 && errno == EINTR) continue;
            if (r != 0) return 1;  // data, the end or an error: the read tells which
            if (left < kSlice) break;
        }
        LOG_MESG("IPC", LOG_DEST_FILE, "Driver did not answer within %d seconds after the query's time-out",
                 IPC_DEADLINE_GRACE_SECONDS);
        sStalled = c;
    }
    // Not a lost connection yet: the statement first answers its time-out.
    errno = ETIMEDOUT;
    return 0;
}

}  // extern "C"
