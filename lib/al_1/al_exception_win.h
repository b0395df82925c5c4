// Crash reports of the Windows build: the unhandled-exception filter, the report with its
// symbolic stack trace and minidump, and the run-time library's invalid-parameter handler.
#pragma once

#include <windows.h>

extern "C" {

// Installs al_exception_filter (keeping the previous filter) and reads MINIDUMP_TYPE.
void al_install_exception_filter(void);
// Puts the filter back in place, or the one that was there before it.
void al_set_exception_filter(void);
void al_restore_exception_filter(void);
// The first crash: emergency callbacks, the report, ExitProcess(0xFFFFFFFF); later calls
// let the search go on.
LONG WINAPI al_exception_filter(EXCEPTION_POINTERS *exception);
// Writes "Stack trace" into the log: the exception, the stack trace and the minidump.
void al_exception_report(EXCEPTION_POINTERS *exception);
// The exception's name from the table, else NTDLL's text; empty when there is none.
void al_exception_name(char *buffer, DWORD code);
// The minidump type of the dumps: 3, or MINIDUMP_TYPE written as "0x%x".
int al_minidump_type(void);
// Symbols, the minidump (with dump) and the stack trace of the context into the open log
// message.
void al_write_minidump(EXCEPTION_POINTERS *exception, int with_dump);
// The stack trace from a context, at most 100 frames, into the open log message.
void al_stack_trace(HANDLE process, CONTEXT *context, HANDLE thread);

// The invalid-parameter handler: installed at the first switch on, then exchanged with the
// handler before it whenever the mode changes; returns the mode before.
int al_invalid_parameter_mode(int on);
void al_install_invalid_parameter_handler(void);
// _get_osfhandle with the handler on: a bad descriptor is reported and gives -1.
intptr_t al_win_os_handle(int fd);
void al_invalid_parameter_handler(const wchar_t *expression, const wchar_t *function, const wchar_t *file,
                                  unsigned int line, uintptr_t reserved);

}  // extern "C"
