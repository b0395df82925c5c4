// What the company-number tests read off a prepared statement: the companies each table
// of it may read once its sets are computed.
#pragma once

#include <string>

#include "sql/Parameter/SQLParameter.h"
#include "sql/Statement/SQLPrepareTree.h"
#include "sql/VTNode/SQLVTCompnrSet.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTreeData.h"

namespace compnr_test {

// "{1,2}", "{}" or "*" (unrestricted) for a computed set.
inline std::string Companies(SQLVTCompnrSet set) {
    if (set.IsUnrestricted()) return "*";
    std::string out = "{";
    set.ResetCursor();
    for (Bool first = true; set._next(); first = false) out += (first ? "" : ",") + std::to_string(set.GetCursor());
    return out + "}";
}

// The companies of every table of the statement, in FROM order, after the fixpoint; every
// parameter is bound to its position + 7, the execution's company to 120.
inline std::string TableCompanies(SQLPreparedTree &tree) {
    for (int i = 0; i < tree.NrParameters(); ++i) tree.GetParameter(i)->BindInteger(i + 7);
    if (SQLParameter *execution = tree.treeData->GetDefaultCompnrParameter()) execution->BindInteger(120);
    tree.treeData->CalculateMinimalTableCompnrSets();
    std::string out;
    List<SQLVTTable *> &tables = tree.treeData->GetTables();
    for (Bool more = tables.First(); more; more = tables.Next())
        out += (out.empty() ? "" : " ") + Companies(*tables.GetCurrent()->GetCompnrSet());
    return out;
}

}  // namespace compnr_test
