// sql_exec: an open result broken, every unbound parameter, select item and select-star
// table resolved through the caller's callbacks, then the execution with the company.
#include <cctype>
#include <cstring>
#include <string>

#include "qp/qp_trace.h"
#include "sql/Exception/SQLException.h"
#include "sql/Legacy/ClassicSqlSeam.h"
#include "sql/Legacy/QPCBind.h"
#include "sql/Legacy/QPCErrors.h"
#include "sql/Legacy/QPCResults.h"
#include "sql/Legacy/SQLInterface.h"
#include "sql/Legacy/SQLInterfaceCallbacks.h"

namespace {

// The classic trace bit under which select items are left to the caller's own binds.
constexpr int kSelectItemsUnchecked = 0x100;

// Every failure raised here carries number 301, so only the state and the text tell them apart.
// The catch in sql_exec turns it into -1.
[[noreturn]] void fail(const char *state, const std::string &text) {
    throw SQLException(state, 301, SQLString(text.c_str()));
}

// True for "1", false for "a1" and for an empty name. The cast is needed because isdigit is
// undefined for negative char values.
Bool numbered(const char *name) { return std::isdigit(static_cast<unsigned char>(name[0])) != 0; }

void notBound(const char *name) {
    fail("HYL03", std::string("Pseudo variable '") + name + "' not bound before sql_exec");
}

// The caller's variable of a parameter or select item, created once.
void *variableOf(QPCParameter &item) {
    // The variable stays in the handle, so later executions ask only for its current value.
    if (!item.variable) {
        unsigned char kind = 1;
        item.variable = callback_crt_extvar(item.name, &kind, nullptr, 0, 0);
        if (!item.variable) fail("HYL04", std::string("External variable '") + item.name + "' not found");
    }
    return item.variable;
}

// The current value of an unbound parameter from the caller's variable; 0 or -1 (the
// statement's diagnostic).
int bindFromVariable(QPCStatement *handle, int n) {
    QPCParameter &parameter = handle->parameters[n];
    // n counts from 0 but the message from 1: n = 0 is reported as parameter number 1.
    if (!parameter.name || !*parameter.name)
        fail("HYL03", "Parameter number " + std::to_string(n + 1) + " not bound before sql_exec");
    if (numbered(parameter.name)) notBound(parameter.name);
    void *variable = variableOf(parameter);
    // Aligned and large enough for a number or an address, and zeroed so that bytes the callback
    // does not write are 0.
    alignas(8) unsigned char cell[8] = {};
    unsigned char type = 0;
    int size = 0;
    if (callback_get_extvar(variable, cell, &type, &size) != 0)
        fail("HYL05", std::string("Get value of external variable '") + parameter.name + "' failed");
    const void *value = cell;
    // For a string the cell holds the address of the text, so that address is taken out; for other
    // types the value is the cell itself.
    if (type == SQL_BIND_STRING) std::memcpy(&value, cell, sizeof value);
    // The bound flag stays false, so the next sql_exec fetches the variable's value again.
    return qpc::bindValue(handle, n, type, size, value, false, "Invalid bind type");
}

void resolveSelectList(QPCStatement *handle) {
    // With the bit set, an unbound item keeps the variable it has, null at first, and deliverRow
    // passes that on.
    if (!(Qpc_debug & kSelectItemsUnchecked)) {
        for (int i = 0; i < handle->resultColumnCount; ++i) {
            QPCParameter &item = handle->selectItems[i];
            if (item.bound) continue;
            if (numbered(item.name)) notBound(item.name);
            variableOf(item);
        }
    }
    const size_t tables = handle->selectStarTables ? handle->selectStarTables->size() : 0;
    for (size_t i = 0; i < tables; ++i) {
        QPCTableParameter &table = handle->tableParameters[i];
        if (table.variable) continue;
        unsigned char kind = 2;
        // The callback also fills table.value, which deliverRow sends with each row. A null
        // variable raises no error here, unlike in variableOf, and is asked for again at the next
        // execution.
        table.variable = callback_crt_extvar((*handle->selectStarTables)[i].name.c_str(), &kind, &table.value, 0, 0);
    }
}

int failed(QPCStatement *handle) {
    qpc::traceFailure(handle, "sql_exec() returns -1");
    return -1;
}

}  // namespace

int sql_exec(QPCStatement *handle, int company) {
    if (!qpc::IsValidStmt(handle)) return -1;
    if (handle->classic) return classic_sql_seam.exec(handle->classic, company);
    try {
        if (handle->open) sql_break(handle);
        for (int n = 0; n < handle->parameterCount; ++n) {
            // A bound parameter skips the callbacks. A result of -1 leaves its reason in the
            // statement's diagnostic, while a failed lookup arrives as an exception below.
            if (handle->parameters[n].bound || bindFromVariable(handle, n) == 0) continue;
            qpc::setErrorFromDiagnosticsArea(handle, true);
            return failed(handle);
        }
        resolveSelectList(handle);
        int rows = 0;
        const int result = handle->statement->Exec(company, &rows);
        if (result == 0) {
            // The stores must be taken before the first fetch, since deliverRow reads rows through
            // them.
            qpc::takeResultStores(handle);
            handle->open = true;
            handle->noRowYet = true;
            return 0;
        }
        // No row was touched: the caller gets -1 with 111, without a trace line, and the handle is
        // not marked open.
        if (result == 100) {
            qpc::setEndOfData(handle, 111);
            return -1;
        }
        qpc::setErrorFromDiagnosticsArea(handle, true);
        return failed(handle);
    } catch (const SQLException &error) {
        qpc::setError(handle, error, true);
        return failed(handle);
    }
}
