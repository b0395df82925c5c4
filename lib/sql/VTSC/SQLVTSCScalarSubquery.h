// A subquery used as a value: owns the query node.
#pragma once

#include "sql/VTSC/SQLVTSCSharedQuery.h"
#include "sql/VTSC/SQLVTSCValueExpr.h"

class SQLColumnDescriptor;
class SQLVTNode;

class SQLVTSCScalarSubquery : public SQLVTSCValueExpr {
public:
    explicit SQLVTSCScalarSubquery(SQLVTNode *query);
    ~SQLVTSCScalarSubquery() override;
    void Log() const override;
    // The query node, also after a copy has made the expression share it.
    const SQLVTNode *GetQuery() const { return SQLVTSCSharedQuery::Unwrap(query); }
    // Shares the subquery node with the copy (SQLVTSCSharedQuery).
    SQLVTSCValueExpr *Copy() override;
    // The subquery's row source under a run-time scalar subquery.
    SQLRSSCValueExpr *CreateRS(SQLStatementExecContext *context) override;

private:
    SQLVTNode *query;

public:
    // Resolves the subquery in its own level (42I90 inside a set function); it must select
    // exactly one column (42I25). Returns this.
    SQLVTSCValueExpr *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                          SQLVTWhereUsedMgr *whereUsed, Bool inExpression) override;
    void ValidateTypes() const override;
    void ValidateArrayUsage() const override;
    // The type of the selected column.
    void GetPossibleTypes(SQLTypeSet *types) const override;
    // The column's own type, or REAL over an INTEGER column; anything else raises 42T19.
    SQLVTSCValueExpr *Cast(SQLType type, Bool promote) override;
    int GetArrayDepth() const override;
    // The selected column once resolved.
    const SQLColumnDescriptor *GetColumnDescriptor() const;
};
