// Reaping a local driver after its channel's close, with a bound on the wait.
#include <sys/wait.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <csignal>

#include "al_1/log.h"
#include "nw_1/child_end_wait.h"

namespace {

constexpr auto kGrace = std::chrono::seconds(2);

// True once pid is reaped (or is no child to reap) within the time given.
bool reaped_within(int pid, std::chrono::steady_clock::duration limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    long pause_ns = 100'000;  // most drivers end at once: look often at first
    for (;;) {
        int status;
        int r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) return true;
        if (r == 0 && std::chrono::steady_clock::now() >= deadline) return false;
        timespec pause{0, pause_ns};
        nanosleep(&pause, nullptr);
        if (pause_ns < 20'000'000) pause_ns *= 2;
    }
}

}  // namespace

extern "C" {

int ipc_child_end_wait_seconds = 60;

void ipc_reap_child(int pid) {
    if (reaped_within(pid, std::chrono::seconds(ipc_child_end_wait_seconds > 0 ? ipc_child_end_wait_seconds : 0)))
        return;
    LOG_MESG("IPC", LOG_DEST_FILE, "Server process %d did not end %d s after its channel was closed: SIGTERM\n", pid,
             ipc_child_end_wait_seconds);
    kill(pid, SIGTERM);
    if (reaped_within(pid, kGrace)) return;
    LOG_MESG("IPC", LOG_DEST_FILE, "Server process %d did not end at SIGTERM: SIGKILL\n", pid);
    kill(pid, SIGKILL);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // extern "C"
