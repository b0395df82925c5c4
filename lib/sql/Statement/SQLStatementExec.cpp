// The statement object: execution, fetch, break and retry over the execution tree.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "al_1/al_time.h"
#include "al_1/data_langs.h"
#include "al_1/kfx_errno.h"
#include "dbc/kfx_client.h"
#include "sql/Common/SQLDeadline.h"
#include "sql/Common/SQLTextHelpers.h"
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/Exception/SQLExKFXError.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/Statement/SQLActivityLog.h"
#include "sql/Statement/SQLFlushSeam.h"
#include "sql/Statement/SQLProcessor.h"
#include "sql/Statement/SQLStatement.h"
#include "sql/Statement/SQLStatementExecContext.h"
#include "sql/ValueStore/SQLValueStore.h"
#include "sql/Visitors/SQLRSLookupColDescsVisitor.h"
#include "sql/VTNode/SQLVTRetryFilter.h"
#include "tz/dates.h"

namespace {

// Action codes for the activity log; SkipRows is logged under the fetch code as well.
constexpr int kActionExec = 2;
constexpr int kActionFetch = 3;
constexpr int kActionBreak = 4;
constexpr int kActionRetry = 9;
// Masks for checkState with bit n standing for state n: 0x1C is 4 + 8 + 16, so states 2, 3 and 4;
// 0x08 is state 3 alone.
constexpr int kExecStates = 0x1C;    // 2, 3, 4
constexpr int kCursorStates = 0x08;  // 3

// Default for the flush hook below, so Exec can call the pointer without a null test; 0 counts as
// success there.
int flushNothing(unsigned) { return 0; }

SQLString number(long long value) { return bs8_to_ascii(value); }

// DELETE_VTREE=1: the semantic tree is dropped once an execution tree is built from it.
bool deleteSemanticTree() {
    // Read once, at the first call; a later change of the environment has no effect on the running
    // process.
    static const bool on = [] {
        const char *value = std::getenv("DELETE_VTREE");
        return value && std::strcmp(value, "1") == 0;
    }();
    return on;
}

// A key that becomes the statement's is no longer the caller's to delete.
struct KeyHolder {
    // Owned while non-null. execOrRetryOnce sets it to null when the key becomes execTreeId; on
    // other paths the destructor deletes it.
    SQLStatementData::ExecTreeId *key;
    ~KeyHolder() { delete key; }
};

}  // namespace

// Replaceable hook, called by Exec before it runs a tree. A negative return makes Exec fail with
// the error then in kfx_errno.
int (*sql_flush_pending_updates)(unsigned session) = flushNothing;

void SQLStatement::actionStart(int action) const {
    if (sql_activity_log.get_state(4) != 0) sql_activity_log.action_start(id, action, 0, 0);
}

void SQLStatement::actionEnd(int action) const {
    if (sql_activity_log.get_state(4) != 0) sql_activity_log.action_end(id, action);
}

void SQLStatement::traceCacheLine(const char *line) const {
    SQLLogger *logger = SQLLogger::Instance();
    if (!logger->LogFlagIsSet(SQLLogger::StmtCacheStats)) return;
    *logger << "[" << id << "] " << line;
    logger->LogEOL();
}

// State 3 alone does not prove an open cursor: startExecTree sets that state for every statement
// type but cursorOpen for a SELECT only.
Bool SQLStatement::checkCursor() {
    if (cursorOpen) return true;
    diagArea.CreateDiagRec("24000", 0, "There is no open cursor associated with the current statement", 0);
    return false;
}

