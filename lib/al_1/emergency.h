// Emergency callbacks run before a crash dump or a fatal exit, and the crash handler that
// keeps older core files by renaming them.
#pragma once

typedef int (*EmergencyFn)(int argument);

#define EMERGENCY_SLOTS 8

extern "C" {

// 0, or 1 when all slots are taken. A zero argument keeps the slot's argument.
int add_emergency(EmergencyFn callback, int argument);
// Empties the first slot holding the callback; 0, or 1 when none holds it.
int del_emergency(EmergencyFn callback);
void do_emergency(void);
void reinit_emergency(void);

// Installs core_dumped for SIGSEGV, SIGBUS and SIGILL where they are at their default or ignored.
void init_emergency(void);
void add_init_emergency(int signal_number);
void reset_emergency(void);
void core_dumped(int signal_number);

}  // extern "C"
