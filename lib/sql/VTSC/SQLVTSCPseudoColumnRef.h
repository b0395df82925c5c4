// A combined column as resolution found it: its name and the expressions of its member
// columns, until the parent converts it or refuses it.
#pragma once

#include "sql/Templates/Instances/SQLListInstances.h"
#include "sql/VTSC/SQLVTSCValueExpr.h"

class SQLVTSCPseudoColumnRef : public SQLVTSCValueExpr {
public:
    // Copies name, takes expressions.
    SQLVTSCPseudoColumnRef(const char *name, pSQLVTSCValueExprList *expressions);
    ~SQLVTSCPseudoColumnRef() override;
    const char *GetName() const { return name; }
    int NrElements() const { return expressions->NrElements(); }
    // Unlinks and returns the first member expression and deletes this reference.
    SQLVTSCValueExpr *ConvertToValueExpr();
    // Unlinks and returns the first member expression; null when none is left.
    SQLVTSCValueExpr *TakeFirst();
    Bool IsPseudoColumnRef() const override { return true; }
    // A combined column is never written in the trace on its own.
    void Log() const override {}
    // The same name over copies of the member expressions.
    SQLVTSCValueExpr *Copy() override;

private:
    char *name;
    pSQLVTSCValueExprList *expressions;
};
