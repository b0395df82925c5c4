// The arithmetic operators: every typed helper pair, wrapping, division by zero, interval
// truncation, NULL short cuts, descriptors, costs, sameness and traces.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sql/RowSource/SC/SQLRSSCArithmetic.h"
#include "sql/RowSource/SC/SQLRSSCReinterpretCast.h"
#include "sql/RowSource/SC/tests/SQLRSSCExprHarness.h"

using namespace rstest;

namespace {
// Exercises the arithmetic operators by building small expression trees, evaluating them and
// comparing the printed result. The first helpers create operands, the wrappers below them delay
// that creation, and op combines two wrappers into a maker, so that a table row holds a recipe and
// not a live tree. The remaining tests call the operators or a helper function directly to check
// declared types, cost, comparison and log text.
SQLRSSCValueExpr *Real(double v) { return new SQLRSSCRealConst(v); }
SQLRSSCValueExpr *Date(int v) { return new SQLRSSCDateConst(v); }
SQLRSSCValueExpr *Stamp(long long v) { return new SQLRSSCTimestampConst(v); }
// Interval operands are made by reinterpreting a constant: days from an integer, and seconds, in
// the next helper, from a real. The real lets a row use 5e9 seconds, which does not fit into a
// 32-bit integer.
SQLRSSCValueExpr *Days(int v) { return new SQLRSSCReinterpretCast(Int(v), JSQL_INTERVAL_DAYS); }
SQLRSSCValueExpr *Secs(double v) { return new SQLRSSCReinterpretCast(Real(v), JSQL_INTERVAL_SECONDS); }
// Fails when evaluated: proves that an operand was not.
SQLRSSCValueExpr *Explodes() { return new SQLRSSCReinterpretCast(Real(1e300), JSQL_DATE); }

// The returned maker builds a new operator with new operands on each call, so no operand is shared
// between trees. The two wrappers are captured by value and therefore outlive the temporaries in
// the table row.
template <class Op>
ExprMaker op(std::function<SQLRSSCValueExpr *()> l, std::function<SQLRSSCValueExpr *()> r) {
    return [=] { return new Op(l(), r()); };
}
// This wrapper and those that follow capture only the plain value; the expression is created when
// the maker runs.
auto I(int v) {
    return [v] { return Int(v); };
}
auto R(double v) {
    return [v] { return Real(v); };
}
auto D(int v) {
    return [v] { return Date(v); };
}
auto T(long long v) {
    return [v] { return Stamp(v); };
}
auto ID(int v) {
    return [v] { return Days(v); };
}
auto IS(double v) {
    return [v] { return Secs(v); };
}
auto NUL() {
    return [] { return Null(); };
}
// Creating this operand does no harm, as only its evaluation fails. A row that expects N with it
// on the right shows that the operator stopped at the NULL on the left.
auto BOOM() {
    return [] { return Explodes(); };
}
auto COL(int c) {
    return [c] { return Col(c); };
}
}  // namespace

