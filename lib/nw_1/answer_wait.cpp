// The bound on a wait for a daemon's, boot program's or file server's answer.
#include "nw_1/answer_wait.h"

extern "C" {

int ipc_answer_wait_seconds = 60;

int ipc_answer_timeout(void) { return ipc_answer_wait_seconds > 0 ? ipc_answer_wait_seconds : -1; }

}  // extern "C"
