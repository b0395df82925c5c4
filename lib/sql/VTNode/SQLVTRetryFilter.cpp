// The RETRY filter node: ownership, checks and trace.
#include "sql/VTNode/SQLVTRetryFilter.h"

#include "sql/Abort/SQLAbort.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"

// The node owns an optional condition next to its child, and the checks visit the child first and
// then the condition if there is one. Without sort keys no condition is set, which the trace shows
// as "-- none --". The active flag changes only the trace text here.
SQLVTRetryFilter::~SQLVTRetryFilter() { delete condition; }

void SQLVTRetryFilter::SetFilter(SQLVTSCSearchCond *c) {
    // Replaces any earlier condition; the argument must not be the one already held, since that is
    // freed first.
    delete condition;
    condition = c;
}

void SQLVTRetryFilter::ValidateArrayUsage() {
    GetChild()->ValidateArrayUsage();
    if (condition) condition->ValidateArrayUsage();
}

void SQLVTRetryFilter::ValidateTypes() {
    GetChild()->ValidateTypes();
    if (condition) condition->ValidateTypes();
}

void SQLVTRetryFilter::Log() const {
    if (!treeTraceOn()) return;
    SQLLogger &log = *SQLLogger::Instance();
    log << "VTRetryFilter(" << endl << incind;
    log << (active ? "Filter is activated" : "Filter is deactivated") << endl;
    log << "SearchCond: " << endl << incind;
    if (condition)
        condition->Log();
    else
        log << "-- none --" << endl;
    log << decind;
    logChild("Child: ");
    log << decind << ")" << endl;
}

SQLVTRetryFilter *SQLVTRetryFilter::BuildRetryFilter(SQLVTreeData *, SQLRetryClauseType, SQLRetrySpecList *) {
    SQL_ABORT("SQLVTRetryFilter::BuildRetryFilter() called");
}
