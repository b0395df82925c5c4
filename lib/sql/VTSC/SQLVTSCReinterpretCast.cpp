// Reinterpreting cast: trace and the guard against a second type inference.
#include "sql/VTSC/SQLVTSCReinterpretCast.h"

#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLEnumNames.h"
#include "sql/Logger/SQLLogger.h"

// Wraps an operand under a target type fixed at construction, one level deeper than the operand
// and at its line.
SQLVTSCReinterpretCast::SQLVTSCReinterpretCast(SQLVTSCValueExpr *operand, SQLType type)
    : operand(operand), target(type) {
    SetLineNumber(operand->GetLineNumber());
    SetDepth(operand->GetDepth() + 1);
}

void SQLVTSCReinterpretCast::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "ReinterpretCast(";
    operand->Log();
    log << "," << SQLGetTypeName(target) << ")";
}

// The target is already decided, so asking for another type is a programming error and aborts
// instead of raising a syntax error.
SQLVTSCValueExpr *SQLVTSCReinterpretCast::Cast(SQLType, Bool) { SQL_ABORT("SQLVTSCReinterpretCast::Cast() called"); }
