// What the procedural SQL interface tells about a handle: its error, parameters, select
// targets, text, ids and kind.
#include "al_1/kfx_errno.h"
#include "sql/Legacy/ClassicSqlSeam.h"
#include "sql/Legacy/QPCErrors.h"
#include "sql/Legacy/SQLInterface.h"

namespace {

// Each call refuses a handle that is not alive, then passes a classic query to classic_sql_seam,
// and only then reads the handle's own data. This order is needed because a classic query has no
// engine statement, so handle->statement would be null. Counts, kind and last error come from the
// handle, while names, text and ids are asked of the engine statement.
char gNoText[] = "";

// Turns any nonzero code into -1, after the diagnostic has been stored in the handle and the error
// callback has been asked for.
int reported(QPCStatement *handle, int result) {
    if (result == 0) return 0;
    qpc::setErrorFromDiagnosticsArea(handle, true);
    return -1;
}

}  // namespace

int sql_get_error(QPCStatement *handle, int *error, char **text) {
    if (!qpc::IsValidStmt(handle)) return -1;
    if (handle->classic) return classic_sql_seam.get_error(handle->classic, error, text);
    if (error) *error = handle->errorNumber;
    // After an end of data there is a number, such as 110, but no text, and the caller gets the
    // empty string rather than null. A stored text is valid only until the next SetError or the
    // close, which free it.
    if (text) *text = handle->errorText ? handle->errorText : gNoText;
    return 0;
}

int sql_get_num_parameters(QPCStatement *handle) {
    if (!qpc::IsValidStmt(handle)) return -1;
    if (handle->classic) return classic_sql_seam.get_num_parameters(handle->classic);
    return handle->parameterCount;
}

int sql_get_parameter_name(QPCStatement *handle, int index, char **name) {
    if (!qpc::IsValidStmt(handle)) return -1;
    if (handle->classic) return classic_sql_seam.get_parameter_name(handle->classic, index, name);
    const char *found = nullptr;
    if (reported(handle, handle->statement->GetParameterDesc(index, &found, nullptr)) != 0) return -1;
    // The cast only fits the signature: the name belongs to the statement and must be neither
    // written nor freed. On failure the caller's pointer keeps its earlier value.
    if (name) *name = const_cast<char *>(found);
    return 0;
}

int sql_get_num_resultcols(QPCStatement *handle) {
    if (!qpc::IsValidStmt(handle)) return -1;
    if (handle->classic) return classic_sql_seam.get_num_resultcols(handle->classic);
    return handle->resultColumnCount;
}

int sql_get_select_target(QPCStatement *handle, int index, char **name, Bool *derived) {
    if (!qpc::IsValidStmt(handle)) return -1;
    if (handle->classic) return classic_sql_seam.get_select_target(handle->classic, index, name, derived);
    const char *found = nullptr;
    // derived goes straight to the statement, while name is set only after success.
    if (reported(handle, handle->statement->GetSelectTarget(index, &found, derived)) != 0) return -1;
    if (name) *name = const_cast<char *>(found);
    return 0;
}

const char *sql_get_statement_text(QPCStatement *handle) {
    if (!qpc::IsValidStmt(handle)) return nullptr;
    if (handle->classic) return classic_sql_seam.get_statement_text(handle->classic);
    return handle->statement->GetText();
}

int sql_get_stmt_id(QPCStatement *handle, int *id, int *original_id) {
    if (!qpc::IsValidStmt(handle)) return -1;
    if (handle->classic) return classic_sql_seam.get_stmt_id(handle->classic, id, original_id);
    if (id) *id = static_cast<int>(handle->statement->GetId());
    if (original_id) *original_id = static_cast<int>(handle->statement->GetOriginalId());
    return 0;
}

int sql_action_type(QPCStatement *handle) {
    if (!qpc::IsValidStmt(handle)) return -1;
    if (handle->classic) return classic_sql_seam.action_type(handle->classic);
    return handle->kind;
}

// Profiling ids belong to classic queries; an engine statement has none.
int sql_set_prof_qid(QPCStatement *handle, int id) {
    if (!qpc::IsValidStmt(handle)) return -1;
    if (handle->classic) return classic_sql_seam.set_prof_qid(handle->classic, id);
    // Only kfx_errno is set: the callback is not called, and sql_get_error still gives the error
    // stored before.
    kfx_errno = 215;
    return -1;
}

int sql_get_prof_qid(QPCStatement *handle) {
    if (!qpc::IsValidStmt(handle)) return -1;
    if (handle->classic) return classic_sql_seam.get_prof_qid(handle->classic);
    kfx_errno = 215;
    return -1;
}