// Runs in three stages: refusals, filling of the tree's parameters, then execOrRetry, which finds
// or builds the execution tree and starts it.
int SQLStatement::Exec(int compnr, int *rows) {
    traceEntry(SQLLogger::Interface, [&] { return SQLString("SQLStatement::Exec( Compnr=") + number(compnr) + " )"; });
    actionStart(kActionExec);
    // Runs before the state check, so a statement soft-closed by this very sweep is seen in state
    // 4 and prepared again below.
    Sweep();
    diagArea.Empty();
    int result = -1;
    int touched = 0;
    try {
        // The lambda gives the refusals an early exit: each return leaves result at -1 but still
        // reaches the common end that sets rows, closes the action and writes the trace.
        [&] {
            if (!checkState(kExecStates, "Exec")) return;
            if (state == 4) {
                std::unique_ptr<char[]> old(text);
                // The old text is moved out of the member because SoftPrepare reads it while the
                // statement gets its new text. If it fails without setting one, the old text goes
                // back, so a later Exec can try again.
                text = nullptr;
                if (SoftPrepare(old.get(), sessionId, prepareMode) != 0) {
                    if (!text) text = old.release();
                    return;
                }
            }
            // A SELECT needs a Break before it can run again; a statement without cursor may be
            // executed repeatedly from state 3.
            if (cursorOpen) {
                diagArea.CreateDiagRec("24000", 0, "An open cursor is associated with the current statement", 0);
                return;
            }
            // The loop goes on after the first unbound parameter, so the caller gets a record for
            // each. The message counts from 1: slot 0 without a name is reported as "Parameter
            // number 1".
            Bool unbound = false;
            for (int i = 0; i < numParameters; ++i) {
                if (parameters[i].isBound) continue;
                unbound = true;
                diagArea.CreateDiagRec("HYS05", 0,
                                       parameters[i].name
                                           ? SQLString("Parameter '") + parameters[i].name + "' not bound before exec"
                                           : SQLString("Parameter number ") + number(i + 1) + " not bound before exec",
                                       0);
            }
            if (unbound) return;
            SQLLogger *logger = SQLLogger::Instance();
            for (int i = 0; i < numParameters; ++i) {
                if (logger->LogFlagIsSet(SQLLogger::InterfaceDetailed)) {
                    *logger << "   Parameter[" << i << "]: ";
                    parameters[i].value.GetValueStore()->Log();
                    logger->LogEOL();
                }
                // Reached only when every slot is bound. The values go into the tree's parameters
                // before the company checks below read theirs.
                parameters[i].treeParameter->BindVS(parameters[i].value.GetValueStore());
            }
            // The cast folds both bounds into one test: -1 becomes a huge unsigned value and fails
            // just as 1000 does, while 0 and 999 pass.
            if (static_cast<unsigned>(compnr) > 999) {
                diagArea.CreateDiagRec("HYS00", 0, SQLString("Invalid company number ") + number(compnr), 0);
                return;
            }
            // Companies given through parameters have the same range as the argument; the array
            // may be null when the statement has none.
            for (int i = 0; compnrParameters && i < compnrParameters->NrElements(); ++i) {
                const int value = (*compnrParameters)[i]->GetInteger();
                if (value < 0 || value > 999) {
                    diagArea.CreateDiagRec("HYS00", 0, SQLString("Invalid company number ") + number(value), 0);
                    return;
                }
            }
            SQLVTreeData &tree = *data->treeData;
            // Company and data language must be set before execOrRetry, since createExecTreeId
            // reads them back for the key. Retry does not pass through here, so it sets no new
            // date or time.
            if (defaultCompnrParameter) defaultCompnrParameter->BindInteger(compnr);
            if (dataLanguageParameter) dataLanguageParameter->BindInteger(get_current_data_lang_ix());
            if (SQLParameter *today = tree.GetCurrentDateParameter()) today->BindDate(date_num());
            if (SQLParameter *now = tree.GetCurrentTimestampParameter()) now->BindTimestamp(std::time(nullptr));
            if (SQLParameter *start = tree.GetTransStartTimestampParameter())
                start->BindTimestamp(kfx_get_trans_start_time(static_cast<int>(sessionId)));
            // Both positions go back to "before the first row" (1), so a retry point saved in an
            // earlier execution cannot be resumed in this one.
            fetchPosition = 1;
            retryPoint = 1;
            if (sql_flush_pending_updates(sessionId) < 0) throw SQLExKFXError(kfx_errno);
            tree.CalculateMinimalTableCompnrSets();
            result = execOrRetry(NormalExecution, &touched);
        }();
    } catch (...) {
        // execOrRetry records its own exceptions, so this handler serves the steps before it, such
        // as the re-preparation and the flush.
        recordCurrentException("Exec");
        result = -1;
    }
    // Written on refusals and failures too; touched stays 0 unless the tree's Exec returned a
    // count.
    if (rows) *rows = touched;
    actionEnd(kActionExec);
    SQLLogger *logger = SQLLogger::Instance();
    if (logger->LogFlagIsSet(SQLLogger::Interface)) {
        *logger << "[" << id << "] SQLStatement::Exec() returns " << result << " nrows " << touched;
        logger->LogEOL();
    }
    return result;
}

