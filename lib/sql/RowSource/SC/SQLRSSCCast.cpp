// CAST: STRING to INTEGER, INTEGER to STRING, TIMESTAMP to DATE and DATE to TIMESTAMP.
#include <cstdint>
#include <cstdio>
#include <string>

#include "sql/Exception/SQLException.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/RowSource/SC/SQLRSSCFunction.h"
#include "sql/Visitors/SQLVisitor.h"
#include "tz/dates.h"

namespace {

// Never returns, so callers may go on after the call as if their check had passed.
[[noreturn]] void castError(const std::string &message) {
    throw SQLException("42I91", 318, SQLString(message.c_str()));
}

// Space and the control characters from tab to carriage return, independent of locale. It applies
// to leading characters only; after the number just the plain blank is accepted.
bool isSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// As strtol in base 10 with a 32-bit range, but over the value's whole length: the rest
// after the number must be blanks, so an embedded NUL fails as any other character does.
void CastAsInteger(const SQLValueStore *source, SQLValueStore *result) {
    const unsigned char *p = source->Bytes();
    const unsigned char *end = p + source->Length();
    while (p < end && isSpace(*p)) ++p;
    bool negative = false;
    // Takes one sign at most; in "+-5" the minus is then no digit and the cast fails.
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    int64_t magnitude = 0;
    const unsigned char *digits = p;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        magnitude = magnitude * 10 + (*p - '0');
        // Checked after each digit, so magnitude is at most 2147483648 before the next
        // multiplication and cannot overflow 64 bits. That limit lets -2147483648 through; the
        // positive 2147483648 is rejected below.
        if (magnitude > 2147483648LL) castError("cast() as integer: Invalid string or value out of range");
    }
    const int64_t value = negative ? -magnitude : magnitude;
    // No digit at all, as in an empty string or a lone "-", leaves p at digits and is an error
    // rather than 0.
    if (p == digits || value > INT32_MAX) castError("cast() as integer: Invalid string or value out of range");
    for (; p < end; ++p)
        if (*p != ' ') castError("cast() as integer: Invalid string or value out of range");
    result->SetInteger(static_cast<int32_t>(value));
}

void CastAsString(const SQLValueStore *source, SQLValueStore *result, const SQLDataType &target) {
    // The longest text, "-2147483648", takes 11 characters plus the terminator.
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%d", source->value.i);
    // Length 0 means no limit. With length 3 the value 1234 raises the error instead of being cut,
    // while 7 becomes "7" and, for a fixed type, is padded with two blanks.
    if (target.length != 0 && target.length < length)
        castError(std::string("cast(): Cast as ") + target.ToString().GetString() + " : target string too short");
    result->SetString(reinterpret_cast<const unsigned char *>(text), static_cast<unsigned>(length));
    if (target.fixed && target.length > length) result->RightPadString(target.length - length);
}

void CastAsDate(const SQLValueStore *source, SQLValueStore *result) {
    const int64_t stamp = source->value.l;
    int year, month, day, hour, minute, second;
    // The runtime splits 32-bit seconds only; the range check comes first on 64-bit time_t.
    if (stamp < 0 || stamp > INT32_MAX ||
        al_unpack_utc(static_cast<time_t>(stamp), &year, &month, &day, &hour, &minute, &second) != 0)
        castError("cast(): Timestamp is out of range in cast as date");
    // The time of day is dropped in UTC: 86399 gives 1970-01-01 and 86400 gives 1970-01-02.
    result->SetDate(date_to_num(year, month, day));
}

void CastAsTimestamp(const SQLValueStore *source, SQLValueStore *result) {
    int year, month, day;
    // Two separate failures: here the number is no valid date, while below the date is valid but
    // its midnight in UTC cannot be expressed as a timestamp, so that message can name the date.
    if (num_to_date(source->value.i, &year, &month, &day) != 0)
        castError("cast(): Date is out of range in cast as timestamp");
    time_t stamp = 0;
    if (al_pack_utc(year, month, day, 0, 0, 0, &stamp) != 0) {
        char date[48];
        std::snprintf(date, sizeof date, "'%04d-%02d-%02d'", year, month, day);
        castError(std::string("cast(): Date ") + date + " is out of range in cast as timestamp");
    }
    result->SetTimestamp(static_cast<int32_t>(stamp));
}

}  // namespace

void SQLRSSCCast::AcceptVisit(SQLVisitor &visitor) {
    if (visitor.VisitCastMembers()) VisitArguments(visitor);
    visitor.VisitSQLRSSCCast(this);
}

// Type, length and variance come from the target; nullability, depth and the mb flag pass through
// from the operand, as a cast turns no NULL into a value.
SQLColumnDescriptor SQLRSSCCast::GetColumnDescriptor() const {
    const SQLColumnDescriptor operand = arguments[0]->GetColumnDescriptor();
    return SQLColumnDescriptor("", target.type, static_cast<unsigned>(target.length), operand.mb,
                               target.fixed ? SQL_VARIANCE_FIXED : SQL_VARIANCE_VARIABLE, operand.nullable,
                               operand.depth);
}

void SQLRSSCCast::Evaluate() {
    // On false nothing is converted and result stays as evaluateOperand left it.
    if (!evaluateOperand()) return;
    const SQLValueStore *source = operandValue();
    // Chooses by the type the value carries at run time, not by the declared one. Any pair outside
    // the four raises QP999, including a cast to the value's own type.
    if (target.type == JSQL_INTEGER && source->type == JSQL_STRING)
        CastAsInteger(source, &result);
    else if (target.type == JSQL_STRING && source->type == JSQL_INTEGER)
        CastAsString(source, &result, target);
    else if (target.type == JSQL_DATE && source->type == JSQL_TIMESTAMP)
        CastAsDate(source, &result);
    else if (target.type == JSQL_TIMESTAMP && source->type == JSQL_DATE)
        CastAsTimestamp(source, &result);
    else
        throw SQLException("QP999", 215, SQLString(("Unexpected type " + std::to_string(source->type)).c_str()));
}

// The same operand cast to length 5 and to length 10 is not the same cast, so the whole target is
// compared before the function itself.
Bool SQLRSSCCast::IsSameCast(const SQLRSSCCast *other) const {
    return other->target.type == target.type && other->target.length == target.length &&
           other->target.fixed == target.fixed && IsSameFunction(other);
}

void SQLRSSCCast::Log() const {
    SQLLogger &log = *SQLLogger::Instance();
    log << "CAST(";
    arguments[0]->Log();
    log << " AS ";
    target.Log();
    log << ")";
}
