// Assertion mode (1 stop, 2 off, 3 warn), read once from ASSERT_OFF and ASSERT_WARN.
#include "al_1/assertion.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "al_1/log.h"

namespace {

bool env_number_set(const char *name) {
    const char *value = getenv(name);
    return value != nullptr && atoi(value) != 0;
}

int assertion_mode() {
    static const int mode = env_number_set("ASSERT_OFF") ? 2 : env_number_set("ASSERT_WARN") ? 3 : 1;
    return mode;
}

}  // namespace

extern "C" int al_assert_off(void) { return assertion_mode() == 2; }

extern "C" int al_assert_failure(const char *source, int line) {
    log_mesg(__FILE__, __LINE__, "Assertion", 0, "Assertion failed! Source: %s Line:%d\n", source, line);
    fprintf(stderr, "Assertion failed! Source: %s Line:%d\n", source, line);
    if (assertion_mode() != 1) return 0;
    // The caller is about to stop: let a crash dump directly, without the crash handler.
    signal(SIGSEGV, SIG_DFL);
#ifdef SIGBUS
    signal(SIGBUS, SIG_DFL);
#endif
    return 1;
}

extern "C" void al_check_failed(const char *source, int line) {
    if (al_assert_failure(source, line)) abort();
}
