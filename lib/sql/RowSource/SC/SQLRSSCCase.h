// CASE and COALESCE: the base holds the operand (simple CASE only), the WHEN clauses and
// ELSE, computes the result attributes and casts the chosen value into its own store.
#pragma once

#include <vector>

#include "sql/RowSource/SC/SQLRSSCSearchCond.h"
#include "sql/RowSource/SC/SQLRSSCValueExpr.h"
#include "sql/ValueStore/SQLValueStore.h"

class SQLRSSCCase : public SQLRSSCValueExpr {
public:
    // WHEN value (simple CASE) or WHEN condition (searched CASE) or neither (COALESCE), and
    // a THEN expression or none (the clause's result is NULL); owns what it holds.
    struct WhenClause {
        WhenClause(SQLRSSCValueExpr *whenValue, SQLRSSCSearchCond *whenCondition, SQLRSSCValueExpr *then)
            : whenValue(whenValue), whenCondition(whenCondition), then(then) {}
        WhenClause(const WhenClause &) = delete;
        WhenClause &operator=(const WhenClause &) = delete;
        ~WhenClause() {
            delete whenValue;
            delete whenCondition;
            delete then;
        }
        WhenClause *Clone(const List<SQLParameter *> *parameters) const;

        SQLRSSCValueExpr *whenValue;
        SQLRSSCSearchCond *whenCondition;
        SQLRSSCValueExpr *then;
        const SQLValueStore *whenStore = nullptr;
        const SQLValueStore *thenStore = nullptr;
    };
    using WhenClauseList = List<WhenClause *>;

    // Takes ownership of the operand, the list, its clauses and ELSE (each may be null but
    // the list).
    SQLRSSCCase(SQLRSSCValueExpr *operand, WhenClauseList *clauses, SQLRSSCValueExpr *elseExpr);
    // The base writes nothing of its own; each form writes itself.
    void createTokenString(SQLTokenString *, int, SQLRSNetFetchParams *) override {}
    ~SQLRSSCCase() override;

    void Cost(double &subqueryCost, double &operationCost) const override;
    void AcceptVisit(SQLVisitor &visitor) override;
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override;
    SQLColumnDescriptor GetColumnDescriptor() const override;
    SQLTruthValue NullValueOnNullifiedCols(int level, IntervalList *columns) override;
    void Optimize() override;
    const SQLValueStore *Prepare(SQLRSPrepareContext *context) override;
    void Evaluate() override {}
    void Reset() override;
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other == this; }
    SQLRSSCValueExpr *CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override;
    void Log() const override {}
    // Every concrete CASE has its own; this one raises QP000 (215).
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *parameters) const override;

    const SQLRSSCValueExpr *Operand() const { return operand; }
    const WhenClauseList *Clauses() const { return clauses; }
    const SQLRSSCValueExpr *Else() const { return elseExpr; }

protected:
    // The result of a matched clause (null: none matched, ELSE then applies).
    void deliver(const WhenClause *match);
    // The first value not NULL cast to the result type, else NULL by depth.
    void deliverValue(const SQLValueStore *value);
    void setNullByDepth();
    WhenClauseList *cloneClauses(const List<SQLParameter *> *parameters) const;
    // name, "CASE " line (with the operand when there is one), clauses, ELSE.
    void logCase(const char *name) const;

    SQLRSSCValueExpr *operand;
    WhenClauseList *clauses;
    SQLRSSCValueExpr *elseExpr;
    std::vector<WhenClause *> prepared;  // the clauses in order, for evaluation
    const SQLValueStore *operandStore = nullptr;
    const SQLValueStore *elseStore = nullptr;
    SQLValueStore result;

private:
    struct Attributes {
        SQLType type = JSQL_UNDEFINED;  // undefined while not computed
        int depth = 1;
        unsigned length = 0;
        Bool mb = false;
        SQLStrVariance variance = SQL_VARIANCE_FIXED;
        SQLTruthValue nullable = TV_FALSE;
    };
    // Computes the attributes when the type is not known yet.
    void SetColDescAttributes() const;
    mutable Attributes attributes;
};

class SQLRSSCSimpleCase : public SQLRSSCCase {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    using SQLRSSCCase::SQLRSSCCase;
    void Evaluate() override;
    void Log() const override { logCase("SimpleCase("); }
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *parameters) const override;
};

class SQLRSSCSearchedCase : public SQLRSSCCase {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    SQLRSSCSearchedCase(WhenClauseList *clauses, SQLRSSCValueExpr *elseExpr)
        : SQLRSSCCase(nullptr, clauses, elseExpr) {}
    void Evaluate() override;
    void Log() const override { logCase("SearchedCase("); }
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *parameters) const override;
};

// One clause per operand, each holding only a THEN expression.
class SQLRSSCCoalesce : public SQLRSSCCase {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    explicit SQLRSSCCoalesce(WhenClauseList *clauses) : SQLRSSCCase(nullptr, clauses, nullptr) {}
    SQLTruthValue NullValueOnNullifiedCols(int level, IntervalList *columns) override;
    void Evaluate() override;
    void Log() const override;
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *parameters) const override;
};
