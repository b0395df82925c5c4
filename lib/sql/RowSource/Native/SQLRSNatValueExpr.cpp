// Printing of the native value expressions other than column references.
#include "sql/RowSource/Native/SQLRSNatValueExpr.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sql/Exception/SQLExEngineCondition.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/RowSource/Native/SQLRSNatQuery.h"

// Turns value expression nodes into SQL text by appending to a Printer, while composite nodes
// recurse into their operands in text order and pass the same print context down. A parameter
// reference enters itself in that context at the moment its marker is printed, so the context
// learns of the markers in the course of printing. Numeric constants are formatted so that their
// text stays valid behind an operator.
void SQLRSNatValueExprAlias::print(Printer &printer, SQLRSNatPrintCtxt &ctxt) {
    expression->print(printer, ctxt);
    if (name.Get()) {
        printer.Append(" AS ");
        printer.Append(name.Get());
    }
}

void SQLRSNatBinaryExpr::print(Printer &printer, SQLRSNatPrintCtxt &ctxt) {
    static const char *const operators[] = {"+", "-", "*", "/", "||"};
    // The parentheses are unconditional, so nesting keeps the tree's grouping without any
    // precedence rules: a minus the difference of b and c prints as (a-(b-c)).
    printer.Append("(");
    left->print(printer, ctxt);
    if (op >= 0 && op < 5) printer.Append(operators[op]);
    right->print(printer, ctxt);
    printer.Append(")");
}

SQLRSNatPTFunc::SQLRSNatPTFunc(const char *functionName, SQLRSNatValueExprList *arguments)
    : name(new char[std::strlen(functionName) + 1]), arguments(arguments) {
    // The name is copied, but the argument list is taken over as it is and deleted by the
    // destructor, so it must come from new and have no other owner.
    std::strcpy(name, functionName);
}

SQLRSNatPTFunc::~SQLRSNatPTFunc() {
    delete[] name;
    delete arguments;
}

void SQLRSNatPTFunc::print(Printer &printer, SQLRSNatPrintCtxt &ctxt) {
    printer.Append(name);
    printer.Append("(");
    SQLRSNatPrintSeparated(printer, ctxt, *arguments, ",");
    printer.Append(")");
}

SQLRSNatScalarSubquery::SQLRSNatScalarSubquery(RefPtr<SQLRSNatQuery> query) : query(std::move(query)) {}
SQLRSNatScalarSubquery::~SQLRSNatScalarSubquery() = default;

void SQLRSNatScalarSubquery::print(Printer &printer, SQLRSNatPrintCtxt &ctxt) {
    printer.Append("(");
    query->print(printer, ctxt);
    printer.Append(")");
}

// A negative number starts with a blank so that it may follow a minus sign: "--" would
// open a comment.
void SQLRSNatIntConst::print(Printer &printer, SQLRSNatPrintCtxt &) {
    if (value < 0) printer.Append(" ");
    SQLRSNatAppendInt(printer, value);
}

SQLRSNatRealConst::SQLRSNatRealConst(double value) : value(value) {
    if (!std::isfinite(value)) throw SQLExUnsupported("Real constant that is not finite not supported");
}

// The shortest of "%.16g" and "%.17g" that reads back as the same double, as a REAL
// literal (with "." or an exponent).
void SQLRSNatRealConst::print(Printer &printer, SQLRSNatPrintCtxt &) {
    char text[40];
    std::snprintf(text, sizeof text, "%.16g", value);
    // 0.1 survives 16 digits, but 0.1+0.2 would read back as 0.3 and needs 17 digits:
    // 0.30000000000000004.
    if (std::strtod(text, nullptr) != value) std::snprintf(text, sizeof text, "%.17g", value);
    // 5 is formatted as "5" and becomes "5.0"; 1e+20 already has an exponent and stays as it is.
    if (!std::strpbrk(text, ".e")) std::strcat(text, ".0");
    // The sign bit also catches negative zero, which prints as "-0.0" although it does not compare
    // below zero.
    if (std::signbit(value)) printer.Append(" ");
    printer.Append(text);
}

SQLRSNatParameterRef::SQLRSNatParameterRef(SQLParameter *parameter, int scopeLevel, SQLColumnDescriptor *descriptor)
    : parameter(parameter), scopeLevel(scopeLevel), descriptor(descriptor) {}

void SQLRSNatParameterRef::print(Printer &printer, SQLRSNatPrintCtxt &ctxt) {
    printer.Append("?");
    ctxt.parameterRefs.Insert(this);
}

SQLType SQLRSNatParameterRef::GetType() const {
    // A bound value's type takes precedence over the parameter's declared type.
    if (parameter) return parameter->HasValue() ? parameter->GetValueStore()->type : parameter->GetType();
    if (scopeLevel < 0) return value.type;
    return descriptor ? descriptor->type : JSQL_UNDEFINED;
}
