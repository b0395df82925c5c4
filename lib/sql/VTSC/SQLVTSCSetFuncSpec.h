// An aggregate: MIN, MAX, SUM, AVG or COUNT over a shared argument (none for COUNT(*)).
#pragma once

#include "sql/Templates/Instances/RefPtr.h"
#include "sql/VTSC/SQLVTSCValueExpr.h"

enum SQLSetFuncSpec : int { SQL_SF_MIN = 0, SQL_SF_MAX = 1, SQL_SF_SUM = 2, SQL_SF_AVG = 3, SQL_SF_COUNT = 4 };

class SQLVTSCSetFuncSpec : public SQLVTSCValueExpr {
public:
    // Takes argument (null for COUNT(*)).
    SQLVTSCSetFuncSpec(SQLSetFuncSpec function, SQLVTSCValueExpr *argument);
    SQLSetFuncSpec GetFunction() const { return function; }
    // The argument while it is still an identifier, else null.
    const SQLVTSCIdentifier *GetColumnName() const;
    Bool IsSetFuncSpec() const override { return true; }
    SQLVTSCSetFuncSpec *AsSetFuncSpec() override { return this; }
    void Log() const override;
    SQLVTSCValueExpr *Copy() override;
    // Resolves the argument as grouped-table columns and becomes a reference to the group's
    // output for this aggregate (this expression is deleted). 42I90 inside another
    // aggregate's argument; the scope raises 42I19, 42I20 and 42I21.
    SQLVTSCValueExpr *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                          SQLVTWhereUsedMgr *whereUsed, Bool inExpression) override;

private:
    SQLSetFuncSpec function;
    RefPtr<SQLVTSCValueExpr> argument;
};
