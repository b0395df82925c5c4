// Column values printed as text for traces, lock-log keys and dumps.
#pragma once

struct _dd_column;
struct _dd_table;
struct dd_key;

extern "C" {

// Appends the text of the column's value at *value to *text and moves both cursors on.
void print_one_col(const _dd_column *column, const unsigned char **value, char **text);
// Prints the columns on one line, "prefix text", on standard error; the value cursor runs on
// through the row from its start.
void print_row_from_column(_dd_column *const *columns, const unsigned char *row, const char *prefix);
// Prints at most n columns (each at its own offset in the row) into text; the end of the text.
char *kfx_print_n_cols(char *text, const unsigned char *row, _dd_column *const *columns, int n);
char *kfx_print_key(char *text, const unsigned char *row, const dd_key *key);
// Bytes of the columns, combined ones counted by their children.
int internal_size_of_columns(_dd_column *const *columns);
// An upper bound of the text the columns print, with its terminator: what a buffer for
// print_one_col or kfx_print_n_cols over these columns must hold.
unsigned long printed_size_of_columns(_dd_column *const *columns);
// Traces the stored columns of a row of the table on one line.
void kfx_trace_row(const _dd_table *table, const unsigned char *row);

}  // extern "C"
