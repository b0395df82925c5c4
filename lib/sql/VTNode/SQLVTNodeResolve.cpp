// Name resolution and validation of the FROM list and the filter node, which hands the
// company-number restrictions of its condition to the tables.
#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/PTNode/SQLPTTable.h"
#include "sql/VTNode/SQLVTCompnrRestrictions.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTMultiJoin.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTWhereUsedMgr.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"

SQLVTNode *SQLVTNode::MapColumnNamesToIds(SQLVTScope *, SQLVTreeData *, int, SQLVTWhereUsedMgr *) {
    throw SQLExUnsupported(SQLString("This statement form is not prepared yet"));
}

SQLVTNode *SQLVTMultiJoin::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                               SQLVTWhereUsedMgr *whereUsed) {
    if (HasRefersTo()) throw SQLExUnsupported(SQLString("REFERS TO joins are not prepared yet"));
    auto *level = new SQLVTTableScopeLevel(true);
    try {
        for (int i = 0; i < items.NrElements(); ++i) {
            SQLPTTableReference *item = items[i];
            if (item == nullptr) continue;  // merged into an earlier item
            SQLPTTable *table = item->IsTable() ? item->AsTable() : nullptr;
            if (table == nullptr || !table->IsTableName() || table->GetVTTable() == nullptr ||
                !table->GetVTTable()->IsVTTable())
                throw SQLExUnsupported(SQLString("Joins and derived tables are not prepared yet"));
            SQLVTTable *vt = table->GetVTTable()->AsVTTable();
            vt->SetTreeData(treeData);
            vt->SetMappingFlags(flags);  // names its company-number column by the dialect
            level->AddExposedTable(vt, table->GetColumnIdOffset(), SQL_NULLSPEC_NONE, RefPtr<SQLVTClearUnrefKey>());
            if (whereUsed) whereUsed->RegisterTable(vt->GetName());
        }
    } catch (...) {
        delete level;
        throw;
    }
    scope->Push(level);
    return this;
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
