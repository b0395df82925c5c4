// The assertion switch of debugging builds: fail hard (default), stay silent, or warn;
// AL_CHECK, the invariant check on top of it.
#pragma once

extern "C" {

// True when assertions are switched off (ASSERT_OFF holds a non-zero number).
int al_assert_off(void);

// Reports a failed assertion; returns 1 when the caller should stop (default mode),
// 0 when it may go on (ASSERT_OFF or ASSERT_WARN).
int al_assert_failure(const char *source, int line);

// Reports a failed AL_CHECK through al_assert_failure and aborts when that says to stop.
void al_check_failed(const char *source, int line);

}  // extern "C"

// Checks an invariant in debugging builds; compiled out when NDEBUG is defined, so the
// condition must have no effect the program relies on.
#ifdef NDEBUG
#define AL_CHECK(condition) ((void)0)
#else
#define AL_CHECK(condition) ((condition) ? (void)0 : al_check_failed(__FILE__, __LINE__))
#endif