// Describes the tree this execution needs, from the parameter values set just before. The company
// is -1 when the statement has no default company parameter. The caller owns the key; its
// languageFlag stays unknown until buildExecTree fills it in.
SQLStatementData::ExecTreeId *SQLStatement::createExecTreeId(ExecForm form) const {
    auto *key = new SQLStatementData::ExecTreeId(
        form == RetryExecution ? 1 : 0, defaultCompnrParameter ? defaultCompnrParameter->GetInteger() : -1,
        dataLanguageParameter ? dataLanguageParameter->GetInteger() : 0, data->languageUsed ? 2 : 1);
    try {
        for (int i = 0; compnrParameters && i < compnrParameters->NrElements(); ++i)
            key->compnrs.Insert((*compnrParameters)[i]->GetInteger());
    } catch (...) {
        // No holder owns the key yet, so a failing Insert has to free it here.
        delete key;
        throw;
    }
    return key;
}

// An attached tree is closed before it goes to the cache, which then owns tree and key. Clearing
// both pointers keeps the statement from using or deleting them, and attached = false makes the
// next tree attach itself.
void SQLStatement::recycleExecTree() {
    if (!execTree) return;
    if (attached) execTree->Close();
    data->RecycleExecTree(execTreeId, execTree);
    execTree = nullptr;
    execTreeId = nullptr;
    attached = false;
}

int SQLStatement::execOrRetry(ExecForm form, int *rows) {
    try {
        return execOrRetryOnce(form, rows, false);
    } catch (...) {
        recordCurrentException("ExecOrRetry");
        return -1;
    }
}

