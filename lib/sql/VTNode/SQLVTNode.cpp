// Shared trace helpers of the relational nodes, and the operations only some nodes answer.
#include "sql/VTNode/SQLVTNode.h"

#include "sql/Abort/SQLAbort.h"
#include "sql/Logger/SQLLogger.h"

Bool SQLVTNode::treeTraceOn() { return SQLLogger::Instance()->LogFlagIsSet(SQLLogger::Tree::Vt); }

void SQLVTNode::logHints() const {
    if (hints) hints->Log();
}

SQLVTRetryFilter *SQLVTNode::BuildRetryFilter(SQLVTreeData *, SQLRetryClauseType, SQLRetrySpecList *) {
    SQL_ABORT("SQLVTNode::BuildRetryFilter() called");
}

Bool SQLVTNode::IsGroupByQuery() const { SQL_ABORT("SQLVTNode::IsGroupByQuery() called"); }
