// The one company an UPDATE or DELETE runs in, and whether the user's roles allow it there:
// the driver changes the rows of one company in one statement.
#include "sql/Common/SQLMapCompnr.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/Roles/SQLRolesMgr.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTUpdateDelete.h"
#include "sql/VTNode/SQLVTreeData.h"

// Picks the company number from the table's set, taking a bound parameter first, then the default
// parameter for an unrestricted set, then the set's only member. The number is mapped to the
// physical company, and the role test runs last because it needs both. That test is virtual, so an
// UPDATE is measured against the update set and a DELETE against the delete set.
SQLVTExecutionCompany SQLVTDelete::GetExecutionCompany() const {
    SQLVTCompnrSet set = *table->GetCompnrSet();
    int compnr = -1;
    if (set.GetParameter()) {
        compnr = set.GetParameter()->GetInteger();
    } else if (set.IsUnrestricted()) {
        SQLParameter *execution = treeData ? treeData->GetDefaultCompnrParameter() : nullptr;
        if (execution) compnr = execution->GetInteger();
    } else {
        // Two steps are enough: {100} gives 100, {100, 200} falls back to -1 on the second step,
        // and an empty set keeps the initial -1.
        set.ResetCursor();
        if (set._next()) compnr = set.GetCursor();
        if (set._next()) compnr = -1;
    }
    // This also refuses an unrestricted table when no default parameter is in use, and a negative
    // parameter value.
    if (compnr < 0)
        throw SQLExSyntaxError("42I89",
                               SQLString("Conflict or unsupported combination in compnr restrictions on table '") +
                                   SQLString(table->GetExposedName()) + SQLString("'"),
                               table->GetLineNumber());
    SQLVTExecutionCompany company{compnr, MapCompnr(table->GetName(), compnr)};
    if (!mayChangeEveryReadableRow(company.compnr, company.physicalCompnr))
        throw SQLException("QP060", 0,
                           SQLString("Insufficient privileges or data permissions defined on table '") +
                               SQLString(table->GetName()) + SQLString("'"));
    return company;
}

Bool SQLVTDelete::mayChangeEveryReadableRow(int compnr, int physicalCompnr) const {
    return SQLRolesMgr::ReadSetEqualsDeleteSet(table->GetName(), compnr, physicalCompnr);
}

Bool SQLVTUpdate::mayChangeEveryReadableRow(int compnr, int physicalCompnr) const {
    return SQLRolesMgr::ReadSetEqualsUpdateSet(GetTable()->GetName(), compnr, physicalCompnr);
}
