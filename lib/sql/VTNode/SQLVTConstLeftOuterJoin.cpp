// Constant left outer join: ownership, validation and trace.
#include "sql/VTNode/SQLVTConstLeftOuterJoin.h"

#include <algorithm>

#include "sql/Abort/SQLAbort.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"

// Holds a join condition beside its single child and passes array and type validation on to both,
// the child first. The requests that must not reach this node, among them name resolution, abort
// instead of returning a default. The depth also covers the condition: with a depth of 3 from the
// base class and a condition of depth 4, the node gets 5.
SQLVTConstLeftOuterJoin::SQLVTConstLeftOuterJoin(SQLVTNode *child, SQLVTSCSearchCond *c)
    : SQLVTSingleChild(child), condition(c) {
    SetDepth(std::max(GetDepth(), c->GetDepth() + 1));
}

// Only the condition is deleted here; the child was handed to the base class.
SQLVTConstLeftOuterJoin::~SQLVTConstLeftOuterJoin() { delete condition; }

Bool SQLVTConstLeftOuterJoin::IsForUpdate() const { SQL_ABORT("SQLVTConstLeftOuterJoin::IsForUpdate() called"); }

void SQLVTConstLeftOuterJoin::SetIndexHintsOnTables(List<SQLVTIndexHint> *) {
    SQL_ABORT("SQLVTConstLeftOuterJoin::SetIndexHintsOnTables() called");
}

SQLVTRetryFilter *SQLVTConstLeftOuterJoin::BuildRetryFilter(SQLVTreeData *, SQLRetryClauseType, SQLRetrySpecList *) {
    SQL_ABORT("SQLVTConstLeftOuterJoin::BuildRetryFilter() called");
}

SQLVTNode *SQLVTConstLeftOuterJoin::MapColumnNamesToIds(SQLVTScope *, SQLVTreeData *, int, SQLVTWhereUsedMgr *) {
    SQL_ABORT("SQLVTConstLeftOuterJoin::MapColumnNamesToIds() called");
}

void SQLVTConstLeftOuterJoin::ValidateArrayUsage() {
    GetChild()->ValidateArrayUsage();
    condition->ValidateArrayUsage();
}

void SQLVTConstLeftOuterJoin::ValidateTypes() {
    GetChild()->ValidateTypes();
    condition->ValidateTypes();
}

void SQLVTConstLeftOuterJoin::Log() const {
    // Leaving before the first incind keeps the indentation balanced, as each incind below has its
    // decind.
    if (!treeTraceOn()) return;
    SQLLogger &log = *SQLLogger::Instance();
    log << "VTConstLeftOuterJoin(" << endl << incind;
    logChild();
    log << "JoinCond:" << endl << incind;
    condition->Log();
    log << endl << decind;
    logHints();
    log << decind << ")" << endl;
}
