// How long the transport waits for an answer of a peer whose failure must not end the
// process: a file server, the login daemon, the boot program before its first answer.
#pragma once

extern "C" {

// Seconds without data before such an exchange fails as a broken connection; 60, like the
// CAS client's bound. Not a setting: tests shorten it.
extern int ipc_answer_wait_seconds;
// The bound as the socket helpers take it: -1 (none) when it is not positive.
int ipc_answer_timeout(void);

}  // extern "C"
