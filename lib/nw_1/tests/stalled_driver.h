// What both systems' channels do with a driver silent past its statement's deadline: the read
// ends a few seconds after it without taking the lost-connection path, nothing more is read
// from the channel, and only ipc_end_stalled_connection takes that path.
#pragma once

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "hal/hal.h"
#include "nw_1/answer_wait.h"
#include "nw_1/ipc.h"

namespace nw_test {

// For a death test: c is a driver's channel whose peer answer_late writes one byte to (true
// when written), 4 s from now. Prints "given up" and ends the process through the
// lost-connection path, whose callback prints "callback ran"; any other exit code names the
// step that failed.
template <typename AnswerLate>
[[noreturn]] void give_up_then_lose(ipc_connect *c, AnswerLate answer_late) {
    IpcSetOnTermination(
        c->input, [](Stream *, void *) { fprintf(stderr, "callback ran\n"); }, nullptr);
    HAL_clock now{};
    HAL_getclock(&now);
    // The grace ends within a second of now.
    ipc_set_answer_deadline(now.seconds - IPC_DEADLINE_GRACE_SECONDS);
    std::thread late([answer_late] {
        std::this_thread::sleep_for(std::chrono::seconds(4));
        if (!answer_late()) exit(6);
    });
    char byte = 0;
    const auto start = std::chrono::steady_clock::now();
    if (fd_read(c, &byte, 1) != -1 || errno != ETIMEDOUT) exit(2);
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(3)) exit(3);
    if (ipc_stalled_connection() != c) exit(4);
    // The late answer is never taken for the next one.
    late.join();
    ipc_set_answer_deadline(0);
    if (fd_read(c, &byte, 1) != -1) exit(5);
    fprintf(stderr, "given up\n");
    ipc_end_stalled_connection();
    exit(0);
}

}  // namespace nw_test
