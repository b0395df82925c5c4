// Scalar functions: argument ownership and traces.
#include "sql/VTSC/SQLVTSCFunction.h"

#include <algorithm>

#include "sql/Common/SQLEnumNames.h"
#include "sql/Logger/SQLLogger.h"

SQLVTSCFunction::~SQLVTSCFunction() {
    for (int i = 0; i < arguments.NrElements(); ++i) delete arguments[i];
}

// Needs at least one argument and no null ones, since the line is taken from the first and the
// depth from each. The depth ends at least one above the deepest argument: depths 2 and 4 give 5
// or more. If construction throws, the destructor does not run, which leaves the arguments with
// the caller.
SQLVTSCFunction::SQLVTSCFunction(std::initializer_list<SQLVTSCValueExpr *> args) : arguments(10) {
    for (SQLVTSCValueExpr *argument : args) {
        arguments.Insert(argument);
        SetDepth(std::max(GetDepth(), argument->GetDepth() + 1));
    }
    SetLineNumber((*args.begin())->GetLineNumber());
}

void SQLVTSCFunction::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << GetName() << "(";
    for (int i = 0; i < arguments.NrElements(); ++i) {
        if (i) log << ",";
        arguments[i]->Log();
    }
    log << ")";
}

SQLVTSCExtract::SQLVTSCExtract(SQLDateTimeField f, SQLVTSCValueExpr *value) : SQLVTSCFunction({value}), field(f) {}

// Has its own form because the field is a member and not an argument, so the general trace would
// leave it out.
void SQLVTSCExtract::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "EXTRACT(" << SQLGetDateTimeFieldName(field) << " FROM ";
    GetArgument(0)->Log();
    log << ")";
}

SQLVTSCConvertTZ::SQLVTSCConvertTZ(SQLVTSCValueExpr *value, SQLVTSCValueExpr *fromZone, SQLVTSCValueExpr *toZone)
    : SQLVTSCFunction({value, fromZone, toZone}) {}

SQLVTSCFold::SQLVTSCFold(Bool up, SQLVTSCValueExpr *value) : SQLVTSCFunction({value}), upper(up) {}
