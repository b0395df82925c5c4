// The procedural SQL interface: statements parsed, bound, executed and fetched through
// handles, values in the row-buffer layout of the data dictionary, errors in kfx_errno, in
// the handle and through the error callback. A handle of the classic dialect is served by the
// classic processor (ClassicSqlSeam.h).
//
// Every call but sql_parse and sql_init_func first checks the handle: one that is not alive
// (null, closed or never made here) gives -1 (null for sql_get_statement_text) with kfx_errno
// 314 and the error callback's "SQLState HYL00: Invalid Sql id: <address>".
#pragma once

#include "dbc/dbc_sql.h"
#include "sql/Legacy/QPCStatement.h"

struct _kfx_session;

// A new handle, or null with kfx_errno (301 when nothing else said why; 102 for a refused
// dialect). Flags: see the flag constants of dbc_sql.h and the prepare-mode bits below.
QPCStatement *sql_parse(char *text, int transaction, int flags);
// Binds the first input parameter of that name; the binding holds across executions. 0 or -1.
int sql_bind_input(QPCStatement *handle, const char *name, int type, int length, const void *value);
int sql_wh_bind(QPCStatement *handle, const char *name, int type, int length, const void *value);
// Binds every select item of that name to the caller's variable; 0 also when none matches.
int sql_sel_bind(QPCStatement *handle, const char *name, void *variable);
// Breaks an open result, asks the callbacks for what is unbound and executes with the
// company number. 0 or -1 (111 for a statement that touched no row).
int sql_exec(QPCStatement *handle, int company);
// 0 with the row handed to the put callback; -1 at the end (111 when no row came since the
// execute, else 110; no text, no callback) or on failure.
int sql_fetch(QPCStatement *handle);
// Skips up to rows rows; skipped receives how many. 0, or -1 (110/111 when fewer were left).
int sql_skip_rows(QPCStatement *handle, int rows, int *skipped);
int sql_break(QPCStatement *handle);
// Destroys the handle; 0 (for a classic query the classic close's result).
int sql_close(QPCStatement *handle);
int sql_retry(QPCStatement *handle);
int sql_save_rpoint(QPCStatement *handle);
// 1 when the statement has a retry clause, else 0; -1 for an invalid handle.
int sql_query_with_rpoint(QPCStatement *handle);
int sql_set_rds_full(QPCStatement *handle, int rows);
int sql_set_timeout(QPCStatement *handle, int seconds);
// The stored error number and text ("" when none; the text stays owned by the handle). 0.
int sql_get_error(QPCStatement *handle, int *error, char **text);
int sql_get_num_parameters(QPCStatement *handle);
// The name of parameter index (from 0), owned by the statement. 0 or -1.
int sql_get_parameter_name(QPCStatement *handle, int index, char **name);
int sql_get_num_resultcols(QPCStatement *handle);
// The name of select target index (from 0) and whether it was derived. 0 or -1.
int sql_get_select_target(QPCStatement *handle, int index, char **name, Bool *derived);
const char *sql_get_statement_text(QPCStatement *handle);
int sql_get_stmt_id(QPCStatement *handle, int *id, int *original_id);
// 1 SELECT, 2 UPDATE, 4 DELETE; -1 for an invalid handle.
int sql_action_type(QPCStatement *handle);
// Classic queries only: the id under which the query is profiled (0 sets the query's own).
int sql_set_prof_qid(QPCStatement *handle, int id);
int sql_get_prof_qid(QPCStatement *handle);
// Installs a process-wide callback of kinds 1 and 5-9 for both dialects; the one before (null
// for another kind, whose function only the classic processor keeps).
SqlCallback sql_init_func(int kind, SqlCallback function);
// Whether a driver session is still in use: pooled statements of its transaction or a
// classic query on it. 1 or 0.
int qpc_session_used(_kfx_session *session);

// Fills the database client's dbc_sql table and its qpc_session_used entry.
void sql_interface_install(void);
