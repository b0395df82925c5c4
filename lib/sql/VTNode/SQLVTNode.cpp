// Shared trace helpers of the relational nodes.
#include "sql/VTNode/SQLVTNode.h"

#include "sql/Logger/SQLLogger.h"

Bool SQLVTNode::treeTraceOn() { return SQLLogger::Instance()->LogFlagIsSet(SQLLogger::Tree::Vt); }

void SQLVTNode::logHints() const {
    if (hints) hints->Log();
}
