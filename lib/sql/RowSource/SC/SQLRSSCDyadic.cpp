// The shared shape of the dyadic operators.
#include "sql/RowSource/SC/SQLRSSCDyadic.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/Type/SQLTruthValueLogic.h"

// Combines two operands for operators that yield NULL as soon as either side is NULL. Cost sums
// both sides and adds the operator's own share, while evaluateOperands tells the operator whether
// it has two values to work on.
void SQLRSSCDyadic::Cost(double &subqueryCost, double &operationCost) const {
    double s = 0, o = 0;
    left->Cost(subqueryCost, operationCost);
    right->Cost(s, o);
    subqueryCost += s;
    operationCost += o + ownCost;
}

SQLTruthValue SQLRSSCDyadic::NullValueOnNullifiedCols(int level, IntervalList *columns) {
    const SQLTruthValue l = left->NullValueOnNullifiedCols(level, columns);
    // A certain NULL on the left settles it without asking the right operand.
    if (l == TV_TRUE) return l;
    return TVOr(l, right->NullValueOnNullifiedCols(level, columns));
}

bool SQLRSSCDyadic::evaluateOperands() {
    left->Evaluate();
    // The right operand is not evaluated after a NULL on the left, so its store may still hold an
    // earlier value.
    if (!leftStore->IsNull()) {
        right->Evaluate();
        if (!rightStore->IsNull()) return true;
    }
    result.SetNull();
    return false;
}

void SQLRSSCDyadic::logAs(const char *name, bool lineBetween) const {
    SQLLogger &log = *SQLLogger::Instance();
    log << name << endl << incind;
    left->Log();
    if (lineBetween) log << endl;
    right->Log();
    log << decind << endl << ")";
}

SQLTruthValue SQLRSSCDyadic::operandsNullable() const {
    return TVOr(left->GetColumnDescriptor().nullable, right->GetColumnDescriptor().nullable);
}
