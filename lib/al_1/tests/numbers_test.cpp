// Number parsing, rounding, comparison and formatting, by the cases that matter.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "al_1/numbers.h"

namespace {

// Feeds the number helpers tables of inputs with expected results, where a failing row prints its
// own input, and follows some tables with single calls that do not fit them. The path runs from
// text to double, through powers, precision, rounding and comparison, and back to text. Two
// conventions differ among the formatters: f_format puts the minus sign into the text, while
// prt_f, prt_e and prt_g leave it out and report it through an int pointer. The tests share no
// variables, so their order does not matter.
TEST(KeloAtof, AcceptsStrictNumbers) {
    struct Case {
        const char *text;
        double expected;
    } cases[] = {
        {" 12,5 ", 12.5},
        {"12.5", 12.5},
        {"1.5e3", 1500},
        {"1.5E+3", 1500},
        {"25e-1", 2.5},
        {".25", 0.25},
        {",5", 0.5},
        {"+7", 7},
        {"-3.75", -3.75},
        {"1e0", 1},
        {"0.123456789012", 0.123456789012},
        {"123456789.987654321", 123456789.987654321},
        {"123456789012345678901234567890", 1.2345678901234568e29},
        {"1e308", 1e308},
        {"1e-310", 1e-310},
        {"  42", 42},
        {"", 0},
    };
    // EXPECT_DOUBLE_EQ allows a difference of four units in the last place, so this checks the
    // value and not the exact last bit.
    for (const Case &c : cases) EXPECT_DOUBLE_EQ(c.expected, kelo_atof(c.text)) << c.text;
}

// The whole text has to be a number: "12abc" gives 0 and not the prefix 12. Overflow counts as
// malformed too, so "1e309" gives 0 and not infinity. Leading spaces are accepted elsewhere, but a
// leading tab is not.
TEST(KeloAtof, MalformedGivesZero) {
    for (const char *text : {"1e309", "12abc", "1e", "1e+", "1.2.3", "12 3", "abc", "--1", "1,5,", "\t1", "1e5x"}) {
        double v = kelo_atof(text);
        EXPECT_EQ(0.0, v) << text;
        // 0.0 and -0.0 compare equal, so the line above cannot tell them apart. The sign bit shows
        // that "--1" does not leave a negative zero behind.
        EXPECT_FALSE(std::signbit(v)) << text;
    }
    // A single minus is applied even to a zero, and even when no digit follows it.
    EXPECT_TRUE(std::signbit(kelo_atof("-0")));
    EXPECT_TRUE(std::signbit(kelo_atof("-")));
    EXPECT_EQ(0.0, kelo_atof(nullptr));
}

TEST(Powers, TenAndTwoAndIntegers) {
    struct Case {
        int n;
        double expected;
    } cases[] = {{0, 1},     {1, 10},    {10, 1e10},   {11, 1e11},  {22, 1e22},
                 {23, 1e23}, {-3, 1e-3}, {308, 1e308}, {400, 1e308}};
    // Exponents above the double range are clamped and do not overflow: 400 gives the same 1e308
    // as 308.
    for (const Case &c : cases) EXPECT_DOUBLE_EQ(c.expected, al_float_pow10(c.n)) << c.n;
    // On the small side the clamp stops at 1e-307. The tolerance has to be this tiny, because any
    // ordinary one would accept 0 as well; here it amounts to a relative error of about 1e-13.
    EXPECT_NEAR(1e-307, al_float_pow10(-400), 1e-320);
    EXPECT_EQ(1024.0, al_float_pow2(10));
    EXPECT_EQ(0.25, al_float_pow2(-2));
    EXPECT_EQ(1000, lpow(10, 3));
    EXPECT_EQ(1, lpow(7, 0));
    // An integer cannot hold 1/2, so a negative exponent is answered with -1.
    EXPECT_EQ(-1, lpow(2, -1));
    EXPECT_EQ(0, lpow(2, 32));  // wraps
}

// The result is the number of binary digits after the point, 52 minus the binary exponent for a
// double. 1.5 has exponent 0 and gives 52; 100 is 1.5625 * 2^6 and gives 46. Infinity and NaN
// carry exponent 1024, hence 52 - 1024 = -972. Zero and subnormals share the finest step, 2^-1074.
TEST(Precision, FractionDigits) {
    EXPECT_EQ(1074, al_float_dbl_bin_precision(0));
    EXPECT_EQ(-972, al_float_dbl_bin_precision(INFINITY));
    EXPECT_EQ(-972, al_float_dbl_bin_precision(NAN));
    EXPECT_EQ(52, al_float_dbl_bin_precision(1.5));
    EXPECT_EQ(46, al_float_dbl_bin_precision(100));
    EXPECT_EQ(1074, al_float_dbl_bin_precision(std::numeric_limits<double>::denorm_min()));
    EXPECT_EQ(149, al_float_flt_bin_precision(0));
    EXPECT_EQ(23, al_float_flt_bin_precision(1.0));
    EXPECT_EQ(149, al_float_flt_bin_precision(1e-40));
    // 1e300 does not fit a float and becomes infinity there, with exponent 128: 23 - 128 = -105.
    EXPECT_EQ(-105, al_float_flt_bin_precision(1e300));
    // 52 binary digits are worth 52 * log10(2) = 15.65 decimal ones, which the two variants round
    // down to 15 and up to 16.
    EXPECT_EQ(15, al_float_dbl_precision_floor(1.0));
    EXPECT_EQ(16, al_float_dbl_precision_ceil(1.0));
}

TEST(Rounding, ToPlacesWithTolerance) {
    struct Case {
        double value;
        int places;
        int kind;
        double expected;
    } cases[] = {
        {1.005, 2, ROUND_HALF_ADJUST, 1.01},
        {1.005, 2, ROUND_TRUNCATE, 1.0},
        {4.35, 2, ROUND_TRUNCATE, 4.35},
        {-2.5, 0, ROUND_HALF_ADJUST, -3},
        {2.5, 0, ROUND_HALF_ADJUST, 3},
        {2.49, 0, ROUND_HALF_ADJUST, 2},
        {2.001, 2, ROUND_UP, 2.01},
        {-2.001, 2, ROUND_UP, -2.01},
        {2.0, 2, ROUND_UP, 2.0},
        {1234.5, -2, ROUND_HALF_ADJUST, 1200},
        {1250, -2, ROUND_HALF_ADJUST, 1300},
        {-7.99, 0, ROUND_TRUNCATE, -7},
        {7.99, 1, 9, 7.9},  // another kind truncates without tolerance
        {1e300, 2, ROUND_HALF_ADJUST, 1e300},
        // Scaling past the double range: such a value has no digits at those places.
        {1e300, 10, ROUND_HALF_ADJUST, 1e300},
        {-1e300, 20, ROUND_UP, -1e300},
        {1.7e308, 1, ROUND_TRUNCATE, 1.7e308},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(c.expected, b_round(c.value, c.places, c.kind))
            << c.value << " " << c.places << " kind " << c.kind;
    EXPECT_DOUBLE_EQ(1.01, halfadj(1.005, 2));
    // The first argument receives the result; a null one is answered with -1, while success below
    // returns 0.
    EXPECT_EQ(-1, d_p_round(nullptr, 1.0, 2, 1));
    double r = 0;
    EXPECT_EQ(0, f_p_round(&r, 2.5f, 0, ROUND_HALF_ADJUST));
    EXPECT_EQ(3, r);
    // As a float, 1.005 is about 1.004999995. It misses the tie by far more than the double does,
    // so the tolerance has to suit the narrower type.
    EXPECT_FLOAT_EQ(1.01f, static_cast<float>(f_round(1.005f, 2, ROUND_HALF_ADJUST)));
}

// Digits count from the first nonzero one, so 0.0012345 at two digits gives 0.0012. Zero has no
// such digit and stays zero. A carry may lengthen the number: 9.99 becomes 10.
TEST(Rounding, SignificantDigits) {
    struct Case {
        double value;
        int digits;
        double expected;
    } cases[] = {{0, 3, 0},
                 {123456, 3, 123000},
                 {-123.456, 4, -123.5},
                 {0.0012345, 2, 0.0012},
                 {9.99, 2, 10},
                 {1.5, 1, 2},
                 {12345678901.0, 12, 12345678901.0}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(c.expected, double_round_to_significant_digits(c.value, c.digits)) << c.value;
}

// Arguments that no caller should pass still give an answer, never undefined arithmetic.
TEST(Rounding, NonFiniteValuesAndExtremeDigitCounts) {
    EXPECT_EQ(INFINITY, double_round_to_significant_digits(INFINITY, 3));
    EXPECT_EQ(-INFINITY, double_round_to_significant_digits(-INFINITY, 3));
    EXPECT_TRUE(std::isnan(double_round_to_significant_digits(NAN, 3)));
    EXPECT_EQ(0, double_round_to_significant_digits(1.5, std::numeric_limits<int>::min()));
    EXPECT_EQ(1.5, double_round_to_significant_digits(1.5, std::numeric_limits<int>::max()));
    char out[512];
    int sign = -1;
    // The requested decimals would never fit, so the function itself must bound what it writes to
    // stay within these 512 bytes.
    int n = prt_e(1.5, out, std::numeric_limits<int>::max(), 'e', &sign);
    // Stops the test here if the text is too short, since out + n - 4 below would then point
    // before the buffer.
    ASSERT_GT(n, 4);
    EXPECT_EQ(0, strncmp(out, "1.5000", 6)) << out;
    EXPECT_STREQ("e+00", out + n - 4);
    EXPECT_EQ(0, sign);
}

TEST(Compare, EpsilonAndPrecision) {
    // The third argument is an absolute distance: 1.0 and 1.05 are 0.05 apart, within 0.1, and
    // count as equal.
    EXPECT_EQ(0, double_cmp(1.0, 1.05, 0.1));
    EXPECT_EQ(-1, double_cmp(1.0, 1.2, 0.1));
    EXPECT_EQ(1, double_cmp(1.2, 1.0, 0.1));
    EXPECT_EQ(0, double_cmp(1.05, 1.0, 0.1));
    EXPECT_EQ(0, double_cmp(3, 3, 0));
    // 0.1 + 0.2 is stored as 0.30000000000000004, yet must equal 0.3. The tolerance has to follow
    // the size of the operands, because 1e-310 and 2e-310 below must still differ.
    EXPECT_EQ(0, al_double_cmp(0.1 + 0.2, 0.3));
    EXPECT_EQ(-1, al_double_cmp(1.0, 1.000001));
    EXPECT_EQ(1, al_double_cmp(2.0, 1.0));
    EXPECT_EQ(0, al_double_cmp(1e-310, 1e-310 * (1 + 1e-17)));
    EXPECT_EQ(-1, al_double_cmp(1e-310, 2e-310));
    EXPECT_EQ(1, al_double_cmp(1e300, 1e299));
}

std::string formatted(double value, int maximum) {
    // The largest double has 309 digits before the point, so 400 bytes leave room for a sign and
    // decimals.
    char out[400];
    f_format(value, out, maximum);
    return out;
}

// A maximum of -1 selects the default limit on decimals, which is short enough to turn 1e-9 into
// "0". Trailing zeros are dropped, and negative zero prints without its sign.
TEST(Format, ShortestFixedNotation) {
    struct Case {
        double value;
        int maximum;
        const char *expected;
    } cases[] = {
        {0.1 + 0.2, -1, "0.3"},
        {100, -1, "100"},
        {0.5, -1, "0.5"},
        {-0.000123, -1, "-0.000123"},
        {0, -1, "0"},
        {-0.0, -1, "0"},
        {2.6, 0, "3"},
        {1.26, 1, "1.3"},
        {1e-9, -1, "0"},
        {123.456, 2, "123.46"},
        {1e20, -1, "100000000000000000000"},
        {INFINITY, -1, "inf"},
        {-INFINITY, 2, "-inf"},
        {NAN, -1, "nan"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.expected, formatted(c.value, c.maximum)) << c.value;
}

struct Printed {
    std::string text;
    int length;
    int sign;
};

// A negative count of decimals means six. The sign describes the printed text and not the
// argument: -0.001 at two decimals prints as "0.00" and reports 0.
TEST(Format, FixedWithDecimals) {
    struct Case {
        double value;
        int decimals;
        const char *expected;
        int sign;
    } cases[] = {{0.5, 2, "0.50", 0},
                 {-1.5, 1, "1.5", 1},
                 {-0.001, 2, "0.00", 0},
                 {0.05, 2, "0.05", 0},
                 {1234.5678, -1, "1234.567800", 0},
                 {7, 0, "7", 0},
                 {0, 3, "0.000", 0},
                 {123, 2, "123.00", 0}};
    for (const Case &c : cases) {
        char out[400];
        // Starts at a value that no case expects, so a sign left unwritten fails the check.
        int sign = -1;
        int n = prt_f(c.value, out, c.decimals, &sign);
        EXPECT_EQ(c.expected, std::string(out)) << c.value;
        EXPECT_EQ(static_cast<int>(strlen(out)), n);
        EXPECT_EQ(c.sign, sign) << c.value;
    }
}

// The exponent has at least two digits and grows to three when needed, as in "1.0e-100".
TEST(Format, ExponentNotation) {
    struct Case {
        double value;
        int decimals;
        int exponent_char;
        const char *expected;
    } cases[] = {{1234.5, 2, 'e', "1.23e+03"},
                 {-1234.5, 2, 'E', "1.23E+03"},
                 {1e-100, 1, 'e', "1.0e-100"},
                 {5, 0, 'e', "5e+00"},
                 {0, 2, 'e', "0.00e+00"},
                 {1.5, -1, 'e', "1.500000e+00"},
                 // Rounding that carries into a new leading digit keeps the digit count.
                 {9912.4466, 0, 'e', "1e+04"},
                 {-9.9989e18, 1, 'e', "1.0e+19"},
                 {9.85e-25, 0, 'e', "1e-24"},
                 {99.996, 2, 'e', "1.00e+02"},
                 // The digits are those nearest the binary value (50.85 is stored as 50.8500000000000014...).
                 {50.85, 2, 'e', "5.09e+01"},
                 {-50.85, 2, 'e', "5.09e+01"}};
    for (const Case &c : cases) {
        char out[64];
        int sign = 0;
        prt_e(c.value, out, c.decimals, c.exponent_char, &sign);
        EXPECT_EQ(c.expected, std::string(out)) << c.value;
        EXPECT_EQ(c.value < 0 ? 1 : 0, sign);
    }
}

// With six digits, 1000000 has exponent 6 and switches to exponent notation, while 100000 stays
// fixed. On the small side 0.00001234, with exponent -5, is still fixed, where printf's %g would
// already switch; exponent -6 does switch. Trailing zeros are dropped.
TEST(Format, GeneralNotation) {
    struct Case {
        double value;
        int digits;
        const char *expected;
    } cases[] = {{100000, 6, "100000"},
                 {1000000, 6, "1e+06"},
                 {0.00001234, 6, "0.00001234"},
                 {0.000001234, 6, "1.234e-06"},
                 {3.14159265, 3, "3.14"},
                 {0, 6, "0"},
                 {123.0, -1, "123"},
                 {-2.5, 6, "2.5"},
                 {1.5e300, 4, "1.5e+300"},
                 {50.85, 3, "50.9"},
                 {0.00015085, 3, "0.000151"}};
    for (const Case &c : cases) {
        char out[400];
        int sign = 0;
        int n = prt_g(c.value, out, c.digits, 'e', &sign);
        EXPECT_EQ(c.expected, std::string(out)) << c.value;
        EXPECT_EQ(static_cast<int>(strlen(out)), n);
    }
}

}  // namespace
