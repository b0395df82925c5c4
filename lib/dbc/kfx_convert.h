// The conversions between the callers' variables ("system" form: native integers and reals)
// and the row image ("independent" form: integers most significant byte first, reals native),
// per bind-map entry and element, and the bound-variable functions of table handles.
#pragma once

#include "dbc/kfx_table.h"

struct _dd_column;

extern "C" {

// One entry's elements from its variable into the row at the entry's offset, and back.
void system_to_independent(const kfx_bind_map *entry, unsigned char *row);
void independent_to_system(const kfx_bind_map *entry, const unsigned char *row);
// Every bound variable into buffer; with count 0 the binds are the row itself (returned).
unsigned char *bind_to_buf(kfx_bind_map *binds, int count, unsigned char *buffer);
// The row into every bound variable; returns the row.
unsigned char *buf_to_bind(kfx_bind_map *binds, int count, unsigned char *row);
unsigned char *kfx_bind_to_buf(kfx_cursor *handle, unsigned char *buffer);
unsigned char *kfx_buf_to_bind(kfx_cursor *handle, unsigned char *row);
// The company of the handle's current row: its bound company variable, or without binds the
// 16-bit value 4 bytes after the row's columns (-1 when the handle binds none of it).
int get_compnr_from_bind(kfx_cursor *handle);
void put_compnr_in_bind(kfx_cursor *handle, int company);
// One column of two rows compared: negative, 0 or positive.
int col_compare(const unsigned char *a, const unsigned char *b, _dd_column *column);

}  // extern "C"
