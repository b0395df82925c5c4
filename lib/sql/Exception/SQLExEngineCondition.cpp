// Trace lines of the engine's internal conditions.
#include "sql/Exception/SQLExEngineCondition.h"

#include "sql/Logger/SQLLogger.h"

namespace {
// Called from the constructors, so the line appears when the object is made, even if it is not
// thrown. Copying an exception does not run those constructors and adds no second line.
void traceThrow(int flag, const char *className, const SQLString &reason) {
    SQLLogger &logger = *SQLLogger::Instance();
    if (logger.LogFlagIsSet(flag)) logger << className << " thrown with reason '" << reason << "'" << endl;
}
}  // namespace

// Traces under the Tree flag, unlike the two conditions below, which use Eval.
SQLExUnsupported::SQLExUnsupported(const SQLString &reason) : SQLException("QP999", 215, reason) {
    traceThrow(SQLLogger::Tree::Rs, "SQLExUnsupported", reason);
}

SQLExReprepareRequested::SQLExReprepareRequested(const SQLString &reason) : SQLException("QP999", 0, reason) {
    traceThrow(SQLLogger::Eval::Rs, "SQLExReprepareRequested", reason);
}

SQLExInvalidExecTree::SQLExInvalidExecTree(const SQLString &reason) : SQLException("QP999", 0, reason) {
    traceThrow(SQLLogger::Eval::Rs, "SQLExInvalidExecTree", reason);
}
