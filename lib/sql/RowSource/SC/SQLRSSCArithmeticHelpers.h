// The typed helpers of the arithmetic operators, one per operator and left operand type:
// each writes the result of (left, right) into result. Integers wrap in two's complement;
// a zero divisor raises 22012 and writes nothing; a value of a type a helper does not take
// (a driver's value can carry any) raises QP999 "Unexpected type %d".
#pragma once

class SQLValueStore;

using SQLArithmeticHelper = void (*)(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);

void IntegerAddTo(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);
void RealAddTo(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);
void DateAddTo(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);
void TimestampAddTo(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);
void IntervalDaysAddTo(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);
void IntervalSecondsAddTo(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);

void IntegerSubtractFrom(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);
void RealSubtractFrom(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);
void DateSubtractFrom(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);
void TimestampSubtractFrom(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);
void IntervalDaysSubtractFrom(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);
void IntervalSecondsSubtractFrom(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);

void IntegerMultiplyBy(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);
void RealMultiplyBy(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);
void IntervalDaysMultiplyBy(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);
void IntervalSecondsMultiplyBy(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);

void IntegerDivideBy(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);
void RealDivideBy(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);
void IntervalDaysDivideBy(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);
void IntervalSecondsDivideBy(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);

void IntegerModulo(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result);

// The helper of an operator for the left value's type; QP999 when it has none.
struct SQLArithmeticHelpers {
    SQLArithmeticHelper integer, real, date, timestamp, intervalDays, intervalSeconds;
    void Apply(const SQLValueStore *left, const SQLValueStore *right, SQLValueStore *result) const;
};
