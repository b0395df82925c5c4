// NOT and IS NULL: evaluation, visits and traces.
#include "sql/Logger/SQLLogger.h"
#include "sql/RowSource/SC/SQLRSSCIsNull.h"
#include "sql/RowSource/SC/SQLRSSCNot.h"
#include "sql/Type/SQLTruthValueLogic.h"
#include "sql/ValueStore/SQLValueStore.h"
#include "sql/Visitors/SQLVisitor.h"

// Computes NOT and IS NULL, and lets visitors and the trace reach their operands. NOT works on the
// truth value its operand returns, whereas IS NULL evaluates a value expression and then looks at
// the store that expression fills. Both visit the operand before themselves.
SQLTruthValue SQLRSSCNot::Evaluate() { return TVNot(operand->Evaluate()); }

void SQLRSSCNot::AcceptVisit(SQLVisitor &visitor) {
    operand->AcceptVisit(visitor);
    visitor.VisitSQLRSSCNot(this);
}

void SQLRSSCNot::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "Not(" << endl << incind;
    operand->Log();
    log << decind << ")" << endl;
}

SQLTruthValue SQLRSSCIsNull::Evaluate() {
    // The operand must run first, as it refreshes the store tested next. The answer is TRUE or
    // FALSE, not UNKNOWN, even for a NULL value.
    operand->Evaluate();
    return store->IsNull() ? TV_TRUE : TV_FALSE;
}

void SQLRSSCIsNull::AcceptVisit(SQLVisitor &visitor) {
    operand->AcceptVisit(visitor);
    visitor.VisitSQLRSSCIsNull(this);
}

SQLTruthValueSet SQLRSSCIsNull::PossibleValuesOnNullifiedCols(int level, IntervalList *columns) {
    SQLTruthValueSet result;
    switch (operand->NullValueOnNullifiedCols(level, columns)) {
        case TV_TRUE:
            result.Insert(TV_TRUE);
            break;
        case TV_FALSE:
            result.Insert(TV_FALSE);
            break;
        default:
            // Whether the operand is NULL cannot be told here, so both outcomes stay possible;
            // UNKNOWN is left out because Evaluate does not return it.
            result.Insert(TV_FALSE, TV_TRUE);
            break;
    }
    return result;
}

void SQLRSSCIsNull::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "Is Null:" << endl << incind;
    operand->Log();
    log << endl << decind;
}
