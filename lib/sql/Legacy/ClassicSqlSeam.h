// Where the procedural SQL interface hands a handle of the classic dialect to the classic
// query processor: one entry per operation, each the processor's classic_sql_ function (tests
// replace entries to see what reaches the classic side).
#pragma once

#include "dbc/dbc_sql.h"
#include "sql/include/SQLBasicTypes.h"

struct SqlId;
struct _kfx_session;

struct ClassicSqlSeam {
    // The query, or null: with kfx_errno its reason, without one the dialect is not served.
    SqlId *(*parse)(char *text, int transaction, int mode);
    int (*bind_input)(SqlId *query, const char *name, int type, int length, const void *value);
    int (*sel_bind)(SqlId *query, const char *name, void *variable);
    int (*exec)(SqlId *query, int company);
    int (*fetch)(SqlId *query);
    int (*skip_rows)(SqlId *query, int rows, int *skipped);
    int (*brk)(SqlId *query);
    int (*close)(SqlId *query);
    int (*retry)(SqlId *query);
    int (*save_rpoint)(SqlId *query);
    int (*query_with_rpoint)(SqlId *query);
    int (*set_rds_full)(SqlId *query, int rows);
    int (*set_timeout)(SqlId *query, int seconds);
    int (*get_error)(SqlId *query, int *error, char **text);
    int (*get_num_parameters)(SqlId *query);
    int (*get_parameter_name)(SqlId *query, int index, char **name);
    int (*get_num_resultcols)(SqlId *query);
    int (*get_select_target)(SqlId *query, int index, char **name, Bool *derived);
    const char *(*get_statement_text)(SqlId *query);
    int (*get_stmt_id)(SqlId *query, int *id, int *original_id);
    int (*action_type)(SqlId *query);
    int (*set_prof_qid)(SqlId *query, int id);
    int (*get_prof_qid)(SqlId *query);
    // Receives every callback the interface installs (kind 3 only the classic side keeps).
    void (*init_func)(int kind, SqlCallback function);
    // Whether a classic query uses the driver session.
    int (*session_used)(_kfx_session *session);
};

extern ClassicSqlSeam classic_sql_seam;
