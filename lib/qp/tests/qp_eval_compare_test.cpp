// Comparison operators over every operand kind: null sides, blank padding, reals at the
// smaller number of digits, combined operands walked pairwise, ranges.
#include <gtest/gtest.h>

#include <functional>

#include "qp_eval_fixture.h"

namespace {

using QpEvalCompareTest = QpEvalTest;

// The table fixes the three-valued outcome for conditions: a comparison with null on either side
// gives 1, even for <>, so "does not hold" must not be read as "the opposite holds". The "#"
// operators and the two REF operators run here on plain numbers, where they give the same answers
// as their ordinary counterparts.
TEST_F(QpEvalCompareTest, EveryOperatorAndOperandKindGivesItsTruthCode) {
    struct Case {
        const char *what;
        int oper;
        // Each case stores factories, not operands, so an operand is built only when its own row
        // runs and no two rows share one.
        std::function<QpOperand *()> left, right;
        int expected;  // 0 holds, 1 does not
    };
    auto L = [this](int v) { return [this, v] { return lng(v); }; };
    auto S = [this](const char *s) { return [this, s] { return str(s); }; };
    // The second argument is the number of digits the real counts. With 1.004 at 2 digits and 1.0
    // at 6, the smaller number applies, so both become 1.00 and are equal; at 6 digits on both
    // sides they differ.
    auto D = [this](double v, int diga) { return [this, v, diga] { return dbl(v, diga); }; };
    auto N = [this] { return [this] { return null_value(); }; };
    const Case cases[] = {
        {"1 = 1", OP_EQ, L(1), L(1), 0},
        {"1 = 2", OP_EQ, L(1), L(2), 1},
        {"1 <> 2", OP_NE, L(1), L(2), 0},
        {"2 > 1", OP_GT, L(2), L(1), 0},
        {"1 >= 1", OP_GE, L(1), L(1), 0},
        {"1 < 1", OP_LT, L(1), L(1), 1},
        {"1 <= 1", OP_LE, L(1), L(1), 0},
        {"#> on numbers", OP_REF_GT, L(2), L(1), 0},
        {"#>= on numbers", OP_REF_GE, L(1), L(1), 0},
        {"#< on numbers", OP_REF_LT, L(1), L(1), 1},
        {"#<= on numbers", OP_REF_LE, L(1), L(2), 0},
        {"REF (skip) compares as =", OP_REF_SKIP, L(3), L(3), 0},
        {"REF (clrunref) compares as =", OP_REF_CLRUNREF, L(3), L(4), 1},
        {"null = null", OP_EQ, N(), N(), 1},
        {"null <> 1", OP_NE, N(), L(1), 1},
        {"1 <> null", OP_NE, L(1), N(), 1},
        {"1 < null", OP_LT, L(1), N(), 1},
        {"'AB' = 'AB  ' (blank padding)", OP_EQ, S("AB"), S("AB  "), 0},
        {"'AB ' = 'AB'", OP_EQ, S("AB "), S("AB"), 0},
        {"'AB' < 'ABC'", OP_LT, S("AB"), S("ABC"), 0},
        {"'b' > 'a'", OP_GT, S("b"), S("a"), 0},
        {"1.004 (2) = 1.0 (6): both at 2 digits", OP_EQ, D(1.004, 2), D(1.0, 6), 0},
        {"1.004 (6) = 1.0 (6)", OP_EQ, D(1.004, 6), D(1.0, 6), 1},
        {"1.005 (2) rounds half away to 1.01", OP_GT, D(1.005, 2), D(1.0, 2), 0},
        {"integer 1 = real 1.0000001 (integer counts 6)", OP_EQ, L(1), D(1.0000001, 9), 0},
        {"real 2.5 > integer 2", OP_GT, D(2.5, 1), L(2), 0},
        {"real null = 2.5", OP_EQ, N(), D(2.5, 1), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, holds(c.oper, c.left(), c.right()));
    }
    // Reading the reports once after the loop shows that no row, including those with nulls,
    // treats its result as an error.
    EXPECT_EQ("", reports());
}

// Column operands carry raw row bytes plus a state, and the state outranks the bytes: a value
// marked null or unreferenced fails the condition whatever is stored.
TEST_F(QpEvalCompareTest, ColumnsCompareWithTheirRowValuesAndANullRowValueNeverHolds) {
    EXPECT_EQ(0, holds(OP_EQ, column(DD_INT32, 4, be32(42)), lng(42)));
    EXPECT_EQ(0, holds(OP_EQ, column(DD_STRING, 6, text("ab    ")), str("ab")));
    // The bytes ff fe are read big-endian and signed, giving -2, which is below -1. An unsigned
    // reading would give 65534 and the condition would fail.
    EXPECT_EQ(0, holds(OP_LT, column(DD_INT16, 2, {0xff, 0xfe}), lng(-1)));
    EXPECT_EQ(1, holds(OP_EQ, column(DD_INT32, 4, be32(42), 1, QVS_NULL), lng(42)));
    // The stored 42 does differ from 1, so only the QVS_UNREF state can make this give 1.
    EXPECT_EQ(1, holds(OP_NE, column(DD_INT32, 4, be32(42), 1, QVS_UNREF), lng(1)));
}

// Ordinary ordering operators are decided by the first unequal pair, while the "#" forms need the
// relation to hold for each pair. For (1,2) against (1,1), ">" passes over the equal ones and
// holds on 2 > 1, but "#>" already fails on 1 > 1.
TEST_F(QpEvalCompareTest, CombinedOperandsCompareLexicographicallyOrComponentWise) {
    struct Case {
        int oper;
        std::vector<int> left, right;
        int expected;
    } cases[] = {
        {OP_GT, {1, 2}, {1, 1}, 0},      // the equal first components pass on to the second
        {OP_REF_GT, {1, 2}, {1, 1}, 1},  // "#>" needs every component greater
        {OP_REF_GT, {2, 3}, {1, 1}, 0}, {OP_REF_GE, {2, 1}, {1, 1}, 0},
        {OP_REF_LT, {0, 1}, {1, 1}, 1}, {OP_REF_LE, {0, 1}, {1, 1}, 0},
        {OP_EQ, {1, 2}, {1, 2}, 0},     {OP_EQ, {1, 2}, {1, 3}, 1},
        {OP_NE, {1, 2}, {1, 3}, 0},     {OP_LT, {1, 9}, {2, 0}, 0},
        {OP_GE, {1, 2, 3}, {1, 2}, 0},  // the shorter list ends the walk
        {OP_LE, {2, 0}, {1, 9}, 1},
    };
    for (const auto &c : cases) {
        // The trace reads the first two components of the left list, so a new row needs at least
        // two of them.
        SCOPED_TRACE(testing::Message() << "oper " << c.oper << " left " << c.left[0] << "," << c.left[1]);
        QpOperand *l = combined({});
        QpOperand *r = combined({});
        // Both pointers address the link to be filled next, first the list head and then each next
        // field, so components are appended in order without a special case for the first one.
        QpOperandList **lt = &l->val.list, **rt = &r->val.list;
        for (int v : c.left) {
            *lt = make<QpOperandList>();
            (*lt)->operand = lng(v);
            lt = &(*lt)->next;
        }
        for (int v : c.right) {
            *rt = make<QpOperandList>();
            (*rt)->operand = lng(v);
            rt = &(*rt)->next;
        }
        EXPECT_EQ(c.expected, holds(c.oper, l, r));
    }
    // A null component does not hold.
    EXPECT_EQ(1, holds(OP_EQ, combined({lng(1), null_value()}), combined({lng(1), lng(2)})));
}

TEST_F(QpEvalCompareTest, RangesHoldAtTheirBoundsAndTheNegatedFormsStopBelowTheLowerBound) {
    // The bounds travel as one right operand, an OP_RANGE node over low and high, because a
    // condition takes just two operands.
    auto between = [this](int oper, QpOperand *value, QpOperand *low, QpOperand *high) {
        return holds(oper, value, sub(OP_RANGE, low, high));
    };
    EXPECT_EQ(0, between(OP_BETWEEN, lng(1), lng(1), lng(3)));
    EXPECT_EQ(0, between(OP_BETWEEN, lng(3), lng(1), lng(3)));
    EXPECT_EQ(1, between(OP_BETWEEN, lng(4), lng(1), lng(3)));
    EXPECT_EQ(1, between(OP_BETWEEN, lng(0), lng(1), lng(3)));
    EXPECT_EQ(0, between(OP_NOT_BETWEEN, lng(4), lng(1), lng(3)));
    EXPECT_EQ(1, between(OP_NOT_BETWEEN, lng(2), lng(1), lng(3)));
    // Below the lower bound: holds without evaluating the upper bound (an error there).
    EXPECT_EQ(0, between(OP_NOT_BETWEEN, lng(0), lng(1), sub(OP_DIV, lng(1), lng(0))));
    // An empty report shows that the division by zero in the upper bound was not evaluated: 0 is
    // below 1, which already decides NOT BETWEEN.
    EXPECT_EQ("", reports());
    // Here 2 is not below the lower bound 1, so the upper bound is needed and its error becomes
    // the result -1.
    EXPECT_EQ(-1, between(OP_NOT_BETWEEN, lng(2), lng(1), sub(OP_DIV, lng(1), lng(0))));
    EXPECT_EQ("Divide by 0 in expression", reports());
    // INRANGE holds only when every component lies within its bounds.
    EXPECT_EQ(0,
              between(OP_INRANGE, combined({lng(2), lng(5)}), combined({lng(1), lng(5)}), combined({lng(3), lng(6)})));
    // The first component 2 lies within 1 to 3, but 7 is outside 5 to 6, and one component outside
    // is enough to fail. The negated form below holds for the same operands.
    EXPECT_EQ(1,
              between(OP_INRANGE, combined({lng(2), lng(7)}), combined({lng(1), lng(5)}), combined({lng(3), lng(6)})));
    EXPECT_EQ(
        0, between(OP_NOT_INRANGE, combined({lng(2), lng(7)}), combined({lng(1), lng(5)}), combined({lng(3), lng(6)})));
    EXPECT_EQ(1, between(OP_BETWEEN, null_value(), lng(1), lng(3)));
    // A right operand that is not an OP_RANGE node gives -1, an error, and not a plain "does not
    // hold".
    EXPECT_EQ(-1, holds(OP_BETWEEN, lng(1), lng(2)));
}

}  // namespace
