// Name resolution of AND, OR and NOT, with the company-number restrictions of their operands:
// AND intersects them, OR (ANSI mode only) unites them, NOT refuses them.
#include <vector>

#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/VTNode/SQLVTCompnrRestrictions.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTSC/SQLVTSCLogical.h"

SQLVTSCSearchCond *SQLVTSCAnd::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                   SQLVTCompnrRestrictionMap *restrictions,
                                                   SQLVTWhereUsedMgr *whereUsed) {
    for (Bool more = operands.First(); more; more = operands.Next()) {
        // A fresh map for each operand keeps its restrictions apart from those of its neighbours
        // until they are merged into the caller's.
        SQLVTCompnrRestrictionMap local;
        operands.SetCurrent(operands.GetCurrent()->MapColumnNamesToIds(scope, treeData, flags, &local, whereUsed));
        SQLVTMergeCompnrRestrictions(&local, restrictions);
    }
    return this;
}

SQLVTSCSearchCond *SQLVTSCOr::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                  SQLVTCompnrRestrictionMap *restrictions,
                                                  SQLVTWhereUsedMgr *whereUsed) {
    SQLVTCompnrRestrictionMap united;
    Bool first = true;
    for (Bool more = operands.First(); more; more = operands.Next()) {
        SQLVTCompnrRestrictionMap local;
        // The resolved operand is stored before the check below can throw, since resolution may
        // have replaced the node.
        operands.SetCurrent(operands.GetCurrent()->MapColumnNamesToIds(scope, treeData, flags, &local, whereUsed));
        if (!(flags & SQL_MAP_ANSI) && SQLVTHasCompnrRestrictions(&local))
            throw SQLExSyntaxError("42I30", "Compnr specification in OR condition", GetLineNumber());
        // The first branch supplies the starting set. Starting from the empty map instead would
        // look like a branch without restrictions and leave nothing to unite.
        if (first) {
            SQLVTMergeCompnrRestrictions(&local, &united);
            first = false;
            continue;
        }
        // A column left unrestricted by one branch is unrestricted by the whole OR.
        std::vector<int> unrestricted;
        // Stepping over united alone is enough: a column missing there was unrestricted in an
        // earlier branch. If the first branch restricts columns 5 and 7 and the second just 5,
        // column 5 gets the union of both sets and 7 is dropped.
        SQLVTCompnrRestrictionMap::Stepper entry(united);
        for (Bool any = entry.First(); any; any = entry.Next()) {
            RefPtr<SQLVTCompnrSetExpr> branch = SQLVTFindCompnrRestriction(&local, entry.GetCurrentKey());
            if (RefPtrIsNull(branch))
                unrestricted.push_back(entry.GetCurrentKey());
            else
                entry.SetCurrentValue(
                    RefPtr<SQLVTCompnrSetExpr>(new SQLVTCompnrSetUnion(entry.GetCurrentValue(), branch)));
        }
        // Deleted after the loop so that the map does not change under the stepper.
        for (int column : unrestricted) united.Delete(column);
    }
    // Merged once, after the last branch, because a later branch can still widen or remove a
    // restriction.
    SQLVTMergeCompnrRestrictions(&united, restrictions);
    return this;
}

// The caller's map is left unnamed and untouched: a restriction below NOT raises an error in every
// mode, so there is none to pass on.
SQLVTSCSearchCond *SQLVTSCNot::MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                   SQLVTCompnrRestrictionMap *, SQLVTWhereUsedMgr *whereUsed) {
    SQLVTCompnrRestrictionMap local;
    operand = operand->MapColumnNamesToIds(scope, treeData, flags, &local, whereUsed);
    if (SQLVTHasCompnrRestrictions(&local))
        throw SQLExSyntaxError("42I29", "Compnr specification in NOT condition", GetLineNumber());
    return this;
}

// A null from an operand means that nothing remains of it without its restrictions. The AND may
// then shrink to its single remaining operand or to null, and delete itself.
SQLVTSCSearchCond *SQLVTSCAnd::DropCompnrRestrictions() {
    for (Bool more = operands.First(); more; more = operands.Next()) {
        SQLVTSCSearchCond *rest = operands.GetCurrent()->DropCompnrRestrictions();
        if (rest)
            operands.SetCurrent(rest);
        else
            operands.DeleteCurrent();
    }
    return settle();
}
