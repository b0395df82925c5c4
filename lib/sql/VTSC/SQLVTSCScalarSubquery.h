// A subquery used as a value: owns the query node.
#pragma once

#include "sql/VTSC/SQLVTSCValueExpr.h"

class SQLVTNode;

class SQLVTSCScalarSubquery : public SQLVTSCValueExpr {
public:
    explicit SQLVTSCScalarSubquery(SQLVTNode *query);
    ~SQLVTSCScalarSubquery() override;
    void Log() const override;
    // Shares the subquery node with the copy (SQLVTSCSharedQuery).
    SQLVTSCValueExpr *Copy() override;

private:
    SQLVTNode *query;
};
