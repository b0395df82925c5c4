// The lock log: wall-clock stamps of a transaction's delayed locks, physical locks, table
// actions, flushes and end, and at the end of the transaction one line per event for the
// transactions whose locks lasted at least the threshold. Diagnostic only: nothing here
// fails or changes an action, and kfx_errno is left as it was.
#pragma once

#include <cstdint>

#include "hal/hal.h"

struct kfx_transaction;
struct _kfx_session;
struct kfx_table_entry;
struct kfx_internal_cursor;

// Where the lock log reads the wall clock (seconds and nanoseconds); 0, or -1 when it cannot.
typedef int (*LocklogClock)(HAL_clock *clock);

extern "C" {

// 1 when a transaction starting now logs (KFX_DEBUG bit 0x100, or log_locking_start set and
// start <= now <= log_locking_end), else 0.
int locklog_check_start_end_time(void);

// The wall clock; (0, 0) with a log message when it cannot be read.
HAL_clock locklog_get_timespec(void);
// Replaces the clock (null: the runtime's HAL_getclock); returns the one it replaced.
LocklogClock locklog_set_clock(LocklogClock clock);
// The retry limit printed in the setting lines when it is 0 or more (-1 until set).
void locklog_set_max_retry(int n);

// Recording; the callers test the transaction's lock-log flag first.
// A new record on the delayed-lock entry (a dlock_row of the table entry) with the logical
// lock time, the location and the row's primary key.
void locklog_store_logical_lock_time(kfx_table_entry *entry, void *lock, const void *row);
// The physical lock time (now, or start) on the entry named by the row's trailer id; the
// second also files a flush record (end, error) when one is due.
void locklog_store_physical_lock_time(kfx_internal_cursor *cursor, const void *row);
void locklog_store_ph_and_fl_time(kfx_internal_cursor *cursor, const void *row, const HAL_clock *start,
                                  const HAL_clock *end, int error);
// A locked read of the set-based reads: the physical lock at the query's start, then a flush
// record now with the error. Call it once the row's delayed-lock id is in its trailer.
void locklog_store_read_lock(kfx_internal_cursor *cursor, const void *row, const HAL_clock *query_start, int error);
// The table action before its request; a flush record is then due.
void locklog_store_table_action(kfx_table_entry *entry, uint32_t action);
// A flush record (error 520 becomes the transaction's detail error) when one is due.
void locklog_store_table_flush(kfx_table_entry *entry, int error, const HAL_clock *time);
void locklog_store_session_flush(_kfx_session *session, int error);
// The end time into every table entry of the transaction.
void locklog_store_trans_end(kfx_transaction *transaction);
// Tests the transaction's entries against the threshold, prints the sessions that count and
// releases the table entries' records. Code: the final database action. Returns 0.
int locklog_trans_end(kfx_transaction *transaction, int code, int error);
// Frees the table entry's record and its flush records (also when the entry goes away).
void locklog_release_table(kfx_table_entry *entry);

// Forgets the stream and the printed-settings mark, so that the next line opens the stream
// again (for tests; the stream is otherwise kept for the life of the process).
void locklog_forget_stream(void);

}  // extern "C"
