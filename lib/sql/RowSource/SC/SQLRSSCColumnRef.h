// A reference to a column of a row source of some scope level: it owns no value and hands
// out the row source's own store.
#pragma once

#include "sql/RowSource/SC/SQLRSSCValueExpr.h"

class SQLRSLookupColDescsVisitor;

class SQLRSSCColumnRef : public SQLRSSCValueExpr {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatValueExpr> createNatValueExpr(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_operand *createQPoperand(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                 MalId id) const override;
    // level 0 or negative; the descriptor is copied.
    SQLRSSCColumnRef(int level, int columnId, const SQLColumnDescriptor *descriptor);

    void Cost(double &subqueryCost, double &operationCost) const override {
        subqueryCost = 0;
        operationCost = 1;
    }
    void AcceptVisit(SQLVisitor &visitor) override;
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override;
    SQLColumnDescriptor GetColumnDescriptor() const override { return descriptor; }
    SQLTruthValue NullValueOnNullifiedCols(int level, IntervalList *columns) override;
    void Optimize() override {}
    const SQLValueStore *Prepare(SQLRSPrepareContext *context) override;
    void Evaluate() final {}
    bool EvaluatesNothing() const final { return true; }
    void Reset() override {}
    Bool IsSameValueExpr(const SQLRSSCValueExpr *other) const override { return other->IsSameColumnRef(this); }
    Bool IsSameColumnRef(const SQLRSSCColumnRef *other) const override {
        return other->level == level && other->columnId == columnId;
    }
    Bool IsColumnRef() const override { return true; }
    SQLRSSCValueExpr *CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override;
    void Log() const override { logAs("ColumnRef("); }
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *) const override {
        return new SQLRSSCColumnRef(level, columnId, &descriptor);
    }

    int GetColumnId() const { return columnId; }
    void SetColumnId(int id) { columnId = id; }
    int GetLevel() const { return level; }
    // Takes the descriptor that the row source of its level gives for its column.
    void AcceptLookupColDescsVisit(SQLRSLookupColDescsVisitor *visitor);

protected:
    void logAs(const char *name) const;

    int columnId;
    int level;
    SQLColumnDescriptor descriptor;
    const SQLValueStore *store = nullptr;
};

// The reference to a table's company-number column; differs only in its trace.
class SQLRSSCCompnrColumnRef : public SQLRSSCColumnRef {
public:
    using SQLRSSCColumnRef::SQLRSSCColumnRef;
    void Log() const override { logAs("CompnrColumnRef("); }
    SQLRSSCValueExpr *Clone(const List<SQLParameter *> *) const override {
        return new SQLRSSCCompnrColumnRef(level, columnId, &descriptor);
    }
};