// Creates, optimises and prepares a tree for key, and makes it current as the last step, so an
// exception on the way leaves execTree null. A result other than 0 comes from the re-preparation;
// the caller keeps the key in that case.
int SQLStatement::buildExecTree(SQLStatementData::ExecTreeId *key) {
    // The root is gone when an earlier build dropped it under DELETE_VTREE. The statement is then
    // put in state 4 and prepared from its text, as Exec does after a soft close.
    if (!data->root) {
        state = 4;
        std::unique_ptr<char[]> old(text);
        text = nullptr;
        const int prepared = SoftPrepare(old.get(), sessionId, prepareMode);
        if (!text) text = old.release();
        if (prepared != 0) return prepared;
    }
    // The filter is active only in a tree built for a retry, so normal and retry trees of one
    // statement differ, and retry is part of the key.
    if (retryFilter) static_cast<SQLVTRetryFilter *>(retryFilter)->SetActive(key->retry == 1);
    // Cleared so that the indicator read after CreateET tells whether this very tree uses the data
    // language.
    if (dataLanguageParameter) dataLanguageParameter->ClearUsageIndicator();
    SQLStatementExecContext context{prepareMode, sessionId, 1};
    std::unique_ptr<SQLExecTree> tree(data->root->CreateET(&context));
    // A tree flagged TRUE is reused only under the same data language; with FALSE the language
    // does not stand in the way of a match.
    key->languageFlag = dataLanguageParameter && dataLanguageParameter->GetUsageIndicator() ? TV_TRUE : TV_FALSE;
    SQLRSLookupColDescsVisitor lookup;
    tree->AcceptVisit(lookup);
    // Comes after CreateET, which needs the root. The next build for another key has to prepare
    // the text again.
    if (deleteSemanticTree()) {
        data->root.reset();
        data->treeData->RemoveAllTables();
    }
    SQLLogger *logger = SQLLogger::Instance();
    if (logger->LogFlagIsSet(SQLLogger::Tree::Rs)) {
        *logger << "SQL execution tree before optimization:";
        logger->LogEOL();
        tree->Log();
    }
    // The optimiser may replace the root; what it hands back is the tree from then on.
    SQLExecTree *optimised = tree->Optimize();
    if (optimised != tree.get()) {
        // Released, not deleted, before the new root is taken over: reset alone would destroy the
        // old root that Optimize was called on.
        tree.release();
        tree.reset(optimised);
    }
    if (logger->LogFlagIsSet(SQLLogger::Tree::Rs)) {
        *logger << "SQL execution tree after optimization:";
        logger->LogEOL();
        tree->Log();
    }
    // Only bit 0x10 of the mode is passed on: 0x13 gives 0x10 and 0x03 gives 0. The mode is that
    // of the prepared form, which may be shared through the statement cache.
    SQLRSPrepareContext prepare((data->prepareMode & 0x10) ? 0x10 : 0);
    tree->Prepare(&prepare);
    execTree = tree.release();
    return 0;
}

// Looks for a tree in order of cost: the current one, one from the prepared form's cache, a new
// one. It then attaches the tree to the session, sets the row limits and starts it. rebuilt marks
// the second pass after an invalid tree.
int SQLStatement::execOrRetryOnce(ExecForm form, int *rows, Bool rebuilt) {
    KeyHolder key{createExecTreeId(form)};
    if (execTree) {
        // On a match the statement keeps its present key and the holder deletes the new one.
        if (execTreeId->Equals(key.key)) {
            traceCacheLine("Reuse current execution tree.");
        } else {
            traceCacheLine("Cannot reuse current execution tree.");
            recycleExecTree();
        }
    }
    if (!execTree) {
        // The cache deletes its own key when it hands out a tree, so the new key takes its place
        // below. A tree from the cache still has to be attached.
        execTree = data->GetExecTree(key.key);
        attached = false;
        if (execTree) {
            traceCacheLine("Execution tree from cache.");
        } else {
            traceCacheLine("No matching execution tree in cache.");
            const int built = buildExecTree(key.key);
            if (built != 0) return built;
        }
        execTreeId = key.key;
        // Ownership has passed to the statement; without this the holder would delete the key in
        // use.
        key.key = nullptr;
    }
    if (!attached) {
        try {
            execTree->Attach(sessionId);
        } catch (const SQLExInvalidExecTree &) {
            // A cached tree whose driver objects the driver cannot run: built anew once.
            delete execTree;
            // With both pointers null the second pass has no current tree, so it asks the cache
            // again and builds one if nothing matches.
            delete execTreeId;
            execTree = nullptr;
            execTreeId = nullptr;
            // A second invalid tree is reported instead of rebuilt without end.
            if (rebuilt) throw;
            return execOrRetryOnce(form, rows, true);
        }
        attached = true;
    }
    int result = 0;
    SQLVTreeData &tree = *data->treeData;
    if (tree.GetStatementType() == SQL_STMT_SELECT) {
        // Evaluated for each execution because the limit can come from a parameter: 10 is set on
        // the tree, 0 is refused with QP050 and the tree is not started.
        if (tree.HasMaxRows()) {
            const int n =
                tree.MaxRowsFromParameter() ? tree.GetMaxRowsParameter()->GetInteger() : tree.GetMaxRowsConstant();
            if (n >= 1) {
                execTree->SetMaxRows(n);
            } else {
                diagArea.CreateDiagRec("QP050", 0, SQLString("Invalid maximum rows value ") + number(n), 0);
                result = -1;
            }
        }
        // A negative size means none was set, and the tree keeps its own.
        if (result == 0 && bufferSize >= 0) execTree->SetBufferSize(bufferSize);
    }
    if (result == 0) startExecTree(rows, &result);
    // After a retry from behind the last row the position stays 3, so Fetch goes on answering 100
    // instead of delivering the rows again.
    if (retryPoint != 3) fetchPosition = 1;
    return result;
}

