// The classic processor's side of the conversation with the drivers: database views bound to
// driver sessions, their break and close queues, the view messages written into request 17
// (TOLVANI_SQL) and the answers read from it, the input rows of dependent views and the
// company iteration of views whose driver depends on the company number.
// Procedural: 0 on success, -1 on failure with kfx_errno set where the failure has a number.
#pragma once

#include <cstdint>

#include "qpc_views.h"

struct Stream;
struct QpHints;

// The caller's area of a DD-missing answer: bu4 count, then up to 204 entries of 10 bytes
// (8-byte table name, 2-byte big-endian company number).
constexpr int DBV_DD_ENTRIES = 204;
constexpr int DBV_DD_ENTRY_SIZE = 10;
constexpr int DBV_DD_AREA_SIZE = 4 + DBV_DD_ENTRIES * DBV_DD_ENTRY_SIZE;
// Longest driver error text, its NUL included.
constexpr int DBV_ERROR_TEXT_SIZE = 10240;
// Most company numbers one driver serves in one round of the company iteration.
constexpr int DBV_MAX_ROUND_COMPNRS = 1000;

// --- Attachments -----------------------------------------------------------------------
// Binds the view to a driver session of its first table's driver (505 when none is found).
int dbv_attach_server(DbView *view);
int dbv_attch_srv_by_drvdef(DbView *view, DriverEntry *driver);
// The driver's attachment of that session and server, made first in its list when missing;
// null when memory runs out.
DriverAttachment *get_dr_session(DriverEntry *driver, _kfx_session *session, _kfx_server *server);
// Takes the view off its attachment, queueing its close there (view id 0, send state 1); a
// view without id is left alone.
int dbv_detach_server(DbView *view);

// --- Queues ------------------------------------------------------------------------------
// Queues the view's break; the 128th (or flush) sends the queue on its own.
int qpc_break_db_view(DbView *view, int flush);
// Queues the view's close on attachment (the view's own when null); with flush a non-empty
// queue, without it the 128th close, is sent on its own.
int qpc_close_db_view(DbView *view, DriverAttachment *attachment, int flush);
// Prepares the view for a new execution: new input values or a new outer row.
int qpc_reset_db_view(DbView *view);

// --- Request 17 --------------------------------------------------------------------------
// One exchange of the view with its driver, repeated while the answer names missing
// dictionaries (which are sent first); a third such answer in a row fails with 513.
int dbv_request(DbView *view);
// The body of a view message (attachment defaults to the view's); 0 or -1.
int tolvani_qpc_to_server(DbView *view, DriverAttachment *attachment, Stream *stream);
// The body of the answer into the view (area: a DBV_DD_AREA_SIZE area, or null). A broken
// answer is reported as such (kfx_errno 522, the lost-connection path) and gives -1.
int tolvani_qpc_from_server(DbView *view, unsigned char *area, Stream *stream);
// Installed as the database client's request-17 hooks by classic_qpc_install.
int tolvani_qpc_to_server_entry(void *view, intptr_t attachment, Stream *stream);
int tolvani_qpc_from_server_entry(void *view, void *area, Stream *stream);

// --- Writers of the message's parts ------------------------------------------------------
int dbv_send_query(DbView *view, Stream *stream);
int dbv_send_prepared(DbView *view, Stream *stream);
int dbv_send_nr_rows(DbView *view, Stream *stream);
int dbv_send_compnr(DbView *view, Stream *stream);
int dbv_send_hostvars(DbView *view, Stream *stream);
int dbv_send_timeout(DbView *view, Stream *stream);
int dbv_send_subq_vars(DbView *view, Stream *stream);
int dbv_send_incols(DbView *view, Stream *stream);
int dbv_send_allowed_compnrs(DbView *view, Stream *stream);
int dbv_exec(DbView *view, Stream *stream);
int dbv_fetch(DbView *view, Stream *stream);
int dbv_send_var(int position, const QpOperand *value, Stream *stream);
// A QpString, QpLong, QpDouble or QpSet value: its kind code and its bytes.
int dbv_send_value(const QpOperand *value, Stream *stream);
// tables: a subquery's own tables (null for the view's query); conditions, GROUP BY and
// ORDER BY null-terminated (each may be null).
int put_query_definition(DbView *view, QpcTable *tables, QpExprNode **conditions, QpcGroupBy **group_by,
                         QpExprNode *having, QpcOrderBy **order_by, QpHints *hints, Stream *stream);
int put_query_hints(DbView *view, QpHints *hints, Stream *stream);

// --- Conditions in send mode -------------------------------------------------------------
// A null-terminated condition array, and one operand.
int put_where_expression(DbView *view, QpExprNode **conditions, Stream *stream);
int put_operand(DbView *view, QpOperand *operand, Stream *stream);
// aggregate: -1 for a plain column.
int put_column_from_query(DbView *view, Stream *stream, QpcCol *col, int aggregate);
int put_compnr_table(DbView *view, Stream *stream, QpcTable *table);
int put_subquery(DbView *view, QpcQuery *subquery, Stream *stream);
int dbv_put_double(const QpDoubleRec *value, Stream *stream);
// The running input-column number of the column among the view's input groups, -1 if none.
int find_incol_id(const DbView *view, const QpcCol *col);
// The top-level elements of a condition list into out (null-terminated); an OR head is
// first wrapped into spare. out holds one more entry than the list has elements.
void make_expr_to_send(QpExprNode *list, QpExprNode **out, QpExprNode *spare);
// The elements of a list, for sizing make_expr_to_send's array.
int expr_to_send_count(const QpExprNode *list);

// --- Positions in a view -----------------------------------------------------------------
// A table's position in the view's table list, from 0; -1 when not in the view.
int table_id_in_view(const DbView *view, const QpcTable *table);
// The output column of that column-use record and DB-view function; -1 when none.
int col_id_in_outcols(const DbView *view, const QpcCol *col, int func);

// --- Inputs and company iteration --------------------------------------------------------
int fill_in_view(DbView *view);
// One group's values of the supplying row (supplier_rownr: its position in the supplying
// view's result set, from 1) into row, an expanded row of the input set.
int fill_in_view_cols(RDS *input, unsigned char *row, const QpcInputGroup *group, int supplier_rownr);
// 0 for a round, 1 when no company number is left, -1 on failure.
int next_compnr_for_driver(DbView *view);

// The driver of the table for a company number, installed by the optimiser (null: the
// company iteration fails with 215).
extern DriverEntry *(*get_driver_one_table_hook)(QpcTable *table, int compnr);
