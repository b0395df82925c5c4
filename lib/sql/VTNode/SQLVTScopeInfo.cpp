// Lookup answers and the clear/unref key.
#include "sql/VTNode/SQLVTScopeInfo.h"

#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"

// Carries lookup answers between scope levels, whose generator lists grow by appending and so need
// Clear() before reuse, and frees the referencing columns together with their key.
SQLVTClearUnrefKey::~SQLVTClearUnrefKey() { delete row; }

void SQLVTCopyTableList(const List<SQLVTTable *> *from, List<SQLVTTable *> *to) {
    auto &list = const_cast<List<SQLVTTable *> &>(*from);
    // First() and Next() move a cursor inside the list itself, hence the const_cast; from and to
    // must be different lists.
    for (Bool more = list.First(); more; more = list.Next()) to->Append(list.GetCurrent());
}

const char *SQLVTColumnInfo::GetBaseTableName() const { return baseTable ? baseTable->GetName() : nullptr; }

void SQLVTColumnInfo::AddCompnrSetGenerators(const List<SQLVTTable *> *tables) {
    SQLVTCopyTableList(tables, &generators);
}

void SQLVTColumnInfo::Clear() {
    kind = 0;
    column = 0;
    nrPseudoCols = 0;
    pseudoCols = nullptr;
    correlationName = nullptr;
    pseudoColName = nullptr;
    descriptor = nullptr;
    generators.Empty();
    baseTable = nullptr;
    baseColumnName = nullptr;
    fromTable = false;
    levelDistance = 0;
    nullSpec = SQL_NULLSPEC_NONE;
    // Assigning an empty reference gives up this answer's share of the key.
    key = RefPtr<SQLVTClearUnrefKey>();
}

Bool SQLVTTableInfo::IsForUpdate() const { return table && table->IsForUpdate(); }
