// Column references in type inference: array depth and the type check of a cast.
#include "sql/Common/SQLString.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCTypeError.h"

int SQLVTSCColumnRef::GetArrayDepth() const { return descriptor.type == JSQL_ML_STRING ? 1 : descriptor.depth; }

SQLVTSCValueExpr *SQLVTSCColumnRef::Cast(SQLType type, Bool) {
    SQLType own = descriptor.type;
    if (type == own || (own == JSQL_INTEGER && type == JSQL_REAL) || (own == JSQL_STRING && type == JSQL_ML_STRING))
        return this;
    SQLString prefix = SQLString("Type conflict on column '") + SQLString(descriptor.name ? descriptor.name : "") +
                       SQLString("'. Type ");
    SQLVTSCThrowTypeExpected("42T12", prefix.GetString(), type, GetLineNumber());
}
