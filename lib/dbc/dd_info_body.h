// The body of DD_INFO_TABLE: a table's dictionary as a driver rebuilds it (stored columns in
// row order, combined columns, indexes and relations by position, the references made to and
// by the table, the reference mode).
#pragma once

struct Stream;
struct kfx_commu;
struct _dd_column;

extern "C" {

// Writes the body for record->dd_table and record->company after the session id. 0, or -1
// with kfx_errno 215 (a relation or index column that is not stored; logged) having
// written nothing.
int dbc_send_dd_info(kfx_commu *record, Stream *output);
// The position in columns (count entries, sorted by offset) of the column at offset; -1 with
// kfx_errno 512 (logged) when none is there.
int srch_col_on_offset(_dd_column *const *columns, int count, int offset);

}  // extern "C"
