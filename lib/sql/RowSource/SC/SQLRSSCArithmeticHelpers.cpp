// The typed helpers of the arithmetic operators.
#include "sql/RowSource/SC/SQLRSSCArithmeticHelpers.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "sql/Exception/SQLExDataException.h"
#include "sql/ValueStore/SQLValueStore.h"

namespace {

// Computes the five arithmetic operators on typed values. Apply chooses a helper by the left
// value's type, and the helper looks at the right value's type where that changes the computation
// or the result type. INTEGER, DATE and INTERVAL_DAYS use the 32-bit member i, TIMESTAMP and
// INTERVAL_SECONDS the 64-bit member l, and REAL the member r. Whole-number results wrap around on
// overflow, whereas a REAL turned back into an interval is range-checked and throws. None of the
// helpers tests for NULL, so the caller must have dealt with it.
[[noreturn]] void unexpectedType(const SQLValueStore *v) {
    throw SQLException("QP999", 215, SQLString(("Unexpected type " + std::to_string(v->type)).c_str()));
}

// Two's complement without undefined behaviour.
int32_t wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
// Signed overflow is undefined in C++, unsigned overflow wraps; so the sum is formed unsigned and
// converted back. The largest value plus 1 becomes the smallest.
int64_t add64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t sub64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t mul64(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// A REAL value as is, any other value's 32-bit integer converted.
double asReal(const SQLValueStore *v) { return v->type == JSQL_REAL ? v->value.r : v->value.i; }

// Truncation toward zero into an interval; NaN or beyond its range would be undefined.
int32_t truncate32(double d) {
    // Truncated before the check, so 2147483647.9 still fits as 2147483647.
    const double t = std::trunc(d);
    // Written as a negated range test because NaN fails both comparisons and so throws too.
    if (!(t >= -2147483648.0 && t <= 2147483647.0)) throw SQLException("22003", 205);
    return static_cast<int32_t>(t);
}
int64_t truncate64(double d) {
    const double t = std::trunc(d);
    // The upper bound is exclusive: 2^63 does not fit, and 2^63 - 1 has no exact double, as the
    // nearest one is 2^63 itself.
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) throw SQLException("22003", 205);
    return static_cast<int64_t>(t);
}

// Overloaded on the divisor's type, so callers pass value.i or value.r according to the type they
// have tested. It runs before the division, as an integer division by zero is undefined.
void requireNonZero(int32_t v) {
    if (v == 0) throw SQLExDEDivisionByZero();
}
// -0.0 compares equal to 0.0; a NaN divisor does not.
void requireNonZero(double v) {
    if (v == 0.0) throw SQLExDEDivisionByZero();
}

// Truncating division that wraps where the quotient does not fit (the smallest value by -1).
int32_t quotient32(int32_t a, int32_t b) { return b == -1 ? wrap32(-static_cast<int64_t>(a)) : a / b; }
// Dividing by -1 is done as a negation that may wrap: the smallest value negated is one too large
// for the type and wraps back to itself.
int64_t quotient64(int64_t a, int64_t b) { return b == -1 ? sub64(0, a) : a / b; }

}  // namespace

// Widened to 64 bits before adding, so the sum itself cannot overflow; 2147483647 + 1 then wraps
// to -2147483648.
void IntegerAddTo(const SQLValueStore *l, const SQLValueStore *r, SQLValueStore *result) {
    if (r->type == JSQL_INTEGER)
        result->SetInteger(wrap32(static_cast<int64_t>(l->value.i) + r->value.i));
    else if (r->type == JSQL_REAL)
        result->SetReal(l->value.i + r->value.r);
    else
        unexpectedType(r);
}

// The right value must be REAL or INTEGER: asReal reads the member i of whatever is not REAL.
void RealAddTo(const SQLValueStore *l, const SQLValueStore *r, SQLValueStore *result) {
    result->SetReal(l->value.r + asReal(r));
}

// The right type is not tested; its member i is taken as a number of days.
void DateAddTo(const SQLValueStore *l, const SQLValueStore *r, SQLValueStore *result) {
    result->SetDate(wrap32(static_cast<int64_t>(l->value.i) + r->value.i));
}

// Here too the right type is not tested, and its 64-bit member is added as it stands.
void TimestampAddTo(const SQLValueStore *l, const SQLValueStore *r, SQLValueStore *result) {
    result->SetTimestamp(add64(l->value.l, r->value.l));
}

void IntervalDaysAddTo(const SQLValueStore *l, const SQLValueStore *r, SQLValueStore *result) {
    // The sum is the same number in both cases; the right type only decides whether it is stored
    // as an interval or a date.
    const int32_t sum = wrap32(static_cast<int64_t>(l->value.i) + r->value.i);
    if (r->type == JSQL_INTERVAL_DAYS)
        result->SetIntervalDays(sum);
    else if (r->type == JSQL_DATE)
        result->SetDate(sum);
    else
        unexpectedType(r);
}

