// Name resolution and validation of the filter node, and the default for unprepared nodes.
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"

SQLVTNode *SQLVTNode::MapColumnNamesToIds(SQLVTScope *, SQLVTreeData *, int, SQLVTWhereUsedMgr *) {
    throw SQLExUnsupported(SQLString("This statement form is not prepared yet"));
}

SQLVTNode *SQLVTFilter::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                            SQLVTWhereUsedMgr *whereUsed) {
    mapChild(scope, treeData, flags, whereUsed);
    condition = condition->MapColumnNamesToIds(scope, treeData, flags & ~(SQL_MAP_ML_WHOLE | SQL_MAP_BLOB), whereUsed);
    return this;
}

void SQLVTFilter::ValidateArrayUsage() {
    condition->ValidateArrayUsage();
    GetChild()->ValidateArrayUsage();
}

void SQLVTFilter::ValidateTypes() {
    condition->ValidateTypes();
    GetChild()->ValidateTypes();
}
