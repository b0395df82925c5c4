// BETWEEN: bound tests, costs, nullified columns and trace.
#include "sql/RowSource/SC/SQLRSSCBetween.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/Type/SQLTruthValueLogic.h"
#include "sql/Visitors/SQLVisitor.h"

// Decides a row-value BETWEEN and reports its cost, column use and possible outcomes. Evaluate
// calls bound once per limit; bound finds the first position not known to be equal and lets that
// pair alone decide, and gives TRUE when all pairs are equal. So (1,5) BETWEEN (1,3) AND (2,0)
// passes below on 5 >= 3 and above on 1 <= 2. These two read the operand arrays filled by Prepare,
// while the other methods walk the expression lists.
SQLTruthValue SQLRSSCBetween::bound(const SQLRSSCOperandArray &limits, SQLCompOperator op) const {
    for (std::size_t i = 0; i < testedOperands.Size(); ++i) {
        const SQLValueStore *t = testedOperands.Evaluate(i);
        const SQLValueStore *l = limits.Evaluate(i);
        if (VSCompare(t, l, SQL_COMP_EQ) != TV_TRUE) return VSCompare(t, l, op);
    }
    return TV_TRUE;
}

SQLTruthValue SQLRSSCBetween::Evaluate() {
    const SQLTruthValue low = bound(lowerOperands, SQL_COMP_GE);
    // An UNKNOWN low result must still go on to the upper test, because UNKNOWN AND FALSE is
    // FALSE.
    if (low == TV_FALSE) return TV_FALSE;
    return TVAnd(low, bound(upperOperands, SQL_COMP_LE));
}

void SQLRSSCBetween::Reset() {
    for (auto *list : {tested, lower, upper}) ForEachExpr(list, [](SQLRSSCValueExpr *e) { e->Reset(); });
}

void SQLRSSCBetween::Cost(double &subqueryCost, double &operationCost) const {
    subqueryCost = operationCost = 0;
    for (auto *list : {tested, lower, upper}) {
        double s = 0, o = 0;
        calcCostVEList(list, 0.5, s, o);
        subqueryCost += s;
        operationCost += o;
    }
}

void SQLRSSCBetween::AcceptVisit(SQLVisitor &visitor) {
    for (auto *list : {tested, lower, upper}) ForEachExpr(list, [&](SQLRSSCValueExpr *e) { e->AcceptVisit(visitor); });
    visitor.VisitSQLRSSCBetween(this);
}

void SQLRSSCBetween::GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) {
    for (auto *l : {tested, lower, upper})
        ForEachExpr(l, [&](SQLRSSCValueExpr *e) { e->GetColumnRefs(level, type, list); });
}

SQLTruthValueSet SQLRSSCBetween::PossibleValuesOnNullifiedCols(int level, IntervalList *columns) {
    SQLTruthValueSet result;
    auto firstIsNull = [&](pSQLRSSCValueExprList *list) {
        // Looks at the first element alone, since a NULL there settles a lexicographic test before
        // later positions count; an empty list answers false.
        return list->First() && list->GetCurrent()->NullValueOnNullifiedCols(level, columns) == TV_TRUE;
    };
    const bool lowNull = firstIsNull(lower), highNull = firstIsNull(upper);
    // With one NULL bound the other can still fail: x BETWEEN NULL AND 3 is FALSE for 5 and
    // UNKNOWN for 2, but not TRUE.
    if (firstIsNull(tested) || (lowNull && highNull))
        result.Insert(TV_UNKNOWN);
    else if (lowNull || highNull)
        result.Insert(TV_FALSE, TV_UNKNOWN);
    else
        result = SQLTruthValueSet::All();
    return result;
}

SQLRSSCSearchCond *SQLRSSCBetween::Optimize() {
    for (auto *list : {tested, lower, upper}) ForEachExpr(list, [](SQLRSSCValueExpr *e) { e->Optimize(); });
    return this;
}

void SQLRSSCBetween::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    auto logList = [&](pSQLRSSCValueExprList *list) {
        ForEachExpr(list, [&](SQLRSSCValueExpr *e) {
            e->Log();
            log << endl;
        });
    };
    log << "Between(" << incind << endl;
    logList(tested);
    log << "BETWEEN" << endl;
    logList(lower);
    log << "AND" << endl;
    logList(upper);
    log << decind << ")" << endl;
}
