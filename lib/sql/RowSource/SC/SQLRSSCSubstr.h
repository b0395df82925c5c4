// SUBSTR(source, start [, length]) by bytes: positions count from 1, a 4-byte character
// counts 4 and may be cut.
#pragma once

#include "sql/RowSource/SC/SQLRSSCValueExpr.h"
#include "sql/ValueStore/SQLValueStore.h"

class SQLRSSCSubstr : public SQLRSSCValueExpr {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_operand *createQPoperand(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                 MalId id) const override;
    // length empty: to the end of the source. Each given expression gets a reference.
    SQLRSSCSubstr(const RefPtr<SQLRSSCValueExpr> &source, const RefPtr<SQLRSSCValueExpr> &start,
                  const RefPtr<SQLRSSCValueExpr> &length)
        : source(source), start(start), length(length) {}

    void Cost(double &subqueryCost, double &operationCost) const override;
    void AcceptVisit(SQLVisitor &visitor) override;
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override;
    SQLColumnDescriptor GetColumnDescriptor() const override;
    SQLTruthValue NullValueOnNullifiedCols(int level, IntervalList *columns) override;
    void Optimize() override;
    const SQLValueStore *Prepare(SQLRSPrepareContext *context) override;
    // A negative length raises 22011.
    void Evaluate() override;
    void Reset() override;
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameSubstr(this); }
    Bool IsSameSubstr(const SQLRSSCSubstr *other) const override;
    SQLRSSCValueExpr *CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override;
    void Log() const override;
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *parameters) const override;

private:
    // The present expressions in the order source, start, length.
    template <class F>
    void forEach(F f) const {
        f(source);
        f(start);
        if (!RefPtrIsNull(length)) f(length);
    }

    RefPtr<SQLRSSCValueExpr> source, start, length;
    const SQLValueStore *sourceStore = nullptr;
    const SQLValueStore *startStore = nullptr;
    const SQLValueStore *lengthStore = nullptr;
    SQLValueStore result;
};
