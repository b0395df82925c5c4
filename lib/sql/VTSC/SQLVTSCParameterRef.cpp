// Parameter reference trace.
#include "sql/VTSC/SQLVTSCParameterRef.h"

#include "sql/Logger/SQLLogger.h"
#include "sql/Parameter/SQLParameter.h"

// Brackets the parameter's own trace with "ParameterRef(" and ")", so the parameter decides what
// is shown.
void SQLVTSCParameterRef::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "ParameterRef(";
    parameter->Log();
    log << ")";
}
