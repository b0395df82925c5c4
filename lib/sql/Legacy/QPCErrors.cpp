// Error records of the procedural SQL interface.
#include "sql/Legacy/QPCErrors.h"

#include <string>

#include "al_1/kfx_errno.h"
#include "al_1/kfx_error_texts.h"
#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLTextHelpers.h"
#include "sql/Exception/SQLException.h"
#include "sql/Legacy/SQLInterfaceCallbacks.h"
#include "sql/Logger/SQLLogger.h"

namespace qpc {

Bool IsValidStmt(const QPCStatement *handle) {
    // Liveness is tested first, so the magic of a handle that is not live is not read.
    if (QPCStatement::IsLive(handle) && handle->magic == QPCStatement::kValid) return true;
    kfx_errno = 314;
    const std::string text = std::string("SQLState HYL00: Invalid Sql id: ") + ptr_to_ascii(handle).GetString();
    callback_error(0, text.c_str());
    return false;
}

// Leaves the same number in the handle and in kfx_errno. The text reads, for example, "SQLState
// 23000: message (205)".
void setError(QPCStatement *handle, const SQLException &error, Bool callback) {
    const int number = error.GetKFXError();
    const std::string text = std::string("SQLState ") + error.GetSQLState() + ": " +
                             error.GetMessageText()->GetString() + " (" + std::to_string(number) + ")";
    handle->SetError(number, text.c_str());
    kfx_errno = number;
    if (callback) callback_error(0, text.c_str());
}

// Takes over the first diagnostic record of the statement, so the statement must exist.
void setErrorFromDiagnosticsArea(QPCStatement *handle, Bool callback) {
    // Five characters of state and the closing NUL.
    char state[6] = {};
    long native = 0;
    char message[1024] = {};
    short length = 0;
    int line = 0;
    const int result = handle->statement->GetDiagRec(1, state, &native, message, sizeof message, &length, &line);
    // 100 means there is no record: the old error is cleared and the callback is not called.
    if (result == 100) {
        handle->SetError(0, nullptr);
        kfx_errno = 0;
        return;
    }
    // Other results mean that the call itself went wrong, so there is no error to pass on.
    if (result == -1) SQL_ABORT("Unexpected SQL_ERROR returned by GetDiagRec");
    if (result != 0) SQL_ABORT("Unexpected return code %d", result);
    const int number = static_cast<int>(native);
    // An empty message is replaced by the general text for the error number.
    std::string text = std::string("SQLState ") + state + ": " + (message[0] ? message : kfxerrorstr(number));
    if (number != 0) text += " (error " + std::to_string(number) + ")";
    handle->SetError(number, text.c_str());
    kfx_errno = number;
    // Called last, when the handle and kfx_errno already hold the new error.
    if (callback) callback_error(line, text.c_str());
}

// The end of the data has a number but no text, and it is not reported to the callback.
void setEndOfData(QPCStatement *handle, int number) {
    handle->SetError(number, nullptr);
    kfx_errno = number;
}

void traceFailure(const QPCStatement *handle, const char *outcome) {
    SQLLogger *logger = SQLLogger::Instance();
    if (!logger->LogFlagIsSet(SQLLogger::Interface)) return;
    // A handle may have no statement yet; the line then goes out without an id.
    if (handle->statement) *logger << "[" << static_cast<int>(handle->statement->GetId()) << "] ";
    *logger << outcome;
    logger->LogEOL();
    // The error text is indented below the outcome; the matching DecIndent must follow, or later
    // log lines would stay shifted.
    logger->IncIndent();
    *logger << (handle->errorText ? handle->errorText : "");
    logger->LogEOL();
    logger->DecIndent();
}

}  // namespace qpc
