// Name resolution and validation of the filter node, which hands the company-number
// restrictions of its condition to the tables, and the default for unprepared nodes.
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/VTNode/SQLVTCompnrRestrictions.h"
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
    SQLVTCompnrRestrictionMap restrictions;
    condition = condition->MapColumnNamesToIds(scope, treeData, flags & ~(SQL_MAP_ML_WHOLE | SQL_MAP_BLOB),
                                               &restrictions, whereUsed);
    SQLVTHandCompnrRestrictionsToTables(scope, &restrictions, (flags & SQL_MAP_ANSI) != 0, GetLineNumber());
    condition = condition->DropCompnrRestrictions();
    if (condition) return this;
    // Nothing but company-number restrictions: the tables read only those companies.
    SQLVTNode *child = ReleaseChild();
    delete this;
    return child;
}

void SQLVTFilter::ValidateArrayUsage() {
    GetChild()->ValidateArrayUsage();
    condition->ValidateArrayUsage();
}

void SQLVTFilter::ValidateTypes() {
    GetChild()->ValidateTypes();
    condition->ValidateTypes();
}
