// The classic seam filled with the classic query processor's operations.
#include "sql/Legacy/ClassicSqlSeam.h"

#include "qp/classic_sql.h"

// A table of plain function pointers, left writable so that an entry can be replaced at run time.
// The entries must follow the order of the struct's members, and one left out would be null. Where
// the classic function takes fewer arguments, a lambda without captures adapts it: skip_rows drops
// the skipped count, get_select_target the derived flag and get_stmt_id both ids. The caller's
// variables for these are not written, so a caller must set them beforehand.
ClassicSqlSeam classic_sql_seam = {
    .parse = classic_sql_parse,
    .bind_input = classic_sql_bind_input,
    .sel_bind = classic_sql_sel_bind,
    .exec = classic_sql_exec,
    .fetch = classic_sql_fetch,
    // The classic side reports these as not available; nothing is counted or named.
    .skip_rows = [](SqlId *query, int rows, int *) { return classic_sql_skip_rows(query, rows); },
    .brk = classic_sql_break,
    .close = classic_sql_close,
    .retry = classic_sql_retry,
    .save_rpoint = classic_sql_save_rpoint,
    .query_with_rpoint = classic_sql_query_with_rpoint,
    .set_rds_full = classic_sql_set_rds_full,
    .set_timeout = classic_sql_set_timeout,
    .get_error = classic_sql_get_error,
    .get_num_parameters = classic_sql_get_num_parameters,
    .get_parameter_name = classic_sql_get_parameter_name,
    .get_num_resultcols = classic_sql_get_num_resultcols,
    .get_select_target = [](SqlId *query, int index, char **name,
                            Bool *) { return classic_sql_get_select_target(query, index, name); },
    .get_statement_text = classic_sql_get_statement_text,
    .get_stmt_id = [](SqlId *query, int *, int *) { return classic_sql_get_stmt_id(query); },
    .action_type = classic_sql_action_type,
    .set_prof_qid = classic_sql_set_prof_qid,
    .get_prof_qid = classic_sql_get_prof_qid,
    .init_func = [](int kind, SqlCallback function) { classic_sql_init_func(kind, function); },
    .session_used = classic_qpc_session_used,
};
