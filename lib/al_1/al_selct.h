// Software timers and a select over Winsock sockets for the Windows build's I/O multiplexer.
// Nothing in the program creates a timer or waits through the multiplexer.
#pragma once

#include <winsock2.h>

// Kinds of timers.
enum AlTimerKind { AL_TIMER_REPEATING = 1, AL_TIMER_ALARM = 2, AL_SIGNAL_REPEATING = 3, AL_SIGNAL_ALARM = 4 };

typedef void (*AlTimerFn)(int timer, int process);
// The clock's reading: whole seconds and the milliseconds within the second.
typedef void (*AlClockFn)(long *seconds, int *milliseconds);

extern "C" {

void al_timer_init(void);
void al_timer_exit(void);
// Milliseconds on the timer clock (64-bit: 4,000,000 seconds do not fit a Windows long),
// which follows system time shifts and is rebased after 4,000,000 seconds.
long long al_timer_now(void);
// A new timer expiring interval milliseconds from now; its id, or 0 for a kind outside 1-4.
int al_timer_create(long interval, int process, int kind, AlTimerFn callback);
// 0 when the timer was there, -1 when not.
int al_timer_kill(int timer);
void al_timer_kill_process(int process);
void al_timer_kill_signals(int process);
// Runs the callbacks of the expired timers (not reentrant).
void al_timer_expire(void);
long long al_timer_next(void);
long long al_timer_wait_time(void);
int al_timer_pending(void);
// Replaces the clock (tests); null: the system's.
void al_timer_set_clock(AlClockFn clock);

// The master sets of the select emulation (at most 64 sockets each) and the working sets
// that al_select_call fills.
void al_select_add_read(SOCKET socket);
void al_select_remove_read(SOCKET socket);
void al_select_add_except(SOCKET socket);
void al_select_remove_except(SOCKET socket);
int al_select_ready_read(SOCKET socket);
int al_select_ready_except(SOCKET socket);
// select over copies of the master sets; time-out in microseconds, -1 for none, 0 to poll.
// The number of ready sockets, or -1 after an error other than an interrupted call.
int al_select_call(long timeout);

}  // extern "C"
