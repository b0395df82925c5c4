// How the run-time search conditions write themselves into a driver's plan: their token,
// their own items, then their operands in a fixed order.
#include "sql/Abort/SQLAbort.h"
#include "sql/NetWork/SQLPlanItems.h"
#include "sql/NetWork/SQLTokenString.h"
#include "sql/RowSource/SC/SQLRSSCAndOr.h"
#include "sql/RowSource/SC/SQLRSSCBetween.h"
#include "sql/RowSource/SC/SQLRSSCComparison.h"
#include "sql/RowSource/SC/SQLRSSCInSet.h"
#include "sql/RowSource/SC/SQLRSSCIsNull.h"
#include "sql/RowSource/SC/SQLRSSCLike.h"
#include "sql/RowSource/SC/SQLRSSCNot.h"
#include "sql/RowSource/SC/SQLRSSCSubqueryPredicates.h"
#include "sql/RowSource/SQLRowSource.h"

namespace {
// Writes conditions in prefix order: a token, any count, then the operands, each of which writes
// itself the same way. Nothing marks the end of a list, so a reader of the plan depends on the
// counts and on this exact order; changing either here means changing the reader too. This helper
// writes the elements only, and its callers write the count beforehand. Subqueries are written one
// level deeper than the condition holding them.
void writeList(SQLTokenString *target, pSQLRSSCValueExprList *list, int level, SQLRSNetFetchParams *outer) {
    for (Bool more = list->First(); more; more = list->Next())
        list->GetCurrent()->createTokenString(target, level, outer);
}

// The mapping is spelled out case by case, so the token values need not follow the order of the
// operators.
SQLNWToken comparisonToken(SQLCompOperator op) {
    switch (op) {
        case SQL_COMP_EQ:
            return SQLNWTSCEquals;
        case SQL_COMP_NE:
            return SQLNWTSCNotEquals;
        case SQL_COMP_LT:
            return SQLNWTSCLessThan;
        case SQL_COMP_GT:
            return SQLNWTSCGreaterThan;
        case SQL_COMP_LE:
            return SQLNWTSCLessThanOrEquals;
        case SQL_COMP_GE:
            return SQLNWTSCGreaterThanOrEquals;
    }
    // Reached only when op holds a value outside the six operators; there is no default case, so a
    // compiler can warn about an operator added to the enum and not handled here.
    SQL_ABORT("Unexpected oper %d", static_cast<int>(op));
}
}  // namespace

void SQLRSSCBoolean::writeOperands(SQLTokenString *target, SQLNWToken token, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(token);
    // The count tells where the operands end when conditions are nested: a AND (b OR c) becomes
    // And, 2, a, Or, 2, b, c.
    SQLAppendPlanCount(target, operands->NrElements(), token == SQLNWTSCAnd ? "AND operand list" : "OR operand list");
    for (Bool more = operands->First(); more; more = operands->Next())
        operands->GetCurrent()->createTokenString(target, level, outer);
}

void SQLRSSCAnd::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    writeOperands(target, SQLNWTSCAnd, level, outer);
}

void SQLRSSCOr::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    writeOperands(target, SQLNWTSCOr, level, outer);
}

void SQLRSSCNot::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(SQLNWTSCNot);
    operand->createTokenString(target, level, outer);
}

void SQLRSSCComparison::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(comparisonToken(op));
    // One count serves both sides, so right must have as many elements as left. (a, b) < (c, d) is
    // written as LessThan, 2, a, b, c, d.
    SQLAppendPlanCount(target, left->NrElements(), "compared row value");
    writeList(target, left, level, outer);
    writeList(target, right, level, outer);
}

void SQLRSSCBetween::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(SQLNWTSCBetween);
    // The single count covers three lists of equal length: a two-column BETWEEN writes 2 and then
    // six values.
    SQLAppendPlanCount(target, tested->NrElements(), "BETWEEN row value");
    writeList(target, tested, level, outer);
    writeList(target, lower, level, outer);
    writeList(target, upper, level, outer);
}

void SQLRSSCInSet::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(SQLNWTSCInSet);
    tested->createTokenString(target, level, outer);
    // The count covers the list only, as the tested value is a single expression written before
    // it: x IN (1, 2, 3) becomes InSet, x, 3, 1, 2, 3.
    SQLAppendPlanCount(target, set->NrElements(), "IN list");
    writeList(target, set, level, outer);
}

void SQLRSSCLike::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    // The token also tells whether an escape item follows the pattern.
    target->AppendToken(ansi ? SQLNWTSCLikeAnsi : SQLNWTSCLikeRegexp);
    subject->createTokenString(target, level, outer);
    pattern->createTokenString(target, level, outer);
    if (!ansi) return;
    // The ANSI form has a third item in either case, with the null token holding the place of an
    // absent escape; without it the next item of the plan would be taken for the escape.
    if (escape)
        escape->createTokenString(target, level, outer);
    else
        target->AppendToken(SQLNWTNull);
}

void SQLRSSCIsNull::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(SQLNWTSCIsNull);
    operand->createTokenString(target, level, outer);
}

void SQLRSSCInSubquery::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(SQLNWTSCInSubquery);
    tested->createTokenString(target, level, outer);
    // The tested value belongs to the current row and stays at this level, while the subquery
    // opens a new one.
    subquery->createTokenString(target, level + 1, outer);
}

void SQLRSSCExists::createTokenString(SQLTokenString *target, int level, SQLRSNetFetchParams *outer) {
    target->AppendToken(SQLNWTSCExists);
    subquery->createTokenString(target, level + 1, outer);
}
