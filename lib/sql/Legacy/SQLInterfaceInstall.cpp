// The engine's side of the database client's SQL seams: the dbc_sql table and the idle
// sweep's question whether a driver session is still in use.
#include "dbc/dbc_layers.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_server.h"
#include "sql/Legacy/ClassicSqlSeam.h"
#include "sql/Legacy/SQLInterface.h"

int qpc_session_used(_kfx_session *session) {
    if (!session) return 0;
    if (session->transaction && SQLStatement::SessionHasStatements(static_cast<unsigned>(session->transaction->id)))
        return 1;
    return classic_sql_seam.session_used(session) ? 1 : 0;
}

void sql_interface_install(void) {
    dbc_sql = DbcSql{
        .parse = sql_parse,
        .wh_bind = sql_wh_bind,
        .exec = sql_exec,
        .fetch = sql_fetch,
        .brk = sql_break,
        .close = sql_close,
        .set_rds_full = sql_set_rds_full,
        .init_func = sql_init_func,
        .get_error = sql_get_error,
    };
    dbc_layers.qpc_session_used = qpc_session_used;
}
