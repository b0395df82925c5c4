/*
 * Polls the child every 10 ms against a steady clock, which changes of the system time do not
 * move.
 */
#include "child_exit.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

namespace zamo_test {

int exitStatusWithin(pid_t child, int seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    // SIGKILL cannot be caught, so this wait ends and no zombie stays.
    waitpid(child, &status, 0);
    return -1;
}

}  // namespace zamo_test
