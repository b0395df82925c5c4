// The predicates: comparison, BETWEEN, INRANGE, LIKE, EXISTS, IN (subquery or list),
// IS NULL. Each owns its operands; constructors only store them.
#pragma once

#include "sql/VTSC/SQLVTSCSearchCond.h"

class SQLVTNode;
class SQLVTSCRowValueConstr;
class SQLVTSCValueExpr;

enum SQLVTSCCompOperator : int {
    SQL_OP_EQ = 0,
    SQL_OP_NE = 1,
    SQL_OP_LT = 2,
    SQL_OP_GT = 3,
    SQL_OP_LE = 4,
    SQL_OP_GE = 5,
    SQL_OP_HASH_LT = 6,
    SQL_OP_HASH_GT = 7,
    SQL_OP_HASH_LE = 8,
    SQL_OP_HASH_GE = 9,
};

class SQLVTSCComparison : public SQLVTSCSearchCond {
public:
    SQLVTSCComparison(SQLVTSCRowValueConstr *left, SQLVTSCCompOperator op, SQLVTSCRowValueConstr *right);
    ~SQLVTSCComparison() override;
    SQLVTSCCompOperator GetOperator() const { return op; }
    void Log() const override;
    SQLVTSCSearchCond *Copy() override;

private:
    SQLVTSCRowValueConstr *left;
    SQLVTSCCompOperator op;
    SQLVTSCRowValueConstr *right;

public:
    // The operator as error messages show it.
    static const char *GetCompOperatorSymbol(SQLVTSCCompOperator op);
    void ValidateArrayUsage() override;
    void ValidateTypes() override;
    // Each pair of elements restricts a company-number column on either side.
    SQLVTSCSearchCond *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                           SQLVTCompnrRestrictionMap *restrictions,
                                           SQLVTWhereUsedMgr *whereUsed) override;
    // Gone when it compares a company-number column of this query with a constant or parameter.
    SQLVTSCSearchCond *DropCompnrRestrictions() override;
    SQLRSSCSearchCond *CreateRS(SQLStatementExecContext *context) override;
};

// BETWEEN, and INRANGE (the same operands, another meaning).
class SQLVTSCBetween : public SQLVTSCSearchCond {
public:
    SQLVTSCBetween(SQLVTSCRowValueConstr *value, SQLVTSCRowValueConstr *lower, SQLVTSCRowValueConstr *upper);
    ~SQLVTSCBetween() override;
    void Log() const override;
    // A BETWEEN or INRANGE, as this one is.
    SQLVTSCSearchCond *Copy() override;

protected:
    virtual const char *name() const { return "Between("; }

protected:
    SQLVTSCRowValueConstr *value;
    SQLVTSCRowValueConstr *lower;
    SQLVTSCRowValueConstr *upper;

public:
    void ValidateArrayUsage() override;
    void ValidateTypes() override;
    SQLVTSCSearchCond *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                           SQLVTCompnrRestrictionMap *restrictions,
                                           SQLVTWhereUsedMgr *whereUsed) override;
    SQLRSSCSearchCond *CreateRS(SQLStatementExecContext *context) override;
};

class SQLVTSCInRange : public SQLVTSCBetween {
public:
    using SQLVTSCBetween::SQLVTSCBetween;

protected:
    const char *name() const override { return "InRange("; }
    SQLRSSCSearchCond *CreateRS(SQLStatementExecContext *context) override;
};

