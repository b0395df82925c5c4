// Execute, Fetch and Break: a statement runs with the bound values of the request, its rows
// leave in batches of at most rds_full, and Break stops its cursor.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "Application.h"
#include "Tracer.h"
#include "al_1/log.h"
#include "al_1/user_info.h"
#include "sql/Resource/SQLResource.h"
#include "sql/Statement/SQLStatement.h"

namespace {

// A bit of the statement's prepare mode. When it is clear, Fetch has the rows written in local
// time.
constexpr int kModeUtcTimestamps = 0x100;
// The one state in which breakBeforeClose() tries to stop a cursor.
constexpr int kStateExecuted = 3;

}  // namespace

// Takes the whole request off the input before acting on any of it, even when a value did not
// convert, because the loop reads the end marker next.
void Application::Execute() {
    const std::int32_t id = ReadInteger();
    ReadComma();
    bool unconverted = false;
    ParameterValueList values = ReadListOfParameterValues(&unconverted);
    ReadComma();
    // Preset with the user's own value, which stands when the request sends none.
    std::int32_t compnr = user_info.compnr;
    ReadOptionalInteger(compnr);
    ReadComma();
    std::int32_t timeOut = 0;
    const bool timeOutSent = ReadOptionalInteger(timeOut);
    StatementWrapper &wrapper = LookupStatement(id);
    if (unconverted) return;  // the value that did not convert has been answered
    SQLStatement &statement = *wrapper.statement;
    // Binding fails in two ways: by a nonzero result, with the error held by the statement, or by
    // an exception that carries the error itself.
    try {
        if (BindParameters(wrapper, values) != 0) {
            output_.WriteError(statement);
            return;
        }
    } catch (const SQLException &unreadable) {
        output_.WriteError(unreadable);
        return;
    }
    // The request's values are dropped before the statement runs, so nothing bound may still point
    // into this list.
    values.clear();
    // When no time-out is sent the statement is left alone, so one set by an earlier Execute is
    // not reset here.
    if (timeOutSent && statement.SetTimeOut(timeOut) != 0) {
        output_.WriteError(statement);
        return;
    }
    int rows = 0;
    // Only a negative result is an error. The row count is required by the call but is not part of
    // the answer.
    if (statement.Exec(compnr, &rows) < 0) {
        output_.WriteError(statement);
        return;
    }
    output_.WriteSuccess();
}

// The answer is a list of rows, then a status and, on success, whether the data has ended. With a
// batch of 3 and 5 rows, the first Fetch sends 3 rows and false, the second 2 rows and true. With
// exactly 3 rows the second sends an empty list and true.
void Application::Fetch() {
    SQLStatement &statement = *LookupStatement(ReadInteger()).statement;
    // A batch of no rows would never reach the end of data.
    const int batch = std::max(1, SQLResource::kelo_sql_commu_buffer_rows());
    const bool localTime = (statement.GetPrepareMode() & kModeUtcTimestamps) == 0;
    std::vector<const SQLValueStore *> columns;
    for (int fetched = 0; fetched < batch; ++fetched) {
        const int result = statement.Fetch();
        if (result != 0) {
            output_.WriteEndOfList();
            output_.WriteComma();
            if (result < 0) {
                output_.WriteError(statement);
            } else {
                output_.WriteSuccess();
                output_.WriteBoolean(result == 100);
            }
            return;
        }
        // The column addresses are collected once, at the first row, and used for the whole batch,
        // which relies on each later fetch filling the same value stores.
        if (columns.empty()) {
            int count = 0;
            statement.NumResultCols(&count);
            columns.assign(static_cast<std::size_t>(count), nullptr);
            for (int i = 0; i < count; ++i) {
                if (statement.GetValueStoreAddr(i, &columns[static_cast<std::size_t>(i)]) != 0) {
                    output_.WriteEndOfList();
                    output_.WriteComma();
                    output_.WriteError(statement);
                    return;
                }
            }
        }
        try {
            // Marker and row are held back together, so a value that fails to convert takes only
            // its own row away; the rows before it stay in the list and the error follows them.
            output_.StartBuffering();
            output_.WriteNextInList();
            output_.WriteRow(columns, localTime);
            output_.FlushBuffer();
        } catch (const SQLException &unwritable) {
            output_.ForgetBuffer();
            output_.WriteEndOfList();
            output_.WriteComma();
            output_.WriteError(unwritable);
            return;
        }
    }
    output_.WriteEndOfList();
    output_.WriteComma();
    output_.WriteSuccess();
    output_.WriteBoolean(false);
}

void Application::Break() {
    SQLStatement &statement = *LookupStatement(ReadInteger()).statement;
    // The statement layer lets a failure of the cursor's break through; it is this
    // command's answer, and the loop goes on.
    try {
        if (statement.Break() != 0) {
            output_.WriteError(statement);
            return;
        }
    } catch (const SQLException &failure) {
        output_.WriteError(failure);
        return;
    } catch (const std::bad_alloc &) {
        output_.WriteError("QP501", 501, "No more memory");
        return;
    } catch (...) {
        output_.WriteError("QP000", 215, "SQLStatement::Break(): Unexpected exception");
        return;
    }
    output_.WriteSuccess();
}

// A failed break is traced and logged instead of answered, so that _exit() can go on to the
// remaining statements.
void Application::breakBeforeClose(StatementWrapper &wrapper) {
    SQLStatement &statement = *wrapper.statement;
    if (statement.GetState() != kStateExecuted) return;
    const char *reason = nullptr;
    // Declared outside the try block because reason may point into it and is used after the
    // handler has ended.
    std::string message;
    try {
        statement.Break();  // refused without an open cursor: nothing to stop
        return;
    } catch (const SQLException &failure) {
        message = std::string(failure.GetSQLState()) + " " + std::to_string(failure.GetKFXError()) + " " +
                  failure.GetMessageText()->GetString();
        reason = message.c_str();
    } catch (...) {
        reason = "unexpected exception";
    }
    _tracer.Trace("Break of statement %d at close failed: %s\n", wrapper.statementId,
                  Tracer::Printable(reason).c_str());
    LOG_MESG("Close", LOG_DEST_FILE, "Break of the open cursor of statement %d failed: %s", wrapper.statementId,
             reason);
}
