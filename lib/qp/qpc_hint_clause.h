// The hint clause of a classic query: each item checked and stored in the query's record.
#pragma once

#include "qpc_tree.h"

// Opens the hints record of the current query.
void hint_clause_start(void);
// Index numbers are gathered while the list is read, then the item is applied.
void hint_index_number(const char *number);
void hint_use_index(const char *table, int direction);
void hint_row_mode(int mode);
void hint_array_fetch(int on);
void hint_array_size(const char *number);
void hint_buffer(const char *number);
void hint_string(const char *text);
void hint_ordered(void);
void hint_no_hints(void);
