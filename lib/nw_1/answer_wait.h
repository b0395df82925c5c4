// How long the transport waits for an answer: a peer whose failure must not end the process
// (a file server, the login daemon, the boot program before its first answer) for a fixed
// bound; a driver, while a statement with a time-out waits for it, until a little after the
// statement's deadline.
#pragma once

struct ipc_connect;

extern "C" {

// Seconds without data before such an exchange fails as a broken connection; 60, like the
// CAS client's bound. Not a setting: tests shorten it.
extern int ipc_answer_wait_seconds;
// The bound as the socket helpers take it: -1 (none) when it is not positive.
int ipc_answer_timeout(void);

// Seconds a driver is still waited for after the deadline: it was told the seconds left and
// may answer its own time-out first.
constexpr int IPC_DEADLINE_GRACE_SECONDS = 3;
// Sets the runtime-clock second (HAL_getclock) of the statement whose answer is waited for
// now, 0 for none, and returns the one before. A driver connection whose answer has not come
// IPC_DEADLINE_GRACE_SECONDS after it fails the read (not an in-process library, whose
// answer is made inside the request) and is out of step from then on.
int ipc_set_answer_deadline(int deadline);
// The driver connection that missed a deadline, or null. Nothing more is read from or sent
// to it: a late answer would be taken for the next request's.
ipc_connect *ipc_stalled_connection(void);
// Takes the lost-connection path (detach_on_io_error) of the stalled connection, which ends
// the process; returns at once when there is none. Called once the answer that reports the
// time-out has reached the client.
void ipc_end_stalled_connection(void);
// Tells whether c has bytes, its end or an error to read within milliseconds: above 0 yes,
// 0 not yet, below 0 with errno (EINTR: asked again).
typedef int (*IpcReadableFn)(ipc_connect *c, int milliseconds);
// For a channel's read: 1 when the read may go on (c's wait is not bounded by a deadline, or
// readable said c is ready before the grace after it ended); 0 with errno ETIMEDOUT when c is
// stalled, or nothing came by then (c is marked stalled, and that is logged).
int ipc_answer_before_deadline(ipc_connect *c, IpcReadableFn readable);

}  // extern "C"
