// IN with a value list: evaluation, costs, nullified columns and trace.
#include "sql/RowSource/SC/SQLRSSCInSet.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/Type/SQLTruthValueLogic.h"
#include "sql/Visitors/SQLVisitor.h"

// Answers IN over a value list as an OR of equality tests, after evaluating the tested expression
// once. Elements are evaluated one at a time inside the loop, so those behind the first TRUE are
// not evaluated. For 5 IN (3, NULL, 5) the result goes FALSE, UNKNOWN, TRUE; without the last
// element it stays UNKNOWN. An empty list gives FALSE even for a NULL tested value. The other
// methods walk the tested expression first and then the list.
SQLTruthValue SQLRSSCInSet::Evaluate() {
    tested->Evaluate();
    SQLTruthValue result = TV_FALSE;
    for (std::size_t i = 0; i < elements.Size() && result != TV_TRUE; ++i)
        result = TVOr(result, VSCompare(testedStore, elements.Evaluate(i), SQL_COMP_EQ));
    return result;
}

void SQLRSSCInSet::Reset() {
    tested->Reset();
    ForEachExpr(set, [](SQLRSSCValueExpr *e) { e->Reset(); });
}

void SQLRSSCInSet::Cost(double &subqueryCost, double &operationCost) const {
    tested->Cost(subqueryCost, operationCost);
    ForEachExpr(set, [&](SQLRSSCValueExpr *e) {
        // Each element is costed into its own locals, since Cost may overwrite its outputs, as
        // SQLRSSCFunction::Cost does. The extra 1 stands for the comparison: elements costing 10
        // and 20 add 32.
        double s = 0, o = 0;
        e->Cost(s, o);
        subqueryCost += s;
        operationCost += o + 1;
    });
}

void SQLRSSCInSet::AcceptVisit(SQLVisitor &visitor) {
    tested->AcceptVisit(visitor);
    ForEachExpr(set, [&](SQLRSSCValueExpr *e) { e->AcceptVisit(visitor); });
    visitor.VisitSQLRSSCInSet(this);
}

void SQLRSSCInSet::GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) {
    tested->GetColumnRefs(level, type, list);
    ForEachExpr(set, [&](SQLRSSCValueExpr *e) { e->GetColumnRefs(level, type, list); });
}

SQLTruthValueSet SQLRSSCInSet::PossibleValuesOnNullifiedCols(int level, IntervalList *columns) {
    SQLTruthValueSet result;
    // Without this exit allNull would keep its initial true and an empty list would answer
    // UNKNOWN, where Evaluate gives FALSE.
    if (set->NrElements() == 0) {
        result.Insert(TV_FALSE);
        return result;
    }
    const SQLTruthValue testedNull = tested->NullValueOnNullifiedCols(level, columns);
    bool allNull = true, allNotNull = testedNull == TV_FALSE;
    ForEachExpr(set, [&](SQLRSSCValueExpr *e) {
        const SQLTruthValue n = e->NullValueOnNullifiedCols(level, columns);
        allNull = allNull && n == TV_TRUE;
        allNotNull = allNotNull && n == TV_FALSE;
    });
    // A NULL tested value, or a list of nothing but NULLs, makes each comparison UNKNOWN. With no
    // NULL on either side UNKNOWN cannot arise. A mixed list can give all three: 5 IN (NULL, 5) is
    // TRUE, 5 IN (NULL, 3) is UNKNOWN.
    if (testedNull == TV_TRUE || allNull)
        result.Insert(TV_UNKNOWN);
    else if (allNotNull)
        result.Insert(TV_TRUE, TV_FALSE);
    else
        result = SQLTruthValueSet::All();
    return result;
}

SQLRSSCSearchCond *SQLRSSCInSet::Optimize() {
    tested->Optimize();
    ForEachExpr(set, [](SQLRSSCValueExpr *e) { e->Optimize(); });
    return this;
}

void SQLRSSCInSet::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "InSet(" << incind << endl << "expr:";
    tested->Log();
    log << endl << "set:(" << incind << endl;
    ForEachExpr(set, [&](SQLRSSCValueExpr *e) {
        e->Log();
        log << endl;
    });
    log << decind << ")" << endl << decind << ")" << endl;
}