// A timeout of -1 means the statement has none: the session default is used if it can be read and
// is above 0, else no deadline is set. Any other value, 0 included, goes to the tree as it is.
void SQLStatement::startExecTree(int *rows, int *result) {
    int seconds = timeOut;
    Bool deadlineSet = true;
    if (seconds == -1) {
        int fallback = 0;
        if (kfx_get_default_query_timeout(static_cast<int>(sessionId), &fallback) == 0 && fallback > 0)
            seconds = fallback;
        else
            deadlineSet = false;
    }
    if (deadlineSet) execTree->SetTimeOut(SQLDeadlineAfter(seconds));
    const int n = execTree->Exec();
    *rows = n;
    SQLVTreeData &tree = *data->treeData;
    // For example, an UPDATE that matches no row returns 100; with one row touched the result
    // stays 0.
    if (numResultCols == 0 && tree.GetStatementType() != SQL_STMT_SELECT && n == 0) *result = 100;
    if (tree.GetStatementType() == SQL_STMT_SELECT) {
        cursorOpen = true;
        if (retrySpecs && retryClauseType != 0) {
            // The value stores belong to the tree just started, so the pointers that
            // SaveRetryValues reads through are renewed at each start. GetCurrent yields a copy
            // here, hence the SetCurrent.
            for (Bool more = retrySpecs->First(); more; more = retrySpecs->Next()) {
                SQLRetrySpec entry = retrySpecs->GetCurrent();
                entry.current = const_cast<SQLValueStore *>(execTree->GetValueStoreAddr(entry.columnNumber));
                retrySpecs->SetCurrent(entry);
            }
        }
    }
    // Set last: if the tree's Exec throws, state and cursorOpen keep their former values.
    state = 3;
}

Bool SQLStatement::openCursorCall(const char *name, int action) {
    // Runs for every fetched row: the trace line is built only when it is written.
    if (SQLLogger::Instance()->LogFlagIsSet(SQLLogger::Interface))
        traceEntry(SQLLogger::Interface, [&] { return SQLString("SQLStatement::") + name + "()"; });
    actionStart(action);
    diagArea.Empty();
    // The state is tested first, so a refusal leaves a single record: HY010 for the wrong state,
    // or 24000 for state 3 without a cursor.
    return checkState(kCursorStates, name) && checkCursor();
}

int SQLStatement::Fetch() {
    int result = -1;
    if (openCursorCall("Fetch", kActionFetch)) {
        try {
            // Once the end was seen the tree is not asked again; further calls repeat 100 until a
            // new execution resets the position.
            if (fetchPosition == 3) {
                result = 100;
            } else if (execTree->Fetch()) {
                fetchPosition = 2;
                result = 0;
                SQLLogger *logger = SQLLogger::Instance();
                if (logger->LogFlagIsSet(SQLLogger::Interface)) {
                    *logger << incind;
                    for (int i = 0; i < execTree->GetNumCols(); ++i) {
                        *logger << "[" << i << "] ";
                        execTree->GetValueStoreAddr(i)->Log();
                        logger->LogEOL();
                    }
                    *logger << decind;
                }
            } else {
                fetchPosition = 3;
                result = 100;
            }
        } catch (...) {
            // Position, state and cursor are left as they were, so the cursor still has to be
            // ended by Break.
            recordCurrentException("Fetch");
            result = -1;
        }
    }
    actionEnd(kActionFetch);
    return traceExit(SQLLogger::Interface, "Fetch", result);
}

