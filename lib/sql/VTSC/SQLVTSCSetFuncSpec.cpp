// Aggregate expression: column name for the parser and trace.
#include "sql/VTSC/SQLVTSCSetFuncSpec.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"

SQLVTSCSetFuncSpec::SQLVTSCSetFuncSpec(SQLSetFuncSpec f, SQLVTSCValueExpr *arg) : function(f), argument(arg) {
    if (arg) SetDepth(arg->GetDepth() + 1);
}

const SQLVTSCIdentifier *SQLVTSCSetFuncSpec::GetColumnName() const {
    SQLVTSCValueExpr *arg = argument.Get();
    return arg ? arg->AsIdentifier() : nullptr;
}

void SQLVTSCSetFuncSpec::Log() const {
    static const char *const names[] = {"MIN(", "MAX(", "SUM(", "AVG(", "COUNT("};
    SQLLogger &log = *SQLLogger::Instance();
    log << "SetFuncSpec(" << names[function];
    if (argument.Get())
        argument->Log();
    else
        log << "*";
    log << "))";
}
