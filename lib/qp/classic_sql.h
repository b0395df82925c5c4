// The procedural entry of the classic query processor: handles of parsed statements, their
// bindings and error state, the caller's callbacks and the trace switches.
#pragma once

#include "qpc_callbacks.h"
#include "qpc_tree.h"

struct _kfx_session;

// Parse mode bits.
constexpr int CLASSIC_PARSE_QUIET = 0x01;
constexpr int CLASSIC_PARSE_WHERE_USED = 0x02;

// Bind types of classic_sql_bind_input.
constexpr int CLASSIC_BIND_LONG = 3;
constexpr int CLASSIC_BIND_DOUBLE = 5;
constexpr int CLASSIC_BIND_STRING = 6;

// The handle of the statement, or null with kfx_errno (302 syntax, else the first error
// number or 301). With the where-used bit the text buffer receives the host-variable
// records (it must stay writable and hold them within its length + 1 bytes).
SqlId *classic_sql_parse(char *text, int transaction, int mode);
int classic_sql_bind_input(SqlId *id, const char *name, int type, int length, const void *value);
int classic_sql_sel_bind(SqlId *id, const char *name, void *ext_var);
int classic_sql_set_rds_full(SqlId *id, int rows);
int classic_sql_set_timeout(SqlId *id, int seconds);
// 1 when the query has WITH RETRY.
int classic_sql_query_with_rpoint(SqlId *id);
// Keeps the row last delivered as the point a retry resumes after (or at, with REPEAT LAST
// ROW); nothing without WITH RETRY. 0, or -1 for an invalid handle.
int classic_sql_save_rpoint(SqlId *id);
// 0 (or the driver's result of an UPDATE or DELETE), or -1 with kfx_errno.
int classic_sql_exec(SqlId *id, int compnr);
// 0 a row (delivered through the put callback), -1 at the end (kfx_errno 111 when there
// was no row at all, else 110) or on an error.
int classic_sql_fetch(SqlId *id);
// Runs the query again after the saved retry point, or from its start without one.
int classic_sql_retry(SqlId *id);
int classic_sql_break(SqlId *id);
int classic_sql_close(SqlId *id);
// 1 when a database view of an open handle runs on the driver session.
int classic_qpc_session_used(_kfx_session *session);
int classic_sql_get_error(SqlId *id, int *error, char **message);
// 1 SELECT, 2 UPDATE, 4 DELETE, 0 otherwise; -1 for an invalid handle.
int classic_sql_action_type(SqlId *id);
const char *classic_sql_get_statement_text(SqlId *id);
// The id the query is profiled under (0 takes the query's own id); the id, or -1 for an
// invalid handle.
int classic_sql_set_prof_qid(SqlId *id, int prof_qid);
int classic_sql_get_prof_qid(SqlId *id);
// Installs a callback (codes 1, 3, 5-9); the previous function, or null for another code.
QpcFunc classic_sql_init_func(int code, QpcFunc function);

// Operations of the procedural interface without a classic form: -1 with kfx_errno 215.
int classic_sql_get_stmt_id(SqlId *id);
int classic_sql_skip_rows(SqlId *id, int rows);
int classic_sql_get_num_parameters(SqlId *id);
int classic_sql_get_num_resultcols(SqlId *id);
int classic_sql_get_parameter_name(SqlId *id, int number, char **name);
int classic_sql_get_select_target(SqlId *id, int number, char **name);

// The first error number of the current operation wins.
void qpc_errno(int number);
// Appends to the current handle's message text.
void qpc_errmsg(const char *format, ...) __attribute__((format(printf, 1, 2)));
void qpc_reset_err(void);
// 1 when the handle is open (in the open-handle list) with a top query and its mark.
int qpc_valid_handle(const SqlId *id);

// The open handles, newest first (linked by next).
SqlId *qpc_open_handles(void);

// Reads the trace resource and registers its change callback.
void init_qpc_debug(void);
// Installs the processor's entries into the database client's layer table.
void classic_qpc_install(void);
