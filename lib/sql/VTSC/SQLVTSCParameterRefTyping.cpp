// Parameter typing: the first consumer's cast gives an untyped parameter its type; a REAL
// parameter that still admits integers narrows to INTEGER when a consumer asks for it.
#include <initializer_list>

#include "sql/Common/SQLEnumNames.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/VTSC/SQLVTSCParameterRef.h"

// Settles a parameter's type in two steps: every reference first offers the fixed list of types
// below, then Cast fixes one. The list does not shrink once the parameter is typed, so a conflict
// appears only in Cast. The type is stored in the parameter, so other references to it see the
// result.
void SQLVTSCParameterRef::GetPossibleTypes(SQLTypeSet *types) const {
    for (SQLType t : {JSQL_INTEGER, JSQL_REAL, JSQL_STRING, JSQL_RAW, JSQL_DATE, JSQL_TIMESTAMP, JSQL_INTERVAL_DAYS,
                      JSQL_INTERVAL_SECONDS})
        types->Insert(t);
}

SQLVTSCValueExpr *SQLVTSCParameterRef::Cast(SQLType type, Bool promote) {
    SQLType current = parameter->GetType();
    if (current == JSQL_UNDEFINED) {
        parameter->SetType(type, 0, 1);
        // Remembers whether this first consumer would also take an integer, which decides if a
        // REAL parameter may narrow later.
        parameter->SetIntegerAllowed(promote);
    } else if (current == type) {
        // A strict consumer withdraws the permission; a promoting one never gives it back.
        if (!promote) parameter->SetIntegerAllowed(false);
    } else if (current == JSQL_REAL && parameter->IntegerAllowed() && type == JSQL_INTEGER) {
        parameter->SetType(JSQL_INTEGER, 0, 1);
        if (!promote) parameter->SetIntegerAllowed(false);
    } else if (!(promote && type == JSQL_REAL && current == JSQL_INTEGER)) {
        // An INTEGER parameter asked for as REAL with promote passes and stays INTEGER; without
        // promote it ends here.
        throw SQLExSyntaxError("42T13",
                               SQLString("Type conflict on parameter. Parameter type is ") +
                                   SQLString(SQLGetTypeName(current)) + SQLString(", type ") +
                                   SQLString(SQLGetTypeName(type)) + SQLString(" expected"),
                               GetLineNumber());
    }
    return this;
}
