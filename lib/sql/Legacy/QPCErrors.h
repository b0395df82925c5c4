// How a call of the procedural SQL interface records its failure: in the handle, in
// kfx_errno and through the error callback.
#pragma once

#include "sql/Legacy/QPCStatement.h"

class SQLException;

namespace qpc {

// Not a live handle: kfx_errno 314 and the error callback's HYL00 line; nothing is read
// through the address.
Bool IsValidStmt(const QPCStatement *handle);
// "SQLState <state>: <message> (<number>)"; kfx_errno the number; the callback with line 0.
void setError(QPCStatement *handle, const SQLException &error, Bool callback);
// The first diagnostic record of the handle's statement, with the record's line number.
void setErrorFromDiagnosticsArea(QPCStatement *handle, Bool callback);
// 110 or 111: number only, no text and no callback.
void setEndOfData(QPCStatement *handle, int number);
// The trace lines of a failed call when the interface trace is on.
void traceFailure(const QPCStatement *handle, const char *outcome);

}  // namespace qpc