int SQLStatement::SkipRows(int n, int *skipped) {
    traceEntry(SQLLogger::Interface, [&] { return SQLString("SQLStatement::SkipRows(") + number(n) + ")"; });
    actionStart(kActionFetch);
    // Set before the checks, so the caller reads 0 after a refusal.
    if (skipped) *skipped = 0;
    diagArea.Empty();
    int result = -1;
    if (checkState(kCursorStates, "SkipRows") && checkCursor()) {
        try {
            int k = 0;
            if (fetchPosition == 3) {
                result = 100;
            } else {
                k = execTree->SkipRows(n);
                if (skipped) *skipped = k;
                // With n = 10 and 7 rows left, k is 7, the position becomes 3 and the result 100.
                // With exactly 10 left the result is 0, and the following Fetch finds the end.
                fetchPosition = k < n ? 3 : 2;
                result = k < n ? 100 : 0;
            }
            SQLLogger *logger = SQLLogger::Instance();
            if (logger->LogFlagIsSet(SQLLogger::Interface)) {
                *logger << incind << "Skipped " << k << " rows " << decind;
                logger->LogEOL();
            }
        } catch (...) {
            recordCurrentException("SkipRows");
            result = -1;
        }
    }
    actionEnd(kActionFetch);
    return traceExit(SQLLogger::Interface, "SkipRows", result);
}

int SQLStatement::Break() {
    int result = -1;
    if (openCursorCall("Break", kActionBreak)) {
        // No handlers: a failure of the tree reaches the caller.
        execTree->Break();
        // Set only after the tree's Break returned, so an exception leaves state 3 with the cursor
        // open. The soft-close decision comes last, when the statement already counts as broken.
        // The tree stays current for the next Exec.
        state = 2;
        cursorOpen = false;
        SoftCloseAfterBreak();
        result = 0;
    }
    actionEnd(kActionBreak);
    return traceExit(SQLLogger::Interface, "Break", result);
}

int SQLStatement::GetValueStoreAddr(int n, const SQLValueStore **store) {
    SQLLogger *logger = SQLLogger::Instance();
    if (logger->LogFlagIsSet(SQLLogger::InterfaceDetailed)) {
        *logger << "[" << id << "] SQLStatement::GetValueStoreAddr( ColumnNumber=" << n
                << " pValueStore=" << static_cast<const void *>(store) << " )";
        logger->LogEOL();
    }
    diagArea.Empty();
    int result = -1;
    if (checkState(kCursorStates, "GetValueStoreAddr") && checkSelect("GetValueStoreAddr")) {
        // On refusal *store is not written, which is why the trace below reads it only when result
        // is 0.
        if (n < 0 || n >= numResultCols) {
            diagArea.CreateDiagRec("HYS01", 0, SQLString("Invalid column numnber ") + number(n), 0);
        } else {
            *store = execTree->GetValueStoreAddr(n);
            result = 0;
        }
    }
    if (logger->LogFlagIsSet(SQLLogger::InterfaceDetailed)) {
        *logger << "[" << id << "] SQLStatement::GetValueStoreAddr( ValueStore="
                << static_cast<const void *>(result == 0 ? *store : nullptr) << " ) returns " << result;
        logger->LogEOL();
    }
    return result;
}

