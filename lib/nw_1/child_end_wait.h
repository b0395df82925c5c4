// How long the close of a local driver's channel waits for the driver to end before ending
// it: a driver that ignores the end of its input must not hold the log-off or a failed start.
#pragma once

extern "C" {

// Seconds the close waits for the child; 60. Not a setting: tests shorten it.
extern int ipc_child_end_wait_seconds;
// Reaps the child pid; when it has not ended within ipc_child_end_wait_seconds it is sent
// SIGTERM and, if it is still there after a short grace, SIGKILL (both logged).
void ipc_reap_child(int pid);

}  // extern "C"
