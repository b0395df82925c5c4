// The classic seam while the classic processor runs no queries of its own.
#include "sql/Legacy/ClassicSqlSeam.h"

#include "al_1/kfx_errno.h"
#include "qp/classic_sql.h"

namespace {

int unavailable() {
    kfx_errno = 215;
    return -1;
}

}  // namespace

ClassicSqlSeam classic_sql_seam = {
    .parse = [](char *, int, int) -> SqlId * { return nullptr; },
    .bind_input = [](SqlId *, const char *, int, int, const void *) { return unavailable(); },
    .sel_bind = [](SqlId *, const char *, void *) { return unavailable(); },
    .exec = [](SqlId *, int) { return unavailable(); },
    .fetch = [](SqlId *) { return unavailable(); },
    .skip_rows = [](SqlId *, int, int *) { return unavailable(); },
    .brk = [](SqlId *) { return unavailable(); },
    .close = [](SqlId *) { return unavailable(); },
    .retry = [](SqlId *) { return unavailable(); },
    .save_rpoint = [](SqlId *) { return unavailable(); },
    .query_with_rpoint = [](SqlId *) { return unavailable(); },
    .set_rds_full = [](SqlId *, int) { return unavailable(); },
    .set_timeout = [](SqlId *, int) { return unavailable(); },
    .get_error = [](SqlId *, int *, char **) { return unavailable(); },
    .get_num_parameters = [](SqlId *) { return unavailable(); },
    .get_parameter_name = [](SqlId *, int, char **) { return unavailable(); },
    .get_num_resultcols = [](SqlId *) { return unavailable(); },
    .get_select_target = [](SqlId *, int, char **, Bool *) { return unavailable(); },
    .get_statement_text = [](SqlId *) -> const char * {
        kfx_errno = 215;
        return nullptr;
    },
    .get_stmt_id = [](SqlId *, int *, int *) { return unavailable(); },
    .action_type = [](SqlId *) { return unavailable(); },
    .set_prof_qid = [](SqlId *, int) { return unavailable(); },
    .get_prof_qid = [](SqlId *) { return unavailable(); },
    .init_func = [](int kind, SqlCallback function) { classic_sql_init_func(kind, function); },
    .session_used = [](_kfx_session *) { return 0; },
};
