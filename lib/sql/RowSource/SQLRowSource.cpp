// The public operations of every row source: traces, state, deadline, maximum rows and
// the fallback of skipping by fetching.
#include "sql/RowSource/SQLRowSource.h"

#include <new>

#include "hal/hal.h"
#include "nw_1/ipc_dir.h"
#include "sql/Abort/SQLAbort.h"
#include "sql/Exception/SQLExKFXError.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/RowSource/SC/SQLRSSCSearchCond.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/ValueStore/SQLValueStore.h"
#include "sql/Visitors/SQLSessionVisitors.h"

// Wraps the operator's own Do methods with tracing, state changes and limits, so that operators
// need not repeat them. The state moves to 2 on Prepare, 3 on Attach and 4 on Exec; Break returns
// it to 3 and Close to 2. It advances only when the wrapped call succeeds, and exceptions are
// traced and passed on. Attach, Close, time-out and buffer size travel through the tree as
// visitors. The scope helpers at the end keep pushes and pops paired while conditions are
// prepared. This counter numbers the row sources, starting with 1, for their trace lines.
int SQLRowSource::sRSId = 0;

namespace {
// On failure seconds stays untouched and the result is -1, which checkDeadline takes as no
// time-out.
int runtimeClock(long *seconds) {
    HAL_clock clock{};
    if (HAL_getclock(&clock) != 0) return -1;
    *seconds = clock.seconds;
    return 0;
}

SQLLogger &logger() { return *SQLLogger::Instance(); }
bool evalTrace() { return logger().LogFlagIsSet(SQLLogger::Eval::Rs); }
}  // namespace

// The call text brings its own opening parenthesis: for id 7, "SQLRowSource::SetMaxRows(" with 10
// is written as "[7]SQLRowSource::SetMaxRows(10)".
template <class T>
void SQLRowSource::traceCall(const char *call, T argument) const {
    if (!evalTrace()) return;
    LogPrefix();
    logger() << call << argument << ")" << endl;
}

SQLRowSource::ClockFunction SQLRowSource::sClock = runtimeClock;

// The id is set before the trace, which already prints it.
SQLRowSource::SQLRowSource() : id(++sRSId) { trace("SQLRowSource constructor"); }

SQLRowSource::~SQLRowSource() { trace("SQLRowSource destructor"); }

// "[s" marks the trace of an engine that runs inside a driver library.
void SQLRowSource::LogPrefix() const { logger() << (isComboDriver() ? "[s" : "[") << id << "]"; }

void SQLRowSource::trace(const char *text) const {
    if (!evalTrace()) return;
    LogPrefix();
    logger() << text << endl;
}

// The visitor sees this node before the operator passes it on through DoAcceptVisit.
void SQLRowSource::AcceptVisit(SQLVisitor &visitor) {
    visitor.VisitSQLRowSource(this);
    DoAcceptVisit(visitor);
}

void SQLRowSource::Prepare(SQLRSPrepareContext *context) {
    trace("SQLRowSource::Prepare()");
    try {
        DoPrepare(context);
    } catch (...) {
        trace("SQLRowSource::Prepare() failed");
        throw;
    }
    // Reached only on success; a failed Prepare leaves the former state.
    state = 2;
}

// The session reaches the subtree through a visitor. All failures are rethrown unchanged, and the
// separate handlers exist only to trace the best reason available.
void SQLRowSource::Attach(unsigned session) {
    traceCall("SQLRowSource::Attach(SessionId = ", session);
    const char *reason = nullptr;
    SQLString message;
    try {
        SQLAttachVisitor visitor(session);
        AcceptVisit(visitor);
    } catch (const SQLException &e) {
        // Copied into a local string, so that reason points to text this method holds while it is
        // logged.
        message = *e.GetMessageText();
        reason = message.GetString();
        if (evalTrace()) {
            LogPrefix();
            logger() << "SQLRowSource::Attach failed (" << reason << ")" << endl;
        }
        throw;
    } catch (const std::bad_alloc &) {
        trace("SQLRowSource::Attach failed (out of memory)");
        throw;
    } catch (...) {
        trace("SQLRowSource::Attach failed (unknown exception)");
        throw;
    }
    trace("SQLRowSource::Attach succeeded");
    state = 3;
}

