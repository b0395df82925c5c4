// Binding values to parameters by the parameter's type.
#include "sql/Parameter/SQLParameter.h"

#include "sql/Exception/SQLExDataException.h"
#include "sql/Exception/SQLExKelo.h"
#include "sql/Logger/SQLLogger.h"

// Stores a bound value in the parameter's value store after checking it against the type given by
// SetType. The scalar binds set hasValue as their last step, so a refused value throws before the
// flag or the stored value changes. Integers and reals may be converted to the parameter's type,
// while the other typed binds demand an exact match. BindVS takes a whole value store, arrays and
// nulls included, and applies its own checks.
unsigned SQLParameter::_idCounter = 0;

// Takes the counter's value before the increment, so consecutive parameters get consecutive ids.
// SQLDistinctParameters tells parameters apart by this id.
SQLParameter::SQLParameter() : id(_idCounter++) {}

// Leaves the value and hasValue alone: a value bound earlier is neither converted nor dropped when
// the type changes.
void SQLParameter::SetType(SQLType parameterType, unsigned declaredLength, int dimensionCount) {
    type = parameterType;
    length = declaredLength;
    dimension = dimensionCount;
}

void SQLParameter::requireType(SQLType expected) const {
    if (type != expected) throw SQLExInvalidParameterType();
}

void SQLParameter::BindInteger(int v) {
    switch (type) {
        case JSQL_INTEGER:
            value.SetInteger(v);
            break;
        case JSQL_REAL:
            // With integers allowed, the store keeps the integer form and GetReal converts on
            // reading; otherwise 7 is stored as the real 7.0.
            if (integerAllowed)
                value.SetInteger(v);
            else
                value.SetReal(v);
            break;
        case JSQL_DATE:
            value.SetDate(v);
            break;
        case JSQL_INTERVAL_DAYS:
            value.SetIntervalDays(v);
            break;
        case JSQL_TIMESTAMP:
            value.SetTimestamp(v);
            break;
        case JSQL_INTERVAL_SECONDS:
            value.SetIntervalSeconds(v);
            break;
        // A parameter whose type was never set is JSQL_UNDEFINED and ends here too.
        default:
            throw SQLExInvalidParameterType();
    }
    hasValue = true;
}

namespace {
// Truncation toward zero is defined only for reals whose integral part fits the target;
// anything else (NaN and infinities included) is refused as out of range.
int truncatedDays(double v) {
    // Both bounds are exclusive and lie one past the int range, so -2147483648.9 passes and
    // truncates to -2147483648. The negated test also catches NaN, for which every comparison is
    // false. Without it the cast would be undefined behaviour.
    if (!(v > -2147483649.0 && v < 2147483648.0)) throw SQLExDEDatetimeFieldOverflow();
    return static_cast<int>(v);
}
long long truncatedSeconds(double v) {
    // The lower bound is inclusive, unlike the one for days: -2^63 is an exact double and fits,
    // and doubles of that size have no fraction to cut off. 2^63 itself does not fit.
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) throw SQLExDEDatetimeFieldOverflow();
    return static_cast<long long>(v);
}
}  // namespace

void SQLParameter::BindReal(double v) {
    switch (type) {
        case JSQL_REAL:
            value.SetReal(v);
            break;
        case JSQL_DATE:
            // The range check runs before the setter, so a refused real leaves the old date in
            // place. 7.9 becomes day 7.
            value.SetDate(truncatedDays(v));
            break;
        case JSQL_INTERVAL_DAYS:
            value.SetIntervalDays(truncatedDays(v));
            break;
        case JSQL_TIMESTAMP:
            value.SetTimestamp(truncatedSeconds(v));
            break;
        case JSQL_INTERVAL_SECONDS:
            value.SetIntervalSeconds(truncatedSeconds(v));
            break;
        default:
            throw SQLExInvalidParameterType();
    }
    hasValue = true;
}

void SQLParameter::BindString(const unsigned char *text, unsigned textLength) {
    requireType(JSQL_STRING);
    // Replaces the declared length: a parameter declared with 10 and bound to "hello" reports 5
    // afterwards.
    length = textLength;
    value.SetString(text, textLength);
    hasValue = true;
}

void SQLParameter::BindRaw(const unsigned char *bytes, unsigned rawLength) {
    requireType(JSQL_RAW);
    // Comes after the type check, so an empty value for a parameter that isn't RAW reports the
    // wrong type instead.
    if (rawLength == 0) throw SQLExZeroLengthRawBound();
    length = rawLength;
    value.SetRaw(bytes, rawLength);
    hasValue = true;
}

void SQLParameter::BindDate(int dayNumber) {
    requireType(JSQL_DATE);
    value.SetDate(dayNumber);
    hasValue = true;
}

void SQLParameter::BindIntervalDays(int days) {
    requireType(JSQL_INTERVAL_DAYS);
    value.SetIntervalDays(days);
    hasValue = true;
}

// TIMESTAMP and INTERVAL_SECONDS values are bound only to a parameter of their own type.
void SQLParameter::bindLong(SQLType own, long long v) {
    requireType(own);
    if (own == JSQL_TIMESTAMP)
        value.SetTimestamp(v);
    else
        value.SetIntervalSeconds(v);
    hasValue = true;
}

void SQLParameter::BindTimestamp(long long utcSeconds) { bindLong(JSQL_TIMESTAMP, utcSeconds); }
void SQLParameter::BindIntervalSeconds(long long seconds) { bindLong(JSQL_INTERVAL_SECONDS, seconds); }

void SQLParameter::BindVS(const SQLValueStore *source) {
    const bool isArray = source->type == JSQL_ARRAY;
    const int count = isArray ? source->ElementCount() : 1;
    // Must precede the next line, as an empty array has no element 0 to look at.
    if (isArray && count == 0) throw SQLExInvalidParameterType();
    const SQLValueStore &first = isArray ? source->Element(0) : *source;
    // An element that is itself an array counts as present whatever its null flag says.
    const bool present = first.type == JSQL_ARRAY || !first.null;
    if (present) {
        const bool typeFits = first.type == type || (type == JSQL_REAL && first.type == JSQL_INTEGER) ||
                              (type == JSQL_ML_STRING && first.type == JSQL_STRING);
        // A single value counts as 1, so it fits only dimension 1; two elements for dimension 3
        // are refused.
        if (!typeFits || count != dimension) throw SQLExInvalidParameterType();
        length = (first.type == JSQL_STRING || first.type == JSQL_RAW) ? first.Length() : 0;
    }
    // A null skips the checks above but is still copied, replacing the earlier value, and hasValue
    // then turns false.
    value.Copy(source);
    hasValue = present;
}

void SQLParameter::SetNull() {
    value.SetNull();
    hasValue = false;
}

// An array is not null as a whole, even if its elements are.
Bool SQLParameter::IsNull() const { return value.type != JSQL_ARRAY && value.null; }

void SQLParameter::GetString(const unsigned char *&text, unsigned &textLength) const {
    text = value.Bytes();
    textLength = value.Length();
}

void SQLParameter::GetRaw(const unsigned char *&bytes, unsigned &rawLength) const {
    bytes = value.data;
    rawLength = value.Length();
}

void SQLParameter::Log() const {
    SQLLogger &logger = *SQLLogger::Instance();
    if (!logger.LogFlagIsSet(SQLLogger::Always)) return;
    logger << "Parameter("
           << "id=" << id << ",";
    value.Log();
    logger << "," << type;
    if (type == JSQL_STRING) logger << ",strLength=" << length;
    logger << ")";
}
