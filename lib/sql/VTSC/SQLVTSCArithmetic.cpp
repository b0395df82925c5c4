// Two-operand operators: ownership and trace.
#include "sql/VTSC/SQLVTSCArithmetic.h"

#include <algorithm>

#include "sql/Logger/SQLLogger.h"

// Builds, destroys and traces an operator node that owns both operands; the constructor reads line
// and depth from them, so neither may be null, and depths 2 and 5 give 6.
SQLVTSCBinaryOperator::SQLVTSCBinaryOperator(SQLVTSCValueExpr *l, SQLVTSCValueExpr *r) : left(l), right(r) {
    SetLineNumber(l->GetLineNumber());
    SetDepth(std::max(l->GetDepth(), r->GetDepth()) + 1);
}

SQLVTSCBinaryOperator::~SQLVTSCBinaryOperator() {
    delete left;
    delete right;
}

void SQLVTSCBinaryOperator::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << GetClassName() << "(";
    left->Log();
    log << ",";
    right->Log();
    log << ")";
}
