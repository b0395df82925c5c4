// AND and OR over a never empty list of operands, evaluated in list order only as far as
// needed; Optimize puts the operands in cost order.
#pragma once

#include <vector>

#include "sql/NetWork/SQLNWToken.h"
#include "sql/RowSource/SC/SQLRSSCSearchCond.h"

class SQLRSSCBoolean : public SQLRSSCSearchCond {
public:
    ~SQLRSSCBoolean() override;

    void Prepare(SQLRSPrepareContext *context) override;
    void Reset() override;
    void Cost(double &subqueryCost, double &operationCost) const override;
    void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) override;
    SQLRSSCSearchCond *Optimize() override;
    void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) override;
    void Log() const override;
    void AcceptVisit(SQLVisitor &visitor) override;
    // The first operand's set combined with each further one's.
    SQLTruthValueSet PossibleValuesOnNullifiedCols(int level, IntervalList *columns) override;
    pSQLRSSCSearchCondList *Operands() { return operands; }

protected:
    // The token, the number of operands, then the operands.
    void writeOperands(SQLTokenString *target, SQLNWToken token, int level, SQLRSNetFetchParams *outer);
    explicit SQLRSSCBoolean(pSQLRSSCSearchCondList *operands) : operands(operands) {}
    virtual const char *name() const = 0;
    virtual void visitSelf(SQLVisitor &visitor) = 0;
    virtual SQLTruthValueSet combine(SQLTruthValueSet a, SQLTruthValueSet b) const = 0;
    pSQLRSSCSearchCondList *cloneOperands(const List<SQLParameter *> *parameters) const;
    // The operands in list order as Prepare found them, which evaluation walks.
    const std::vector<SQLRSSCSearchCond *> &evaluated();

    pSQLRSSCSearchCondList *operands;
    std::vector<SQLRSSCSearchCond *> prepared;
};

class SQLRSSCAnd : public SQLRSSCBoolean {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatSearchCond> createNatSearchCond(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_expr_node *createQPexprnode(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                    MalId id) const override;
    // Flattens: an operand that is itself an AND contributes its operands and is destroyed.
    SQLRSSCAnd(SQLRSSCSearchCond *first, SQLRSSCSearchCond *second);
    explicit SQLRSSCAnd(pSQLRSSCSearchCondList *list) : SQLRSSCBoolean(list) {}
    // Takes the list (made with new): null when empty, its one element, else an AND over it.
    static SQLRSSCSearchCond *Of(pSQLRSSCSearchCondList *parts);

    SQLRSSCSearchCond *Clone(const List<SQLParameter *> *parameters) const override {
        return new SQLRSSCAnd(cloneOperands(parameters));
    }
    SQLTruthValue Evaluate() override;
    void CollapseAnd(pSQLRSSCSearchCondList *list) override;
    Bool IsEqSearchCondition(int n) const override;

private:
    const char *name() const override { return "And("; }
    void visitSelf(SQLVisitor &visitor) override;
    SQLTruthValueSet combine(SQLTruthValueSet a, SQLTruthValueSet b) const override { return a.And(b); }
};

class SQLRSSCOr : public SQLRSSCBoolean {
public:
    void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) override;
    RefPtr<SQLRSNatSearchCond> createNatSearchCond(SQLColumnRef2NatValueExprMap *map, void *context) const override;
    _qp_expr_node *createQPexprnode(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                    MalId id) const override;
    SQLRSSCOr(SQLRSSCSearchCond *first, SQLRSSCSearchCond *second);
    explicit SQLRSSCOr(pSQLRSSCSearchCondList *list) : SQLRSSCBoolean(list) {}

    SQLRSSCSearchCond *Clone(const List<SQLParameter *> *parameters) const override {
        return new SQLRSSCOr(cloneOperands(parameters));
    }
    SQLTruthValue Evaluate() override;

private:
    const char *name() const override { return "Or("; }
    void visitSelf(SQLVisitor &visitor) override;
    SQLTruthValueSet combine(SQLTruthValueSet a, SQLTruthValueSet b) const override { return a.Or(b); }
};