int SQLStatement::SaveRetryValues() {
    traceEntry(SQLLogger::Interface, "SQLStatement::SaveRetryValues()");
    diagArea.Empty();
    if (!checkState(kCursorStates, "SaveRetryValues") || !checkCursor())
        return traceExit(SQLLogger::Interface, "SaveRetryValues", -1);
    if (retryClauseType == 0) {
        diagArea.CreateDiagRec("HYS03", 0, "SaveRetryValues called on a statement without retry clause", 0);
        return traceExit(SQLLogger::Interface, "SaveRetryValues", -1);
    }
    SQLLogger *logger = SQLLogger::Instance();
    const Bool tracing = logger->LogFlagIsSet(SQLLogger::Interface);
    if (fetchPosition == 2) {
        // Index of the element to save from a multi-language column: with language 2, Element(2)
        // of the array is taken.
        const int language = data->treeData->GetDefaultDataLanguageParameter()->GetInteger();
        for (Bool more = retrySpecs->First(); more; more = retrySpecs->Next()) {
            const SQLRetrySpec &entry = retrySpecs->GetCurrent();
            const SQLValueStore *delivered = entry.current;
            if (delivered->type == JSQL_ARRAY) {
                // A multi-language column continues from its text in the data language.
                const SQLValueStore &element = delivered->Element(language);
                if (element.IsNull() && element.type != JSQL_ARRAY)
                    entry.saved->SetNull();
                else
                    entry.saved->SetString(element.Bytes(), element.Length());
                // Makes the trace below show the element that was saved instead of the whole
                // array.
                delivered = &element;
            } else {
                // The value is copied because current points into the tree, whose stores change
                // with the next row.
                entry.saved->Copy(delivered);
            }
            if (tracing) {
                *logger << "Parameter " << entry.parameter->GetId() << " = ";
                delivered->Log();
                logger->LogEOL();
            }
        }
        retryPoint = 2;
    } else if (fetchPosition == 3) {
        retryPoint = 3;
        traceEntry(SQLLogger::Interface, "RetryPoint set after last row");
    } else {
        // Nothing was fetched since the last start, so the retry point stays. After a Retry from
        // saved values the position is 1 and retryPoint still 2, and those values remain the right
        // ones.
        traceEntry(SQLLogger::Interface, retryPoint == 2 ? "Retry values unchanged since last SaveRetryValues"
                                                         : "RetryPoint set before first row");
    }
    return traceExit(SQLLogger::Interface, "SaveRetryValues", 0);
}

int SQLStatement::Retry() {
    traceEntry(SQLLogger::Interface, "SQLStatement::Retry()");
    actionStart(kActionRetry);
    diagArea.Empty();
    int result = -1;
    // Checked before the state, so a statement without retry clause gets HYS03 whatever state it
    // is in.
    if (retryClauseType == 0) {
        diagArea.CreateDiagRec("HYS03", 0, "Retry called on a statement without retry clause", 0);
    } else if (checkState(kCursorStates, "Retry")) {
        try {
            // The tree was started and no row taken from it yet, so it already stands where a
            // retry would put it.
            if (fetchPosition == 1) {
                result = 0;
            } else {
                if (cursorOpen) execTree->Break();
                cursorOpen = false;
                // The restart sets state 3 again. If it fails the statement stays in state 2,
                // where Fetch is refused and Exec is allowed.
                state = 2;
                int rows = 0;
                if (retryPoint == 2) {
                    for (Bool more = retrySpecs->First(); more; more = retrySpecs->Next()) {
                        const SQLRetrySpec &entry = retrySpecs->GetCurrent();
                        // The saved values become the input of the retry filter, which is active
                        // in the tree that RetryExecution selects.
                        entry.parameter->BindVS(entry.saved);
                    }
                    result = execOrRetry(RetryExecution, &rows);
                } else {
                    // Retry point 1 starts again from the first row. Retry point 3 runs the normal
                    // tree too, but execOrRetryOnce leaves the position behind the last row.
                    result = execOrRetry(NormalExecution, &rows);
                }
            }
        } catch (...) {
            recordCurrentException("Retry");
            result = -1;
        }
    }
    actionEnd(kActionRetry);
    return traceExit(SQLLogger::Interface, "Retry", result);
}