// The limit is kept here for Fetch and also given to the operator. A negative value means no
// limit, while 0 ends the result before the first row.
void SQLRowSource::SetMaxRows(int rows) {
    traceCall("SQLRowSource::SetMaxRows(", rows);
    maxRows = rows;
    DoSetMaxRows(rows);
}

// The value is a point on the clock, not a duration, because checkDeadline compares it directly
// with the current seconds; 0 switches the check off.
void SQLRowSource::SetTimeOut(long d) {
    traceCall("SQLRowSource::SetTimeOut(", d);
    SQLSetTimeOutVisitor visitor(d);
    AcceptVisit(visitor);
}

void SQLRowSource::SetBufferSize(int rows) {
    traceCall("SQLRowSource::SetBufferSize(", rows);
    SQLRSSetBufferSizeVisitor visitor(rows);
    AcceptVisit(visitor);
}

// Success always returns 0; failures arrive as exceptions.
int SQLRowSource::Exec() {
    trace("SQLRowSource::Exec()");
    try {
        DoExec();
    } catch (const SQLException &e) {
        if (evalTrace()) {
            LogPrefix();
            logger() << "SQLRowSource::Exec() failed " << e.GetKFXError() << " '" << *e.GetMessageText() << "' "
                     << e.GetSQLState() << endl;
        }
        throw;
    } catch (...) {
        trace("SQLRowSource::Exec() failed");
        throw;
    }
    trace("SQLRowSource::Exec() succeeded");
    // A new execution starts a new count, so the maximum applies to each execution separately.
    rowCounter = 0;
    state = 4;
    return 0;
}

void SQLRowSource::checkDeadline() {
    long now = 0;
    // The deadline second itself still passes: with deadline 1000, a clock at 1000 goes on and one
    // at 1001 raises the error. A clock that cannot be read does not stop the fetch.
    if (deadline != 0 && sClock(&now) == 0 && now > deadline) {
        trace("Reached TimeOut value: no row");
        throw SQLExKFXError(313);
    }
}

int SQLRowSource::Fetch() {
    // Asked once: a fetch runs per row and level, and is traced only when evaluation is.
    const bool tracing = evalTrace();
    if (tracing) trace("SQLRowSource::Fetch()");
    if (deadline != 0) checkDeadline();
    // With a maximum of 2 the third call returns 0 without reaching the operator. The deadline is
    // tested first, so an expired one raises its error even when the maximum is reached.
    if (maxRows >= 0 && rowCounter >= maxRows) {
        if (tracing) {
            LogPrefix();
            logger() << "Reached MaxRows value " << maxRows << ": no row" << endl;
        }
        return 0;
    }
    try {
        // The result only tells whether there is a row; the values are read from the stores given
        // by DoGetValueStoreAddr, as the trace below does.
        const int row = DoFetch();
        if (tracing) {
            if (row) {
                trace("Row: ");
                logger() << incind;
                const int n = DoGetNumCols();
                for (int i = 0; i < n; ++i) {
                    logger() << i << ":";
                    DoGetValueStoreAddr(i)->Log();
                    logger() << endl;
                }
                logger() << decind;
            } else {
                trace("No rows");
            }
        }
        ++rowCounter;
        return row;
    } catch (...) {
        trace("SQLRowSource::Fetch() failed");
        throw;
    }
}

int SQLRowSource::SkipRows(int count) {
    traceCall("SQLRowSource::SkipRows(", count);
    // Called without testing the deadline first, because the check does nothing when none is set.
    checkDeadline();
    if (count < 1) return 0;
    int skipped = 0;
    try {
        skipped = DoSkipRows(count);
        // The operator cannot skip by itself, so rows are fetched and dropped. Going through Fetch
        // applies deadline and maximum to each of them. If 5 are asked for and 3 are left, the
        // result is 3.
        if (skipped < 0) {
            // The count is tested before Fetch; the other way round, one row too many would be
            // consumed.
            skipped = 0;
            while (skipped < count && Fetch()) ++skipped;
        }
    } catch (...) {
        trace("SQLRowSource::SkipRows() failed");
        throw;
    }
    if (evalTrace()) {
        LogPrefix();
        logger() << "Skipped: " << skipped << endl;
    }
    return skipped;
}

void SQLRowSource::Break() {
    trace("SQLRowSource::Break()");
    DoBreak();
    // Back to the state that follows Attach, not to the one before it.
    state = 3;
}

