// Row-value comparisons in three-valued logic.
#include "sql/RowSource/SC/SQLRSSCComparison.h"

#include <string>

#include "sql/Exception/SQLException.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/RowSource/SC/SQLRSSCColumnRef.h"
#include "sql/Type/SQLTruthValueLogic.h"
#include "sql/Visitors/SQLVisitor.h"

// Evaluates a comparison of two rows pair by pair and answers TRUE, FALSE or UNKNOWN, fetching
// operands only until the outcome is settled. It reads the operand arrays, which Prepare must have
// filled, and counts pairs by the left one, so the right row must be at least as long. The other
// methods work on the expression lists instead: they pass resets, visits, costs and optimization
// on to the elements, or reason about the result without evaluating anything.
SQLTruthValue SQLRSSCComparison::Evaluate() {
    const std::size_t n = leftOperands.Size();
    switch (op) {
        case SQL_COMP_EQ:
        case SQL_COMP_NE: {
            SQLTruthValue result = TV_TRUE;
            for (std::size_t i = 0; i < n; ++i) {
                const SQLValueStore *l = leftOperands.Evaluate(i);
                const SQLValueStore *r = rightOperands.Evaluate(i);
                const SQLTruthValue equal = VSCompare(l, r, SQL_COMP_EQ);
                // One unequal pair settles the row, while an unknown pair does not, because a
                // later FALSE still overrides it. (1, NULL, 3) = (1, 2, 4) passes TRUE and UNKNOWN
                // and ends FALSE, so <> gives TRUE.
                if (equal == TV_FALSE) {
                    result = TV_FALSE;
                    break;
                }
                if (equal == TV_UNKNOWN) result = TV_UNKNOWN;
            }
            return op == SQL_COMP_NE ? TVNot(result) : result;
        }
        case SQL_COMP_LT:
        case SQL_COMP_GT:
        case SQL_COMP_LE:
        case SQL_COMP_GE:
            // The first pair not known to be equal decides, and later operands are not evaluated.
            // (1, 5) < (2, 3) is settled by 1 < 2; (1, 5) < (1, 3) goes on to 5 < 3 and is FALSE.
            for (std::size_t i = 0; i < n; ++i) {
                const SQLValueStore *l = leftOperands.Evaluate(i);
                const SQLValueStore *r = rightOperands.Evaluate(i);
                // The last pair decides by itself: equal values answer op as the loop's end would.
                if (i + 1 == n || VSCompare(l, r, SQL_COMP_EQ) != TV_TRUE) return VSCompare(l, r, op);
            }
            // Reached only when there are no pairs; two empty rows count as equal.
            return op == SQL_COMP_LE || op == SQL_COMP_GE ? TV_TRUE : TV_FALSE;
        default:
            throw SQLException("QP999", 215, SQLString(("Unexpected operator " + std::to_string(op)).c_str()));
    }
}

void SQLRSSCComparison::Reset() {
    ForEachExpr(left, [](SQLRSSCValueExpr *e) { e->Reset(); });
    ForEachExpr(right, [](SQLRSSCValueExpr *e) { e->Reset(); });
}

void SQLRSSCComparison::Cost(double &subqueryCost, double &operationCost) const {
    double ls = 0, lo = 0, rs = 0, ro = 0;
    calcCostVEList(left, 0.5, ls, lo);
    calcCostVEList(right, 0.5, rs, ro);
    subqueryCost = ls + rs;
    operationCost = lo + ro;
}

void SQLRSSCComparison::AcceptVisit(SQLVisitor &visitor) {
    // Operands are visited before the comparison itself, so a visitor has seen both sides when it
    // gets to this node.
    ForEachExpr(left, [&](SQLRSSCValueExpr *e) { e->AcceptVisit(visitor); });
    ForEachExpr(right, [&](SQLRSSCValueExpr *e) { e->AcceptVisit(visitor); });
    visitor.VisitSQLRSSCComparison(this);
}

void SQLRSSCComparison::GetColumnRefs(int level, SQLRSSCColumnRefType type, pSQLRSSCColumnRefList *list) {
    ForEachExpr(left, [&](SQLRSSCValueExpr *e) { e->GetColumnRefs(level, type, list); });
    ForEachExpr(right, [&](SQLRSSCValueExpr *e) { e->GetColumnRefs(level, type, list); });
}

SQLTruthValueSet SQLRSSCComparison::PossibleValuesOnNullifiedCols(int level, IntervalList *columns) {
    SQLTruthValueSet result;
    std::vector<bool> nullAt;
    // Only a certain NULL on either side marks the pair; an UNKNOWN answer leaves it unmarked.
    for (Bool l = left->First(), r = right->First(); l && r; l = left->Next(), r = right->Next())
        nullAt.push_back(left->GetCurrent()->NullValueOnNullifiedCols(level, columns) == TV_TRUE ||
                         right->GetCurrent()->NullValueOnNullifiedCols(level, columns) == TV_TRUE);
    // If every pair has a NULL, no pair can be FALSE and only UNKNOWN remains. With just some,
    // TRUE is ruled out but another pair may still be FALSE; for <> the negation turns that set
    // into UNKNOWN and TRUE.
    if (op == SQL_COMP_EQ || op == SQL_COMP_NE) {
        bool all = !nullAt.empty(), some = false;
        for (bool b : nullAt) {
            all = all && b;
            some = some || b;
        }
        if (all)
            result.Insert(TV_UNKNOWN);
        else if (some)
            result.Insert(TV_UNKNOWN, TV_FALSE);
        else
            result = SQLTruthValueSet::All();
        return op == SQL_COMP_NE ? result.Not() : result;
    }
    // An ordering stops at its first pair if that is NULL. A NULL further on proves nothing, as an
    // earlier pair may already have decided.
    if (!nullAt.empty() && nullAt[0])
        result.Insert(TV_UNKNOWN);
    else
        result = SQLTruthValueSet::All();
    return result;
}

SQLRSSCSearchCond *SQLRSSCComparison::Optimize() {
    ForEachExpr(left, [](SQLRSSCValueExpr *e) { e->Optimize(); });
    ForEachExpr(right, [](SQLRSSCValueExpr *e) { e->Optimize(); });
    return this;
}

void SQLRSSCComparison::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "Comparison" << incind << endl;
    ForEachExpr(left, [&](SQLRSSCValueExpr *e) {
        e->Log();
        log << endl;
    });
    log << SQLCompOperatorName(op) << endl;
    ForEachExpr(right, [&](SQLRSSCValueExpr *e) {
        e->Log();
        log << endl;
    });
    log << decind;
}

Bool SQLRSSCComparison::IsEqSearchCondition(int n) const {
    if (op != SQL_COMP_EQ) return false;
    bool ok = true;
    ForEachExpr(left, [&](SQLRSSCValueExpr *e) {
        // The kind test must come before the casts. The sides are not interchangeable: with n = 3,
        // column 1 = column 4 qualifies, but column 4 = column 1 does not.
        ok = ok && e->IsColumnRef() && static_cast<SQLRSSCColumnRef *>(e)->GetLevel() == 0 &&
             static_cast<SQLRSSCColumnRef *>(e)->GetColumnId() < n;
    });
    ForEachExpr(right, [&](SQLRSSCValueExpr *e) {
        ok = ok && e->IsColumnRef() && static_cast<SQLRSSCColumnRef *>(e)->GetLevel() == 0 &&
             static_cast<SQLRSSCColumnRef *>(e)->GetColumnId() >= n;
    });
    return ok;
}