// Covers the operand type pairs in one table, including pairs that have no helper. Those end in
// QP999/215, such as modulo with a real operand, while a zero divisor gives 22012/306 and an
// interval result that does not fit gives 22003/205.
TEST(SQLRSSCArithmetic, HelpersByOperandTypes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *what;
        ExprMaker make;
        const char *expected;
    };
    // Integer results wrap: 2147483647 * 2 is 4294967294, which is -2 in 32 bits. Intervals scaled
    // by a real are cut toward zero: 2.5 * -3 is -7.5 and becomes -7. An integer divided by an
    // integer is real, so 7 / 2 is 3.5, but 7 days / 2 stay an interval of 3. Seconds use 64 bits,
    // so -3 * 5e9 gives -15000000000. NULL is tested before the divisor, so NULL / 0 is NULL and
    // not an error.
    const Case cases[] = {
        {"int+int", op<SQLRSSCAdd>(I(2), I(3)), "I:5"},
        {"int+int wraps", op<SQLRSSCAdd>(I(2147483647), I(1)), "I:-2147483648"},
        {"int+real", op<SQLRSSCAdd>(I(2), R(0.5)), "R:2.5"},
        {"real+int", op<SQLRSSCAdd>(R(0.5), I(2)), "R:2.5"},
        {"real+real", op<SQLRSSCAdd>(R(0.5), R(0.25)), "R:0.75"},
        {"date+days", op<SQLRSSCAdd>(D(100), ID(5)), "D:105"},
        {"days+date", op<SQLRSSCAdd>(ID(5), D(100)), "D:105"},
        {"days+days", op<SQLRSSCAdd>(ID(5), ID(-7)), "ID:-2"},
        {"ts+secs", op<SQLRSSCAdd>(T(1000), IS(5)), "T:1005"},
        {"secs+ts", op<SQLRSSCAdd>(IS(5), T(1000)), "T:1005"},
        {"secs+secs", op<SQLRSSCAdd>(IS(5), IS(6)), "IS:11"},
        {"ts+secs wraps in 64 bits", op<SQLRSSCAdd>(T(std::numeric_limits<long long>::max()), IS(1)),
         "T:-9223372036854775808"},
        {"int-int", op<SQLRSSCSubtract>(I(2), I(3)), "I:-1"},
        {"int-int wraps", op<SQLRSSCSubtract>(I(-2147483647 - 1), I(1)), "I:2147483647"},
        {"int-real", op<SQLRSSCSubtract>(I(2), R(0.5)), "R:1.5"},
        {"real-int", op<SQLRSSCSubtract>(R(2.5), I(2)), "R:0.5"},
        {"date-date", op<SQLRSSCSubtract>(D(100), D(90)), "ID:10"},
        {"date-days", op<SQLRSSCSubtract>(D(100), ID(10)), "D:90"},
        {"days-days", op<SQLRSSCSubtract>(ID(1), ID(10)), "ID:-9"},
        {"ts-ts", op<SQLRSSCSubtract>(T(100), T(90)), "IS:10"},
        {"ts-secs", op<SQLRSSCSubtract>(T(100), IS(10)), "T:90"},
        {"secs-secs", op<SQLRSSCSubtract>(IS(1), IS(10)), "IS:-9"},
        {"int*int", op<SQLRSSCMultiply>(I(6), I(7)), "I:42"},
        {"int*int wraps", op<SQLRSSCMultiply>(I(2147483647), I(2)), "I:-2"},
        {"int*real", op<SQLRSSCMultiply>(I(3), R(0.5)), "R:1.5"},
        {"int*days", op<SQLRSSCMultiply>(I(3), ID(5)), "ID:15"},
        {"int*secs", op<SQLRSSCMultiply>(I(-3), IS(5e9)), "IS:-15000000000"},
        {"real*int", op<SQLRSSCMultiply>(R(2.5), I(2)), "R:5"},
        {"real*days truncates", op<SQLRSSCMultiply>(R(2.5), ID(-3)), "ID:-7"},
        {"real*secs truncates", op<SQLRSSCMultiply>(R(0.5), IS(3)), "IS:1"},
        {"real*days out of range", op<SQLRSSCMultiply>(R(1e10), ID(1)), "E:22003/205"},
        {"real*days NaN", op<SQLRSSCMultiply>(R(nan), ID(1)), "E:22003/205"},
        {"real*secs out of range", op<SQLRSSCMultiply>(R(1e300), IS(1)), "E:22003/205"},
        {"days*int", op<SQLRSSCMultiply>(ID(7), I(3)), "ID:21"},
        {"days*real", op<SQLRSSCMultiply>(ID(7), R(0.5)), "ID:3"},
        {"secs*int", op<SQLRSSCMultiply>(IS(7), I(3)), "IS:21"},
        {"secs*real", op<SQLRSSCMultiply>(IS(7), R(-0.5)), "IS:-3"},
        {"int/int is real", op<SQLRSSCDivide>(I(7), I(2)), "R:3.5"},
        {"int/0", op<SQLRSSCDivide>(I(7), I(0)), "E:22012/306"},
        {"int/real", op<SQLRSSCDivide>(I(7), R(2)), "R:3.5"},
        {"int/0.0", op<SQLRSSCDivide>(I(7), R(0.0)), "E:22012/306"},
        {"real/int", op<SQLRSSCDivide>(R(7), I(2)), "R:3.5"},
        {"real/0", op<SQLRSSCDivide>(R(7), I(0)), "E:22012/306"},
        {"real/-0.0", op<SQLRSSCDivide>(R(7), R(-0.0)), "E:22012/306"},
        {"real/NaN is no zero", op<SQLRSSCDivide>(R(7), R(nan)), "R:nan"},
        {"days/int", op<SQLRSSCDivide>(ID(7), I(2)), "ID:3"},
        {"days/int toward zero", op<SQLRSSCDivide>(ID(-7), I(2)), "ID:-3"},
        {"days/real", op<SQLRSSCDivide>(ID(7), R(2.0)), "ID:3"},
        {"days/0", op<SQLRSSCDivide>(ID(7), I(0)), "E:22012/306"},
        {"days/0.0", op<SQLRSSCDivide>(ID(7), R(0.0)), "E:22012/306"},
        {"smallest days/-1 wraps", op<SQLRSSCDivide>(ID(-2147483647 - 1), I(-1)), "ID:-2147483648"},
        {"days/tiny real out of range", op<SQLRSSCDivide>(ID(7), R(1e-300)), "E:22003/205"},
        {"secs/int", op<SQLRSSCDivide>(IS(-7), I(2)), "IS:-3"},
        {"secs/real", op<SQLRSSCDivide>(IS(7), R(2)), "IS:3"},
        {"secs/0", op<SQLRSSCDivide>(IS(7), I(0)), "E:22012/306"},
        {"smallest secs/-1 wraps", op<SQLRSSCDivide>(T(std::numeric_limits<long long>::min()), I(-1)), "E:QP999/215"},
        {"int mod int", op<SQLRSSCModulo>(I(7), I(-2)), "I:1"},
        {"neg mod", op<SQLRSSCModulo>(I(-7), I(2)), "I:-1"},
        {"mod 0", op<SQLRSSCModulo>(I(7), I(0)), "E:22012/306"},
        {"smallest mod -1", op<SQLRSSCModulo>(I(-2147483647 - 1), I(-1)), "I:0"},
        {"null left skips the right", op<SQLRSSCAdd>(NUL(), BOOM()), "N"},
        {"null right", op<SQLRSSCAdd>(I(1), NUL()), "N"},
        {"both null", op<SQLRSSCDivide>(NUL(), NUL()), "N"},
        {"null divisor before the zero test", op<SQLRSSCDivide>(NUL(), I(0)), "N"},
        {"columns", op<SQLRSSCAdd>(COL(0), COL(1)), "I:9"},
        {"column mod column", op<SQLRSSCModulo>(COL(0), COL(1)), "I:1"},
        {"a driver's value of an unexpected type", op<SQLRSSCAdd>(I(1), [] { return Str("x"); }), "E:QP999/215"},
        {"modulo of a real", op<SQLRSSCModulo>(R(1), I(1)), "E:QP999/215"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the row's name in the message tells
    // which case failed.
    for (const Case &c : cases) EXPECT_EQ(Value(c.make), c.expected) << c.what;
}

TEST(SQLRSSCArithmetic, SmallestSecondsByMinusOneWraps) {
    // A TIMESTAMP has no divide helper; the interval of the smallest 64-bit value has.
    SQLValueStore l, r, out;
    // The store is filled directly and the helper is called without an operator, so the operand
    // really has the interval type.
    l.SetIntervalSeconds(std::numeric_limits<long long>::min());
    r.SetInteger(-1);
    // Dividing -2^63 by -1 gives 2^63, one more than the largest 64-bit value. With an integer
    // divisor the result wraps back to -2^63.
    IntervalSecondsDivideBy(&l, &r, &out);
    EXPECT_EQ(out.value.l, std::numeric_limits<long long>::min());
    // The same divisor as a real takes the path with a range check, so the quotient is refused
    // instead of wrapped.
    r.SetReal(-1);
    EXPECT_THROW(IntervalSecondsDivideBy(&l, &r, &out), SQLException);  // 2^63 does not fit
}

// Checks the type each operator declares from its operands' descriptors, with no evaluation. Dates
// show why both operands matter: date minus date is an interval in days, while date minus days is
// a date again.
TEST(SQLRSSCArithmetic, ResultDescriptors) {
    struct Case {
        ExprMaker make;
        SQLType type;
    };
    const Case cases[] = {
        {op<SQLRSSCAdd>(I(1), I(1)), JSQL_INTEGER},
        {op<SQLRSSCAdd>(I(1), R(1)), JSQL_REAL},
        {op<SQLRSSCAdd>(ID(1), D(1)), JSQL_DATE},
        {op<SQLRSSCAdd>(T(1), IS(1)), JSQL_TIMESTAMP},
        {op<SQLRSSCSubtract>(D(1), D(1)), JSQL_INTERVAL_DAYS},
        {op<SQLRSSCSubtract>(D(1), ID(1)), JSQL_DATE},
        {op<SQLRSSCSubtract>(T(1), T(1)), JSQL_INTERVAL_SECONDS},
        {op<SQLRSSCSubtract>(T(1), IS(1)), JSQL_TIMESTAMP},
        {op<SQLRSSCMultiply>(I(1), ID(1)), JSQL_INTERVAL_DAYS},
        {op<SQLRSSCMultiply>(R(1), IS(1)), JSQL_REAL},
        {op<SQLRSSCDivide>(I(7), I(2)), JSQL_REAL},
        {op<SQLRSSCModulo>(I(7), I(2)), JSQL_INTEGER},
    };
    for (const Case &c : cases) {
        SQLRSSCValueExpr *e = c.make();
        const SQLColumnDescriptor d = e->GetColumnDescriptor();
        EXPECT_EQ(d.type, c.type);
        EXPECT_EQ(d.depth, 1);
        // The operands in the table are constants without NULL, so the result must not be declared
        // nullable either.
        EXPECT_EQ(d.nullable, TV_FALSE);
        // A maker hands out a raw pointer that belongs to the caller, so each tree is deleted
        // inside the loop.
        delete e;
    }
    // One nullable operand is enough: the constant on the right does not make the sum
    // non-nullable.
    SQLRSSCAdd nullable(Col(0), Int(1));
    EXPECT_EQ(nullable.GetColumnDescriptor().nullable, TV_TRUE);
}

TEST(SQLRSSCArithmetic, CostSamenessAndNullifiedColumns) {
    SQLRSSCAdd add(Col(0), Col(1));
    // Both start at -1, so the expected 0 for the first one proves that Cost sets it and does not
    // merely leave it alone.
    double s = -1, o = -1;
    add.Cost(s, o);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(o, 3);

    // Sameness follows structure, not arithmetic: Col(0) + Col(1) and Col(1) + Col(0) give equal
    // sums but count as different.
    SQLRSSCAdd same(Col(0), Col(1)), swapped(Col(1), Col(0));
    SQLRSSCSubtract other(Col(0), Col(1));
    EXPECT_TRUE(add.IsSameValueExpr(&same));
    EXPECT_FALSE(add.IsSameValueExpr(&swapped));
    EXPECT_FALSE(add.IsSameValueExpr(&other));
    // The comparison of two operator classes is tried from both sides, as each class has its own
    // check.
    EXPECT_FALSE(other.IsSameValueExpr(&add));

    IntervalList zero;
    // The interval from 0 to 0 covers column 0 alone, so column 1 stays outside the set of
    // nullified columns.
    zero.Append(Interval<int>(0, 0));
    // A NULL in column 0 makes the whole sum NULL, whatever column 1 holds.
    EXPECT_EQ(add.NullValueOnNullifiedCols(0, &zero), TV_TRUE);
    SQLRSSCAdd constant(Int(1), Int(2));
    // Constants do not depend on the nullified columns, so the answer is a definite no.
    EXPECT_EQ(constant.NullValueOnNullifiedCols(0, &zero), TV_FALSE);
    SQLRSSCAdd right(Int(1), Col(1));
    // Column 1 is not in the list, so neither yes nor no can be concluded and the third truth
    // value is expected.
    EXPECT_EQ(right.NullValueOnNullifiedCols(0, &zero), TV_UNKNOWN);
}

TEST(SQLRSSCArithmetic, Traces) {
    // The capture has to exist before the first Log call. Both traces are collected in the same
    // text, so the expected string contains them one after the other.
    TraceCapture capture(SQLLogger::Tree::Rs);
    SQLRSSCAdd add(Int(1), Int(2));
    SQLRSSCMultiply mul(Int(3), Int(4));
    add.Log();
    *SQLLogger::Instance() << endl;
    // Multiply stands for the operators that write their operands on one line, in contrast to Add
    // above.
    mul.Log();
    *SQLLogger::Instance() << endl;
    // Add and Subtract put a line between their operands; the others do not.
    EXPECT_EQ(capture.Text(),
              "Add(\n   IntegerConst(Int:1)\n   IntegerConst(Int:2)\n)\n"
              "Multiply(\n   IntegerConst(Int:3)IntegerConst(Int:4)\n)\n");
}
