// What the writers of view messages share: the traced field writers (each writes one item
// and, under trace bit 0x4000, prints it: "(t%d)%s " for codes, "(bu1)%d " ...), the names
// and functions of columns as messages carry them, and the trace of inconsistencies.
#pragma once

#include <cstdint>

struct Stream;

// 0, or -1 when the stream refused the bytes.
int dbv_put_code(Stream *stream, int code);
int dbv_put_bu1(Stream *stream, int value);
int dbv_put_bu2(Stream *stream, int value);
int dbv_put_bu4(Stream *stream, uint32_t value);
// The text and its NUL.
int dbv_put_text(Stream *stream, const char *text);
int dbv_put_block(Stream *stream, const void *bytes, int length);

// The trace of an inconsistent view structure, under the name and lines the drivers' and the
// support's traces know ("Illegal condition at lib/qp/qc_dbv:<line>").
void dbv_illegal_condition(int line);

struct _dd_column;
// The column part of a DD column's full name, as view messages name columns.
const char *dbv_column_name(const _dd_column *column);

struct QpcCol;
struct QpcSelPart;
// The column of a select, GROUP BY or ORDER BY item (an aggregate's column, null for
// COUNT(*)) and, in *func, its DB-view function.
const QpcCol *dbv_item_column(const QpcSelPart *item, int *func);
