// The abstract search condition, and the REFERS TO array that pruning fills.
#pragma once

#include "sql/Templates/Instances/DynamicArray.h"
#include "sql/VTNode/SQLVTObject.h"
#include "sql/include/SQLBasicTypes.h"

class SQLVTSCRefers;
class SQLVTScope;
class SQLVTreeData;
class SQLVTWhereUsedMgr;
class SQLVTCompnrSetExpr;
class SQLRSSCSearchCond;
struct SQLStatementExecContext;
template <class T>
class RefPtr;
template <class K, class V>
class SkipList;
using SQLVTCompnrRestrictionMap = SkipList<int, RefPtr<SQLVTCompnrSetExpr>>;
using pSQLVTSCRefersArray = DynamicArray<SQLVTSCRefers *>;

class SQLVTSCSearchCond : public SQLVTObject {
public:
    virtual void Log() const = 0;
    // A new deep copy that shares nothing with this condition but a resolved subquery (the
    // caller owns it); never null. A failure part way leaves nothing behind.
    virtual SQLVTSCSearchCond *Copy() = 0;
    // Moves the REFERS TO predicates of this condition into refers and returns what takes the
    // condition's place (possibly null; this object may have been deleted). Raises
    // SQLExSyntaxError 42I15/42I16 for a REFERS TO under OR or NOT.
    virtual SQLVTSCSearchCond *PruneRefers(pSQLVTSCRefersArray *refers) {
        (void)refers;
        return this;
    }

    // Resolves the names inside through scope and returns what takes the condition's place
    // (flags: SQLVTMappingFlag bits; whereUsed may be null). Adds to restrictions (never
    // null) the company-number restrictions it places on the tables of the current query.
    // Raises SQLExSyntaxError.
    virtual SQLVTSCSearchCond *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                                   SQLVTCompnrRestrictionMap *restrictions,
                                                   SQLVTWhereUsedMgr *whereUsed) = 0;
    // Array checks of the operands (42I48, 42I49); raise SQLExSyntaxError.
    virtual void ValidateArrayUsage() {}
    // Type checks: each operand is cast to the common type the comparison rules give
    // (42T01..42T26); raise SQLExSyntaxError.
    virtual void ValidateTypes() {}
    // After resolution: removes what only restricted company numbers (and so holds for every
    // row the restricted tables deliver) and returns what takes the condition's place,
    // possibly null; this object may have been deleted.
    virtual SQLVTSCSearchCond *DropCompnrRestrictions() { return this; }
    // The run-time form for one execution tree (the caller owns it; null: no condition). The
    // condition itself is left unchanged, so every new tree can ask again.
    virtual SQLRSSCSearchCond *CreateRS(SQLStatementExecContext *context);
};
