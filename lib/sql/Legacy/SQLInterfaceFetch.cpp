// sql_fetch and sql_skip_rows: rows delivered or skipped, the end of data as 111 (no row
// since the execute) or 110.
#include <new>

#include "al_1/kfx_errno.h"
#include "sql/Abort/SQLAbort.h"
#include "sql/Exception/SQLException.h"
#include "sql/Legacy/ClassicSqlSeam.h"
#include "sql/Legacy/QPCErrors.h"
#include "sql/Legacy/QPCResults.h"
#include "sql/Legacy/SQLInterface.h"

namespace {

// sql_fetch moves the statement one row on and delivers that row, while sql_skip_rows moves on
// without delivering. Both clear noRowYet, which sql_exec sets, once a row has come, and so decide
// between the two numbers below. With three rows the fourth fetch gives 110; with none the first
// gives 111.
constexpr int kEndOfFile = 110;
constexpr int kNoRecord = 111;

int failed(QPCStatement *handle) {
    qpc::traceFailure(handle, "sql_fetch() returns -1");
    return -1;
}

}  // namespace

int sql_fetch(QPCStatement *handle) {
    if (!qpc::IsValidStmt(handle)) return -1;
    if (handle->classic) return classic_sql_seam.fetch(handle->classic);
    kfx_errno = 0;
    int result = 0;
    try {
        result = handle->statement->Fetch();
        if (result == 0) {
            // Delivered before noRowYet is cleared, so a first row whose conversion fails does not
            // count as a row.
            qpc::deliverRow(handle);
            handle->noRowYet = false;
            return 0;
        }
    } catch (const SQLException &error) {
        qpc::setError(handle, error, true);
        return failed(handle);
    } catch (const std::bad_alloc &) {
        // A null text keeps SetError from allocating when memory has just run out.
        handle->SetError(501, nullptr);
        kfx_errno = 501;
        return failed(handle);
    } catch (...) {
        SQL_ABORT("Unexpected exception");
    }
    if (result == 100) {
        qpc::setEndOfData(handle, handle->noRowYet ? kNoRecord : kEndOfFile);
        return -1;
    }
    if (result != -1) SQL_ABORT("Unexpected return code %d", result);
    qpc::setErrorFromDiagnosticsArea(handle, true);
    return failed(handle);
}

int sql_skip_rows(QPCStatement *handle, int rows, int *skipped) {
    if (!qpc::IsValidStmt(handle)) return -1;
    if (handle->classic) return classic_sql_seam.skip_rows(handle->classic, rows, skipped);
    int count = 0;
    const int result = handle->statement->SkipRows(rows, &count);
    if (skipped) *skipped = count;
    // Must precede the choice of number: skipping 5 rows with 2 left counts 2 and ends with 110,
    // not 111.
    if (count > 0 && result != -1) handle->noRowYet = false;
    if (result == 0) return 0;
    if (result == 100) {
        qpc::setEndOfData(handle, handle->noRowYet ? kNoRecord : kEndOfFile);
        return -1;
    }
    qpc::setErrorFromDiagnosticsArea(handle, true);
    return -1;
}
