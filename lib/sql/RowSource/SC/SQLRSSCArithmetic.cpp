// The arithmetic operators: helper tables, visits and result types.
#include "sql/RowSource/SC/SQLRSSCArithmetic.h"

#include "sql/Abort/SQLAbort.h"
#include "sql/Common/SQLEnumNames.h"
#include "sql/Visitors/SQLVisitor.h"

// Supplies what differs between the five operators: the table of typed helpers, the visitor call
// and, for three of them, the result type. Each table lists its helpers by the left operand's
// type, in the order integer, real, date, timestamp, interval days, interval seconds, and a null
// entry makes evaluation throw. GetColumnDescriptor works from the operands' declared types alone,
// so it can be asked before a value exists.
const SQLArithmeticHelpers SQLRSSCAdd::kHelpers{IntegerAddTo,   RealAddTo,         DateAddTo,
                                                TimestampAddTo, IntervalDaysAddTo, IntervalSecondsAddTo};
const SQLArithmeticHelpers SQLRSSCSubtract::kHelpers{IntegerSubtractFrom,      RealSubtractFrom,
                                                     DateSubtractFrom,         TimestampSubtractFrom,
                                                     IntervalDaysSubtractFrom, IntervalSecondsSubtractFrom};
// A date or timestamp on the left cannot be multiplied, hence the two null entries.
const SQLArithmeticHelpers SQLRSSCMultiply::kHelpers{IntegerMultiplyBy,      RealMultiplyBy,           nullptr, nullptr,
                                                     IntervalDaysMultiplyBy, IntervalSecondsMultiplyBy};
const SQLArithmeticHelpers SQLRSSCDivide::kHelpers{IntegerDivideBy, RealDivideBy,         nullptr,
                                                   nullptr,         IntervalDaysDivideBy, IntervalSecondsDivideBy};
// Only an integer on the left has a remainder.
const SQLArithmeticHelpers SQLRSSCModulo::kHelpers{IntegerModulo, nullptr, nullptr, nullptr, nullptr, nullptr};

// As in the four methods below, both operands are visited before the operator itself.
void SQLRSSCAdd::AcceptVisit(SQLVisitor &visitor) {
    acceptOperands(visitor);
    visitor.VisitSQLRSSCAdd(this);
}

void SQLRSSCSubtract::AcceptVisit(SQLVisitor &visitor) {
    acceptOperands(visitor);
    visitor.VisitSQLRSSCSubtract(this);
}

void SQLRSSCMultiply::AcceptVisit(SQLVisitor &visitor) {
    acceptOperands(visitor);
    visitor.VisitSQLRSSCMultiply(this);
}

void SQLRSSCDivide::AcceptVisit(SQLVisitor &visitor) {
    acceptOperands(visitor);
    visitor.VisitSQLRSSCDivide(this);
}

void SQLRSSCModulo::AcceptVisit(SQLVisitor &visitor) {
    acceptOperands(visitor);
    visitor.VisitSQLRSSCModulo(this);
}

// After an integer or interval the right operand decides: INTEGER plus REAL is REAL, INTERVAL_DAYS
// plus DATE is DATE. The other accepted left types keep their own. Only the left type is checked
// here.
SQLColumnDescriptor SQLRSSCAdd::GetColumnDescriptor() const {
    const SQLType l = left->GetColumnDescriptor().type;
    switch (l) {
        case JSQL_INTEGER:
        case JSQL_INTERVAL_DAYS:
        case JSQL_INTERVAL_SECONDS:
            return describe(right->GetColumnDescriptor().type);
        case JSQL_REAL:
        case JSQL_DATE:
        case JSQL_TIMESTAMP:
            return describe(l);
        default:
            SQL_ABORT("Unexpected type '%s' in SQLRSSCAdd::GetColumnDescriptor", SQLGetTypeName(l));
    }
}

SQLColumnDescriptor SQLRSSCSubtract::GetColumnDescriptor() const {
    const SQLType l = left->GetColumnDescriptor().type;
    const SQLType r = right->GetColumnDescriptor().type;
    switch (l) {
        case JSQL_INTEGER:
            return describe(r);
        case JSQL_REAL:
        case JSQL_INTERVAL_DAYS:
        case JSQL_INTERVAL_SECONDS:
            return describe(l);
        case JSQL_DATE:
            // DATE minus INTERVAL_DAYS stays a DATE; DATE minus DATE is the INTERVAL_DAYS between
            // them.
            return describe(r == JSQL_INTERVAL_DAYS ? JSQL_DATE : JSQL_INTERVAL_DAYS);
        case JSQL_TIMESTAMP:
            // The same rule with seconds: TIMESTAMP minus TIMESTAMP gives INTERVAL_SECONDS.
            return describe(r == JSQL_INTERVAL_SECONDS ? JSQL_TIMESTAMP : JSQL_INTERVAL_SECONDS);
        default:
            SQL_ABORT("Unexpected type '%s' in SQLRSSCSubtract::GetColumnDescriptor", SQLGetTypeName(l));
    }
}

SQLColumnDescriptor SQLRSSCMultiply::GetColumnDescriptor() const {
    const SQLType l = left->GetColumnDescriptor().type;
    switch (l) {
        // An integer factor takes on the other side's type, so 3 times an INTERVAL_DAYS is an
        // INTERVAL_DAYS.
        case JSQL_INTEGER:
            return describe(right->GetColumnDescriptor().type);
        case JSQL_REAL:
        case JSQL_INTERVAL_DAYS:
        case JSQL_INTERVAL_SECONDS:
            return describe(l);
        default:
            SQL_ABORT("Unexpected type '%s' in SQLRSSCMultiply::GetColumnDescriptor", SQLGetTypeName(l));
    }
}
