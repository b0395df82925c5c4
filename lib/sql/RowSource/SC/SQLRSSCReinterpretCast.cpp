// Reinterpret casts: range checks and trace.
#include "sql/RowSource/SC/SQLRSSCReinterpretCast.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "sql/Exception/SQLExDataException.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Visitors/SQLVisitor.h"

namespace {
// Turns a number into a date, timestamp or interval by taking the number itself as the count the
// target type stores. Prepare keeps the operand's store, and Evaluate reads it, cuts the value to
// a 64-bit whole number and then checks the range of the target. NULL passes through before any
// type or range check.
constexpr int64_t kLastDay = 3652059;  // 31 December 9999

[[noreturn]] void numericOutOfRange() { throw SQLException("22003", 205); }

[[noreturn]] void unexpectedType(int type) {
    throw SQLException("QP999", 215, SQLString(("Unexpected type " + std::to_string(type)).c_str()));
}

int64_t asWholeNumber(const SQLValueStore *v) {
    if (v->type == JSQL_INTEGER) return v->value.i;
    if (v->type != JSQL_REAL) unexpectedType(v->type);
    const double r = std::trunc(v->value.r);
    // Beyond what 64 bits hold (or NaN) the conversion would be undefined.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) numericOutOfRange();
    // The upper bound above is exclusive because 2^63 is one more than an int64_t can hold, while
    // -2^63 just fits.
    return static_cast<int64_t>(r);
}
}  // namespace

void SQLRSSCReinterpretCast::Cost(double &subqueryCost, double &operationCost) const {
    operand->Cost(subqueryCost, operationCost);
    operationCost += 1;
}

void SQLRSSCReinterpretCast::AcceptVisit(SQLVisitor &visitor) {
    operand->AcceptVisit(visitor);
    visitor.VisitSQLRSSCReinterpretCast(this);
}

SQLColumnDescriptor SQLRSSCReinterpretCast::GetColumnDescriptor() const {
    return SQLColumnDescriptor("", target, operand->GetColumnDescriptor().nullable, 1);
}

const SQLValueStore *SQLRSSCReinterpretCast::Prepare(SQLRSPrepareContext *context) {
    // Evaluate reads through this pointer, so Prepare has to come first.
    operandStore = operand->Prepare(context);
    return &result;
}

void SQLRSSCReinterpretCast::Evaluate() {
    operand->Evaluate();
    if (operandStore->IsNull()) {
        result.SetNull();
        return;
    }
    const int64_t n = asWholeNumber(operandStore);
    switch (target) {
        case JSQL_DATE:
            // Counting 1 January of year 1 as day 1, 9999 years of 365 days and 2424 leap days
            // make 3652059; that number passes and 3652060 throws.
            if (n > kLastDay) throw SQLExDEDatetimeFieldOverflow();
            // A day number is 32 bits wide: below that no day is meant.
            if (n < INT32_MIN) numericOutOfRange();
            result.SetDate(static_cast<int>(n));
            break;
        case JSQL_TIMESTAMP:
            // The target takes the full 64 bits, so no further check is needed.
            result.SetTimestamp(n);
            break;
        case JSQL_INTERVAL_DAYS:
            // The two ends raise different errors: 2147483648 is a datetime overflow, -2147483649
            // a numeric one.
            if (n > INT32_MAX) throw SQLExDEDatetimeFieldOverflow();
            // Below 32 bits no number of days is meant.
            if (n < INT32_MIN) numericOutOfRange();
            result.SetIntervalDays(static_cast<int>(n));
            break;
        case JSQL_INTERVAL_SECONDS:
            result.SetIntervalSeconds(n);
            break;
        default:
            // An unsupported target shows up only here, on the first operand that is not NULL.
            unexpectedType(target);
    }
}

void SQLRSSCReinterpretCast::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "ReinterpretCast(";
    operand->Log();
    log << ", castType=" << target << ")";
}