// The 64-bit counterpart of IntervalDaysAddTo, giving an interval or a timestamp.
void IntervalSecondsAddTo(const SQLValueStore *l, const SQLValueStore *r, SQLValueStore *result) {
    const int64_t sum = add64(l->value.l, r->value.l);
    if (r->type == JSQL_INTERVAL_SECONDS)
        result->SetIntervalSeconds(sum);
    else if (r->type == JSQL_TIMESTAMP)
        result->SetTimestamp(sum);
    else
        unexpectedType(r);
}

// INTEGER minus INTEGER wraps like the sum; with a REAL on the right the whole difference is
// computed as a double.
void IntegerSubtractFrom(const SQLValueStore *l, const SQLValueStore *r, SQLValueStore *result) {
    if (r->type == JSQL_INTEGER)
        result->SetInteger(wrap32(static_cast<int64_t>(l->value.i) - r->value.i));
    else if (r->type == JSQL_REAL)
        result->SetReal(l->value.i - r->value.r);
    else
        unexpectedType(r);
}

void RealSubtractFrom(const SQLValueStore *l, const SQLValueStore *r, SQLValueStore *result) {
    result->SetReal(l->value.r - asReal(r));
}

// One difference, two meanings: day 100 minus day 70 is an interval of 30 days, while day 100
// minus 30 days is the date of day 70.
void DateSubtractFrom(const SQLValueStore *l, const SQLValueStore *r, SQLValueStore *result) {
    const int32_t difference = wrap32(static_cast<int64_t>(l->value.i) - r->value.i);
    if (r->type == JSQL_DATE)
        result->SetIntervalDays(difference);
    else if (r->type == JSQL_INTERVAL_DAYS)
        result->SetDate(difference);
    else
        unexpectedType(r);
}

// Follows DateSubtractFrom in 64 bits: two timestamps give an interval, a timestamp and an
// interval give a timestamp.
void TimestampSubtractFrom(const SQLValueStore *l, const SQLValueStore *r, SQLValueStore *result) {
    const int64_t difference = sub64(l->value.l, r->value.l);
    if (r->type == JSQL_TIMESTAMP)
        result->SetIntervalSeconds(difference);
    else if (r->type == JSQL_INTERVAL_SECONDS)
        result->SetTimestamp(difference);
    else
        unexpectedType(r);
}

// Takes the right value for an interval of days without testing its type.
void IntervalDaysSubtractFrom(const SQLValueStore *l, const SQLValueStore *r, SQLValueStore *result) {
    result->SetIntervalDays(wrap32(static_cast<int64_t>(l->value.i) - r->value.i));
}

void IntervalSecondsSubtractFrom(const SQLValueStore *l, const SQLValueStore *r, SQLValueStore *result) {
    result->SetIntervalSeconds(sub64(l->value.l, r->value.l));
}

void IntegerMultiplyBy(const SQLValueStore *l, const SQLValueStore *r, SQLValueStore *result) {
    // Widened so that the product of two 32-bit values fits in 64 bits. 65536 * 65536 is exactly
    // 2^32 there and wraps to 0 in the result.
    const int64_t a = l->value.i;
    switch (r->type) {
        case JSQL_INTEGER:
            result->SetInteger(wrap32(a * r->value.i));
            break;
        case JSQL_REAL:
            result->SetReal(static_cast<double>(a) * r->value.r);
            break;
        case JSQL_INTERVAL_DAYS:
            result->SetIntervalDays(wrap32(a * r->value.i));
            break;
        case JSQL_INTERVAL_SECONDS:
            // The right value already has 64 bits, so this product can overflow, hence mul64.
            result->SetIntervalSeconds(mul64(a, r->value.l));
            break;
        default:
            unexpectedType(r);
    }
}

void RealMultiplyBy(const SQLValueStore *l, const SQLValueStore *r, SQLValueStore *result) {
    const double a = l->value.r;
    switch (r->type) {
        case JSQL_INTEGER:
        case JSQL_REAL:
            result->SetReal(a * asReal(r));
            break;
        case JSQL_INTERVAL_DAYS:
            // Fractions of a day are dropped toward zero: 0.5 times 3 days is 1 day, -0.5 times 3
            // days is -1 day.
            result->SetIntervalDays(truncate32(a * r->value.i));
            break;
        case JSQL_INTERVAL_SECONDS:
            // A double holds whole numbers exactly only up to 2^53, so larger intervals lose their
            // lowest digits here.
            result->SetIntervalSeconds(truncate64(a * static_cast<double>(r->value.l)));
            break;
        default:
            unexpectedType(r);
    }
}

