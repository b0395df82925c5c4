// The lock log's records, shared by its recording and its writing. A delayed-lock entry's
// records live under the transaction's delayed-lock allocation id and go with it; a table
// entry's record and its flush records are freeable blocks released at every transaction end.
#pragma once

#include <cstdint>

#include "dbc/kfx_table.h"
#include "hal/hal.h"

// One locking of a delayed-lock entry (the dlock_row's lock-log list, newest first).
struct locklog_lock_record {
    HAL_clock logical;   // (0, 0): none
    HAL_clock physical;  // (0, 0): none
    int pid;
    char *logical_location;
    char *physical_location;
    char *logical_key;
    char *physical_key;
    locklog_lock_record *next;  // older
};

// One flush of the requests that carried a table entry's locks.
struct locklog_flush_record {
    HAL_clock time;
    int error;
    char *location;
    locklog_flush_record *next;  // older
};

// What a table entry's locklog points to: the transaction end time and the last table action.
struct locklog_table_record {
    HAL_clock end;
    HAL_clock action_time;  // (0, 0): no table action to print
    uint32_t action;
    char *action_location;
    locklog_flush_record *flushes;  // newest first
};

inline bool locklog_stamped(const HAL_clock &t) { return t.seconds != 0 || t.nanoseconds != 0; }

// The table entry's record, or null.
inline locklog_table_record *locklog_table_of(const kfx_table_entry *entry) {
    return static_cast<locklog_table_record *>(entry->locklog);
}
