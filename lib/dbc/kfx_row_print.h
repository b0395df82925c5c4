// Column values printed as text for traces, lock-log keys and dumps.
#pragma once

struct _dd_column;
struct _dd_table;
struct dd_key;

extern "C" {

// Appends the text of the column's value at *value to *text and moves both cursors on.
void print_one_col(const _dd_column *column, const unsigned char **value, char **text);
// Prints a packed key (the columns' values back to back, combined ones as their children)
// into text, which must hold printed_size_of_columns(columns); text.
char *row_from_column(char *text, _dd_column *const *columns, const unsigned char *key);
// Prints the columns on one line, "prefix text", on standard error; the value cursor runs on
// through the row from its start.
void print_row_from_column(_dd_column *const *columns, const unsigned char *row, const char *prefix);
// Prints the table's stored columns of the row in row-offset order on one line, "label text",
// on standard error.
void print_row_from_table(const _dd_table *table, const unsigned char *row, const char *label);
// Prints at most n columns (each at its own offset in the row) into text; the end of the text.
char *kfx_print_n_cols(char *text, const unsigned char *row, _dd_column *const *columns, int n);
char *kfx_print_key(char *text, const unsigned char *row, const dd_key *key);
// Bytes of the columns, combined ones counted by their children.
int internal_size_of_columns(_dd_column *const *columns);
// An upper bound of the text the columns print, with its terminator: what a buffer for
// print_one_col or kfx_print_n_cols over these columns must hold.
unsigned long printed_size_of_columns(_dd_column *const *columns);

}  // extern "C"
