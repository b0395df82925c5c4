// The assertion switch of debugging builds: fail hard (default), stay silent, or warn.
#pragma once

extern "C" {

// True when assertions are switched off (ASSERT_OFF holds a non-zero number).
int al_assert_off(void);

// Reports a failed assertion; returns 1 when the caller should stop (default mode),
// 0 when it may go on (ASSERT_OFF or ASSERT_WARN).
int al_assert_failure(const char *source, int line);

}  // extern "C"