class SQLVTSCLike : public SQLVTSCSearchCond {
public:
    // escape may be null; ansiPattern selects "%"/"_" patterns over the native ones.
    SQLVTSCLike(SQLVTSCValueExpr *value, SQLVTSCValueExpr *pattern, SQLVTSCValueExpr *escape, Bool ansiPattern);
    ~SQLVTSCLike() override;
    Bool IsAnsiPattern() const { return ansiPattern; }
    void Log() const override;
    SQLVTSCSearchCond *Copy() override;
    SQLRSSCSearchCond *CreateRS(SQLStatementExecContext *context) override;

private:
    SQLVTSCValueExpr *value;
    SQLVTSCValueExpr *pattern;
    SQLVTSCValueExpr *escape;
    Bool ansiPattern;

public:
    void ValidateArrayUsage() override;
    void ValidateTypes() override;
    SQLVTSCSearchCond *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                           SQLVTCompnrRestrictionMap *restrictions,
                                           SQLVTWhereUsedMgr *whereUsed) override;
};

class SQLVTSCExists : public SQLVTSCSearchCond {
public:
    explicit SQLVTSCExists(SQLVTNode *query);
    ~SQLVTSCExists() override;
    void Log() const override;
    SQLVTSCSearchCond *Copy() override;
    SQLRSSCSearchCond *CreateRS(SQLStatementExecContext *context) override;

private:
    SQLVTNode *query;

public:
    // Resolves the subquery in its own level, which may refer to the enclosing queries
    // (42I90 inside a set function).
    SQLVTSCSearchCond *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                           SQLVTCompnrRestrictionMap *restrictions,
                                           SQLVTWhereUsedMgr *whereUsed) override;
    void ValidateArrayUsage() override;
    void ValidateTypes() override;
};

class SQLVTSCInSubquery : public SQLVTSCSearchCond {
public:
    SQLVTSCInSubquery(SQLVTSCValueExpr *value, SQLVTNode *query);
    ~SQLVTSCInSubquery() override;
    void Log() const override;
    SQLVTSCSearchCond *Copy() override;
    SQLRSSCSearchCond *CreateRS(SQLStatementExecContext *context) override;

private:
    SQLVTSCValueExpr *value;
    SQLVTNode *query;

public:
    // The value in the enclosing scope, then the subquery, which must select one column
    // (42I25, 42I26, 42I90).
    SQLVTSCSearchCond *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                           SQLVTCompnrRestrictionMap *restrictions,
                                           SQLVTWhereUsedMgr *whereUsed) override;
    // The value against the subquery's column (42I48, 42T04); only the value is cast.
    void ValidateArrayUsage() override;
    void ValidateTypes() override;
};

class SQLVTSCInSet : public SQLVTSCSearchCond {
public:
    SQLVTSCInSet(SQLVTSCValueExpr *value, SQLVTSCRowValueConstr *set);
    ~SQLVTSCInSet() override;
    void Log() const override;
    SQLVTSCSearchCond *Copy() override;

private:
    SQLVTSCValueExpr *value;
    SQLVTSCRowValueConstr *set;

public:
    void ValidateArrayUsage() override;
    void ValidateTypes() override;
    // A company-number column value is restricted to the listed companies (ANSI mode only).
    SQLVTSCSearchCond *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                           SQLVTCompnrRestrictionMap *restrictions,
                                           SQLVTWhereUsedMgr *whereUsed) override;
    // Gone when a company-number column of this query is the value: the list is its restriction.
    SQLVTSCSearchCond *DropCompnrRestrictions() override;
    SQLRSSCSearchCond *CreateRS(SQLStatementExecContext *context) override;
};

class SQLVTSCIsNull : public SQLVTSCSearchCond {
public:
    explicit SQLVTSCIsNull(SQLVTSCValueExpr *value);
    ~SQLVTSCIsNull() override;
    void Log() const override;
    SQLVTSCSearchCond *Copy() override;

private:
    SQLVTSCValueExpr *value;

public:
    void ValidateArrayUsage() override;
    void ValidateTypes() override;
    SQLVTSCSearchCond *MapColumnNamesToIds(SQLVTScope *scope, SQLVTreeData *treeData, int flags,
                                           SQLVTCompnrRestrictionMap *restrictions,
                                           SQLVTWhereUsedMgr *whereUsed) override;
    SQLRSSCSearchCond *CreateRS(SQLStatementExecContext *context) override;
};
