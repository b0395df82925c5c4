// Where-used records of host variables, collected during a where-used parse and written
// into the caller's buffer when it ends.
#pragma once

// Collects a record: kind (1 INTO, 2 in an expression) and name.
void where_used_collect(const char *name, int kind);
// Drops the collected records.
void where_used_reset(void);
// Writes the records and the closing zero byte into buffer, which holds capacity bytes:
// 0, or -1 when they do not fit (nothing is written then).
int where_used_write(char *buffer, long capacity);
