// Waiting for a child process of a test with a deadline, so that a stuck child fails the test.
#pragma once

#include <sys/types.h>

namespace zamo_test {

// The exit status of child, or -1 when it was ended by a signal or has not ended within
// seconds (it is then killed and reaped).
int exitStatusWithin(pid_t child, int seconds);

}  // namespace zamo_test
