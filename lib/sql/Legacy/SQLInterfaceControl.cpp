// The cursor and settings calls of the procedural SQL interface: break, close, retry and
// its point, rows per set and time-out. They report the statement's return codes.
#include "sql/Legacy/ClassicSqlSeam.h"
#include "sql/Legacy/QPCErrors.h"
#include "sql/Legacy/QPCResults.h"
#include "sql/Legacy/SQLInterface.h"

namespace {

// 0, or -1 with the statement's diagnostic.
int reported(QPCStatement *handle, int result) {
    if (result == 0) return 0;
    qpc::setErrorFromDiagnosticsArea(handle, true);
    return -1;
}

}  // namespace

int sql_break(QPCStatement *handle) {
    if (!qpc::IsValidStmt(handle)) return -1;
    if (handle->classic) return classic_sql_seam.brk(handle->classic);
    // Only a SELECT has a cursor in the engine; UPDATE and DELETE end with their execution.
    if (handle->kind == 1 && reported(handle, handle->statement->Break()) != 0) return -1;
    handle->open = false;
    return 0;
}

int sql_close(QPCStatement *handle) {
    if (!qpc::IsValidStmt(handle)) return -1;
    const int result = handle->classic ? classic_sql_seam.close(handle->classic) : 0;
    delete handle;
    return result;
}

int sql_retry(QPCStatement *handle) {
    if (!qpc::IsValidStmt(handle)) return -1;
    if (handle->classic) return classic_sql_seam.retry(handle->classic);
    if (reported(handle, handle->statement->Retry()) != 0) return -1;
    qpc::takeResultStores(handle);
    return 0;
}

int sql_save_rpoint(QPCStatement *handle) {
    if (!qpc::IsValidStmt(handle)) return -1;
    if (handle->classic) return classic_sql_seam.save_rpoint(handle->classic);
    return reported(handle, handle->statement->SaveRetryValues());
}

int sql_query_with_rpoint(QPCStatement *handle) {
    if (!qpc::IsValidStmt(handle)) return -1;
    if (handle->classic) return classic_sql_seam.query_with_rpoint(handle->classic);
    return handle->statement->RetryClauseType() != 0 ? 1 : 0;
}

int sql_set_rds_full(QPCStatement *handle, int rows) {
    if (!qpc::IsValidStmt(handle)) return -1;
    if (handle->classic) return classic_sql_seam.set_rds_full(handle->classic, rows);
    return reported(handle, handle->statement->SetBufferSize(rows));
}

int sql_set_timeout(QPCStatement *handle, int seconds) {
    if (!qpc::IsValidStmt(handle)) return -1;
    if (handle->classic) return classic_sql_seam.set_timeout(handle->classic, seconds);
    return reported(handle, handle->statement->SetTimeOut(seconds));
}