void SQLRowSource::Close() {
    trace("SQLRowSource::Close()");
    try {
        // The counterpart of Attach: a visitor detaches the tree, and state 2 then requires a new
        // Attach before the next Exec.
        SQLDetachVisitor visitor;
        AcceptVisit(visitor);
    } catch (...) {
        trace("SQLRowSource::Close() failed");
        throw;
    }
    state = 2;
}

void SQLRowSource::Log() {
    SQLLogger &log = logger();
    if (log.LogFlagIsSet(SQLLogger::Always)) LogPrefix();
    // Column descriptors have their own flag, while the operator's own log is always asked for.
    if (log.LogFlagIsSet(SQLLogger::Tree::RsCD)) {
        log << "Column descriptors:" << endl << incind;
        const int n = GetNumCols();
        for (int i = 0; i < n; ++i) {
            log << i << ": ";
            GetColumnDescriptor(i)->Log();
            log << endl;
        }
        log << decind;
    }
    DoLog();
}

// Simplification comes first, so that optimisation works on the reduced columns. Each step may
// replace the root, and the old one may be deleted on the way, so the caller must use only the
// returned pointer.
SQLRowSource *SQLRowSource::OptimizeRS() {
    // Null because nothing above the root limits which columns are needed.
    SQLRowSource *simplified = SimplifyTree(nullptr);
    SQLLogger &log = logger();
    if (log.LogFlagIsSet(SQLLogger::Tree::Rs)) {
        if (log.LogFlagIsSet(SQLLogger::Always)) log << "SQL execution tree after simplification:" << endl;
        simplified->Log();
    }
    SQLRowSource *root = simplified->OptimizeTree(nullptr, nullptr);
    root->OptimizeNode();
    return root;
}

// The join defaults abort: operators that can be asked for a join must override them, and reaching
// one is a programming error.
SQLRowSource *SQLRowSource::CreateJoin(SQLJoinType, SQLRowSource **, SQLRSSCSearchCond *, Bool *) {
    SQLAbort("lib/sql/RowSource/SQLRowSource", 460, "Unexpected message CreateJoin(SQLRowSource*)");
}

SQLRowSource *SQLRowSource::CreateJoin(SQLJoinType, SQLRSFetch **, SQLRSSCSearchCond *, Bool *) {
    SQLAbort("lib/sql/RowSource/SQLRowSource", 466, "Unexpected message CreateLeftOuterJoin(SQLRSFetch*)");
}

SQLRSFetch *SQLRowSource::CreateConstLeftOuterJoin(SQLRSSCSearchCond *) {
    SQLAbort("lib/sql/RowSource/SQLRowSource", 472, "Unexpected message CreateConstLeftOuterJoin()");
}

// The scope is popped on both paths, because an entry left behind would make later lookups use the
// wrong child.
void SQLRowSource::PrepareOverChild(SQLRSPrepareContext *context, SQLRowSource *child, SQLRSSCSearchCond *condition) {
    PushChildScope(context, child);
    try {
        condition->Prepare(context);
    } catch (...) {
        PopChildScope(context);
        throw;
    }
    PopChildScope(context);
}

void SQLRowSource::PushChildScope(SQLRSPrepareContext *context, SQLRowSource *child) {
    const int n = child->GetNumCols();
    // At least one element is allocated, so a child without columns gets an array too.
    const SQLValueStore **addresses = new const SQLValueStore *[n > 0 ? n : 1];
    for (int i = 0; i < n; ++i) addresses[i] = child->GetValueStoreAddr(i);
    context->Scope()->PushMap(n, addresses);
    try {
        context->Scope()->PushRowSource(child);
    } catch (...) {
        // Takes the map back if the second push fails, so the caller finds the scope as it was and
        // must not pop it.
        context->Scope()->PopMap();
        throw;
    }
}

// Removes both entries of one PushChildScope, so call it exactly once for each push that
// succeeded.
void SQLRowSource::PopChildScope(SQLRSPrepareContext *context) {
    context->Scope()->PopMap();
    context->Scope()->PopRowSource();
}

// Expects the child's entry on top of the visitor's scope; the depth is the same afterwards.
void SQLRowSource::ReplaceChildInScope(SQLVisitor &visitor) {
    visitor.Scope().PopRowSource();
    visitor.Scope().PushRowSource(this);
}
