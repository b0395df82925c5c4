// A pass-through function: a call by name that the driver running that part of the
// statement evaluates; the engine only carries it, and evaluating it here fails.
#pragma once

#include <string>

#include "sql/RowSource/SC/SQLRSSCValueExpr.h"
#include "sql/ValueStore/SQLValueStore.h"

class SQLRSSCPTFunc : public SQLRSSCValueExpr {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    // Copies the name; takes ownership of the list and its arguments.
    SQLRSSCPTFunc(const char *name, pSQLRSSCValueExprList *arguments) : name(name), arguments(arguments) {
        result.SetString(nullptr, 0);
        result.SetNull();
    }
    ~SQLRSSCPTFunc() override;

    // Adds like a function: the arguments' figures and 10.
    void Cost(double &subqueryCost, double &operationCost) const override;
    void AcceptVisit(SQLVisitor &visitor) override;
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override;
    SQLColumnDescriptor GetColumnDescriptor() const override;
    SQLTruthValue NullValueOnNullifiedCols(int, IntervalList *) override { return TV_UNKNOWN; }
    void Optimize() override;
    // Prepares nothing: its own STRING store stays NULL.
    const SQLValueStore *Prepare(SQLRSPrepareContext *) override { return &result; }
    // Raises QP999 (333) "Cannot evaluate pass-through function '<name>'".
    void Evaluate() override;
    void Reset() override;
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other == this; }
    SQLRSSCValueExpr *CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override;
    void Log() const override;
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *parameters) const override;

    const char *GetName() const { return name.c_str(); }
    const pSQLRSSCValueExprList *Arguments() const { return arguments; }

private:
    std::string name;
    pSQLRSSCValueExprList *arguments;
    SQLValueStore result;
};