// An integer factor wraps on overflow, a REAL factor goes through a double and throws when the
// result is out of range.
void IntervalDaysMultiplyBy(const SQLValueStore *l, const SQLValueStore *r, SQLValueStore *result) {
    if (r->type == JSQL_INTEGER)
        result->SetIntervalDays(wrap32(static_cast<int64_t>(l->value.i) * r->value.i));
    else if (r->type == JSQL_REAL)
        result->SetIntervalDays(truncate32(l->value.i * r->value.r));
    else
        unexpectedType(r);
}

// As for days, but in 64 bits; an integer factor is widened when passed to mul64 and avoids the
// rounding of a double.
void IntervalSecondsMultiplyBy(const SQLValueStore *l, const SQLValueStore *r, SQLValueStore *result) {
    if (r->type == JSQL_INTEGER)
        result->SetIntervalSeconds(mul64(l->value.l, r->value.i));
    else if (r->type == JSQL_REAL)
        result->SetIntervalSeconds(truncate64(static_cast<double>(l->value.l) * r->value.r));
    else
        unexpectedType(r);
}

void IntegerDivideBy(const SQLValueStore *l, const SQLValueStore *r, SQLValueStore *result) {
    if (r->type == JSQL_INTEGER) {
        requireNonZero(r->value.i);
        // The cast makes this a REAL division: 7 by 2 gives 3.5, not 3.
        result->SetReal(static_cast<double>(l->value.i) / r->value.i);
    } else if (r->type == JSQL_REAL) {
        requireNonZero(r->value.r);
        result->SetReal(l->value.i / r->value.r);
    } else {
        unexpectedType(r);
    }
}

// Zero is refused for both divisor types; a floating-point division would otherwise quietly yield
// infinity or NaN.
void RealDivideBy(const SQLValueStore *l, const SQLValueStore *r, SQLValueStore *result) {
    if (r->type == JSQL_INTEGER) {
        requireNonZero(r->value.i);
        result->SetReal(l->value.r / r->value.i);
    } else if (r->type == JSQL_REAL) {
        requireNonZero(r->value.r);
        result->SetReal(l->value.r / r->value.r);
    } else {
        unexpectedType(r);
    }
}

// The result stays whole days, cut toward zero: 7 days by 2 are 3, -7 days by 2 are -3. A REAL
// divisor below 1 enlarges the interval, so 7 days by 0.5 are 14, and a very small one can exceed
// the range and throw.
void IntervalDaysDivideBy(const SQLValueStore *l, const SQLValueStore *r, SQLValueStore *result) {
    if (r->type == JSQL_INTEGER) {
        requireNonZero(r->value.i);
        result->SetIntervalDays(quotient32(l->value.i, r->value.i));
    } else if (r->type == JSQL_REAL) {
        requireNonZero(r->value.r);
        result->SetIntervalDays(truncate32(l->value.i / r->value.r));
    } else {
        unexpectedType(r);
    }
}

void IntervalSecondsDivideBy(const SQLValueStore *l, const SQLValueStore *r, SQLValueStore *result) {
    if (r->type == JSQL_INTEGER) {
        requireNonZero(r->value.i);
        // The 32-bit divisor is widened, so its -1 still reaches the special case in quotient64.
        result->SetIntervalSeconds(quotient64(l->value.l, r->value.i));
    } else if (r->type == JSQL_REAL) {
        requireNonZero(r->value.r);
        result->SetIntervalSeconds(truncate64(static_cast<double>(l->value.l) / r->value.r));
    } else {
        unexpectedType(r);
    }
}

void IntegerModulo(const SQLValueStore *l, const SQLValueStore *r, SQLValueStore *result) {
    requireNonZero(r->value.i);
    // The remainder by -1 is 0 for each integer, but computing it for the smallest one is
    // undefined, so it is answered directly. Otherwise the sign follows the left value: -7 by 3
    // leaves -1.
    result->SetInteger(r->value.i == -1 ? 0 : l->value.i % r->value.i);
}

// Only the left type counts here; the chosen helper judges the right one.
void SQLArithmeticHelpers::Apply(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result) const {
    SQLArithmeticHelper helper = nullptr;
    switch (left->type) {
        case JSQL_INTEGER:
            helper = integer;
            break;
        case JSQL_REAL:
            helper = real;
            break;
        case JSQL_DATE:
            helper = date;
            break;
        case JSQL_TIMESTAMP:
            helper = timestamp;
            break;
        case JSQL_INTERVAL_DAYS:
            helper = intervalDays;
            break;
        case JSQL_INTERVAL_SECONDS:
            helper = intervalSeconds;
            break;
        default:
            break;
    }
    // Catches both a left type outside the switch and one whose table entry is null, such as a
    // date to be multiplied. The exception names the left type.
    if (!helper) unexpectedType(left);
    helper(left, right, result);
}
