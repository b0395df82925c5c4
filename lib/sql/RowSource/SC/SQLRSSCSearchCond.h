// The one interface of every run-time search condition: prepared once, then evaluated per
// row into a three-valued answer; and the helpers shared by the conditions.
#pragma once

#include "al_1/mal.h"

#include "sql/RowSource/SC/SQLRSSCValueExpr.h"
#include "sql/Visitors/SQLTruthValueSet.h"

class SQLRSNatSearchCond;
class SQLColumnRef2NatValueExprMap;

class SQLRSSCSearchCond {
public:
    SQLRSSCSearchCond() = default;
    SQLRSSCSearchCond(const SQLRSSCSearchCond &) = delete;
    SQLRSSCSearchCond &operator=(const SQLRSSCSearchCond &) = delete;
    virtual ~SQLRSSCSearchCond() = default;

    // A deep copy owned by the caller.
    virtual SQLRSSCSearchCond *Clone(const List<SQLParameter *> *parameters) const = 0;
    virtual void Prepare(SQLRSPrepareContext *context) = 0;
    // Allocates nothing; data exceptions of the operands pass through.
    virtual SQLTruthValue Evaluate() = 0;
    virtual void Reset() = 0;
    virtual void Cost(double &subqueryCost, double &operationCost) const = 0;
    virtual void AcceptVisit(SQLVisitor &visitor) = 0;
    virtual void GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) = 0;
    // The values the condition can take on rows whose listed columns of the level are NULL.
    virtual SQLTruthValueSet PossibleValuesOnNullifiedCols(int level, IntervalList *columns) = 0;
    // Returns the condition to store in place of this one.
    virtual SQLRSSCSearchCond *Optimize() = 0;
    // Appends the conjuncts of this condition to list; an AND then deletes itself.
    virtual void CollapseAnd(pSQLRSSCSearchCondList *list) { list->Append(this); }
    virtual void CRefs2ParameterRefs(int level, intList *columns, pSQLParameterList *parameters) = 0;
    virtual void Log() const = 0;
    // Appends the condition to a driver's plan (as the value expressions do).
    virtual void createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) = 0;
    // The native form for an in-process driver library's statement; SQLExUnsupported when
    // there is none. context is handed on unchanged to nested translations.
    virtual RefPtr<SQLRSNatSearchCond> createNatSearchCond(SQLColumnRef2NatValueExprMap *map, void *context) const;
    // The query-processor form for an in-process driver library; null: refused.
    virtual _qp_expr_node *createQPexprnode(SQLColumnRef2QDBColumnIdMap *map, SQLRSFetchParameters *params,
                                            MalId id) const;
    // True for an equi-join condition between columns below n and columns from n on.
    virtual Bool IsEqSearchCondition(int) const { return false; }
};

// The value store's comparison; an operator outside 0 to 5 raises SQLException QP999.
SQLTruthValue VSCompare(const SQLValueStore *a, const SQLValueStore *b, SQLCompOperator op);
// The first element counts in full, each later one times the weight, squared after each.
template <class L>
void WeightedCost(L *list, double weight, double &subqueryCost, double &operationCost) {
    subqueryCost = operationCost = 0;
    double factor = 1;
    for (Bool more = list->First(); more; more = list->Next()) {
        double s = 0, o = 0;
        list->GetCurrent()->Cost(s, o);
        subqueryCost += s * factor;
        operationCost += o * factor;
        factor = factor == 1 ? weight : factor * factor;
    }
}
void calcCostVEList(pSQLRSSCValueExprList *list, double weight, double &subqueryCost, double &operationCost);
// Stable: conditions of equal cost keep their order, so which data error surfaces is fixed.
void sortSearchCondListByCost(pSQLRSSCSearchCondList *list);
int cost_cond_compare(const SQLRSSCSearchCond *a, const SQLRSSCSearchCond *b);
// A new list of clones, owned by the caller with its elements.
pSQLRSSCValueExprList *CloneValueExprList(pSQLRSSCValueExprList *list, const List<SQLParameter *> *parameters);
void DestroyValueExprList(pSQLRSSCValueExprList *list);
// Stores each element's CRefs2ParameterRefs result in place of the element.
void CRefs2ParameterRefsList(pSQLRSSCValueExprList *list, int level, intList *columns, pSQLParameterList *parameters);
const char *SQLCompOperatorName(SQLCompOperator op);
