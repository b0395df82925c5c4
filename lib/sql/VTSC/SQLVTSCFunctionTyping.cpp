// Array checks and type inference of EXTRACT, CONVERT_TZ, UPPER and LOWER.
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCFunction.h"
#include "sql/VTSC/SQLVTSCTypeError.h"

namespace {

// The argument's own type: its possible types without the down-castable ones, reduced to
// their super type; fallback when there is none.
SQLType ArgumentType(const SQLVTSCValueExpr *argument, SQLType fallback) {
    SQLTypeSet types = argument->GetPossibleTypeSet();
    // When the remaining types have no common super type, GetSuperType returns false and the
    // caller's fallback is used instead.
    types.EliminateDowncastableTypes();
    SQLType type;
    return types.GetSuperType(type) ? type : fallback;
}

// Validates the argument before looking at its type set, so an error inside a nested expression is
// raised ahead of the mismatch reported here. The test asks whether the wanted type is among the
// possible ones, so an argument with several possible types passes.
void RequireType(const SQLVTSCValueExpr *argument, SQLType type, const char *message, int line) {
    argument->ValidateTypes();
    if (!argument->GetPossibleTypeSet().Contains(type)) SQLVTSCThrowSyntax("42T32", message, line);
}

}  // namespace

void SQLVTSCFunction::ValidateArrayUsage() const {
    for (int i = 0; i < arguments.NrElements(); ++i) {
        arguments[i]->ValidateArrayUsage();
        // The depth is read after the argument's own check, so the innermost misuse is the one
        // reported. A depth of 1 is the one value accepted.
        if (arguments[i]->GetArrayDepth() != 1)
            throw SQLExSyntaxError("42I50", SQLString("Array value not allowed in function ") + SQLString(GetName()),
                                   GetLineNumber());
    }
}

void SQLVTSCConvertTZ::ValidateTypes() const {
    // All operands are validated before any is compared with its expected type, so an error nested
    // in the third operand is raised before a mismatch of the first.
    for (int i = 0; i < NrArguments(); ++i) GetArgument(i)->ValidateTypes();
    const char *const messages[] = {
        "Invalid type for first operand of convert_tz function. Expected type TIMESTAMP",
        "Invalid type for second operand of convert_tz function. Expected type STRING",
        "Invalid type for third operand of convert_tz function. Expected type STRING",
    };
    const SQLType expected[] = {JSQL_TIMESTAMP, JSQL_STRING, JSQL_STRING};
    // The bound of 3 matches both tables above; the second bound keeps GetArgument within the
    // arguments present.
    for (int i = 0; i < 3 && i < NrArguments(); ++i)
        if (!GetArgument(i)->GetPossibleTypeSet().Contains(expected[i]))
            SQLVTSCThrowSyntax("42T32", messages[i], GetLineNumber());
}

// The wanted type is ignored, because each operand has a fixed type whatever the context asks for.
SQLVTSCValueExpr *SQLVTSCConvertTZ::Cast(SQLType, Bool) {
    const SQLType types[] = {JSQL_TIMESTAMP, JSQL_STRING, JSQL_STRING};
    for (int i = 0; i < 3 && i < NrArguments(); ++i) argument(i) = argument(i)->Cast(types[i], true);
    return this;
}

void SQLVTSCExtract::ValidateTypes() const {
    const SQLVTSCValueExpr *value = GetArgument(0);
    value->ValidateTypes();
    SQLTypeSet types = value->GetPossibleTypeSet();
    if (!types.Contains(JSQL_DATE) && !types.Contains(JSQL_TIMESTAMP))
        SQLVTSCThrowSyntax("42T32", "Invalid type for expression in EXTRACT function. Expected type DATE or TIMESTAMP",
                           GetLineNumber());
}

SQLVTSCValueExpr *SQLVTSCExtract::Cast(SQLType, Bool) {
    SQLType type = ArgumentType(GetArgument(0), JSQL_TIMESTAMP);
    // Extracting the hour, minute or second of a DATE turns the whole call into the integer
    // constant 0. Other fields, and a TIMESTAMP argument, keep the call.
    if (type == JSQL_DATE && (field == SQL_DTF_HOUR || field == SQL_DTF_MINUTE || field == SQL_DTF_SECOND)) {
        // A date has no time of day.
        SQLVTSCIntegerConst *zero = new SQLVTSCIntegerConst(0);
        zero->SetLineNumber(GetLineNumber());
        // The line number has been copied by now. After this the caller may use just the returned
        // node, not the one it called.
        delete this;
        return zero;
    }
    argument(0) = argument(0)->Cast(type, true);
    return this;
}

void SQLVTSCFold::ValidateTypes() const {
    RequireType(GetArgument(0), JSQL_STRING,
                upper ? "Invalid type for expression in UPPER function. Expected type STRING"
                      : "Invalid type for expression in LOWER function. Expected type STRING",
                GetLineNumber());
}

SQLVTSCValueExpr *SQLVTSCFold::Cast(SQLType, Bool) {
    // Cast may hand back a different node, so its result replaces the argument.
    argument(0) = argument(0)->Cast(ArgumentType(GetArgument(0), JSQL_STRING), true);
    return this;
}
