// Start-up of the runtime: one call names the program, installs the crash handlers, opens
// the log and binds the converter library.
#pragma once

extern "C" {

void log_set_progname(const char *name, int destinations);
// A non-zero reset sets both log paths anew even when they were set before.
void log_set_progname_ex(const char *name, int destinations, int reset);
// For programs that run before an installation user is known: character-set mode 1.
void log_set_progname_no_qve(const char *name, int destinations);
// The crash test of QVE_Trigger_Crash; both return the previous setting.
int log_set_enable_crashtest(int enable);
int log_get_enable_crashtest(void);

void enable_FPE_traps(void);
void flt_clear_exception_flag(void);

}  // extern "C"
