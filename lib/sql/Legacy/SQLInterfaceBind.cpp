// The explicit binds of the procedural SQL interface: input parameters by name, select
// items to the caller's variables.
#include <cstring>

#include "sql/Exception/SQLException.h"
#include "sql/Legacy/ClassicSqlSeam.h"
#include "sql/Legacy/QPCBind.h"
#include "sql/Legacy/QPCErrors.h"
#include "sql/Legacy/SQLInterface.h"

namespace {

// Finds an input parameter by name, gives its value to qpc::bindValue and marks it bound, so that
// sql_exec does not ask the caller's variable for it. For a select item only the address of the
// caller's variable is stored, and deliverRow passes it on with each row. Queries of the classic
// dialect leave through classic_sql_seam before either path.
int bindByName(QPCStatement *handle, const char *name, int type, int length, const void *value) {
    try {
        int n = 0;
        while (n < handle->parameterCount &&
               !(name && handle->parameters[n].name && std::strcmp(handle->parameters[n].name, name) == 0))
            ++n;
        // Also reached for a null name, which matches nothing. The exception is caught below, so
        // it is reported like one raised by bindValue.
        if (n == handle->parameterCount)
            throw SQLException("HYL02", 301,
                               SQLString("Unknown input parameter '") + SQLString(name ? name : "") + "'");
        if (qpc::bindValue(handle, n, type, length, value, true, "Unsupported type for sql_bind_input") != 0) {
            qpc::setErrorFromDiagnosticsArea(handle, true);
            qpc::traceFailure(handle, "sql_bind_input() returns -1");
            return -1;
        }
        // Set only after success: a failed bind leaves the flag as it was.
        handle->parameters[n].bound = true;
        return 0;
    } catch (const SQLException &error) {
        qpc::setError(handle, error, true);
        qpc::traceFailure(handle, "sql_bind_input() returns -1");
        return -1;
    }
}

}  // namespace

int sql_bind_input(QPCStatement *handle, const char *name, int type, int length, const void *value) {
    if (!qpc::IsValidStmt(handle)) return -1;
    if (handle->classic) return classic_sql_seam.bind_input(handle->classic, name, type, length, value);
    return bindByName(handle, name, type, length, value);
}

int sql_wh_bind(QPCStatement *handle, const char *name, int type, int length, const void *value) {
    return sql_bind_input(handle, name, type, length, value);
}

int sql_sel_bind(QPCStatement *handle, const char *name, void *variable) {
    if (!qpc::IsValidStmt(handle)) return -1;
    if (handle->classic) return classic_sql_seam.sel_bind(handle->classic, name, variable);
    for (int i = 0; i < handle->resultColumnCount; ++i) {
        QPCParameter &item = handle->selectItems[i];
        if (name && item.name && std::strcmp(item.name, name) == 0) {
            // There is no stop at the first match: two columns of the same name share the
            // variable, and the later column is delivered last.
            item.variable = variable;
            item.bound = true;
        }
    }
    return 0;
}
