// A subquery used as a value: owns the query node.
#pragma once

#include "sql/VTSC/SQLVTSCValueExpr.h"

class SQLVTNode;

class SQLVTSCScalarSubquery : public SQLVTSCValueExpr {
public:
    explicit SQLVTSCScalarSubquery(SQLVTNode *query);
    ~SQLVTSCScalarSubquery() override;
    void Log() const override;

private:
    SQLVTNode *query;
};
