// Evaluation: precedence and associativity, the kinds each operator takes and gives, the
// built-in functions, `in` tests, $$, the callbacks, syntax errors and the entry points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "al_1/numbers.h"
#include "tz/dates.h"
#include "tz/kelo_time.h"
#include "yy_1/tests/yy_test_support.h"

namespace {

using yy_test::compile;
using yy_test::Messages;
using yy_test::text_of;

// One row of a test table: an expression and what evaluating it must give. The tables show kind 1
// for integer, 2 for real and 3 for text results.
struct Case {
    const char *expression;
    int kind;             // of yy_s_express
    const char *text;     // its text
    const char *message;  // messages joined by "|", "" for none
};

// The collector has to exist before text_of runs, since it gathers what the evaluation reports. In
// the joined form a "|" follows each message, so one message reads "...assumed|". The kind starts
// at -1, a value no row expects, so a kind left unset fails the check.
void check(const Case &c) {
    SCOPED_TRACE(c.expression);
    Messages messages;
    int kind = -1;
    EXPECT_EQ(text_of(c.expression, &kind), c.text);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(messages.joined(), c.message);
}

// Rows are chosen so that a different grouping mostly gives a different value. "^" groups from the
// left, so 2 ^ 3 ^ 2 is 8 ^ 2 = 64. Unary minus binds tighter than "^", so -2 ^ 2 is 4, but looser
// than "in", so -5 in [5, 5] is -(1) = -1. "not" sits between "=" and "and": not 1 = 2 is not (1 =
// 2), which is 1.
TEST(YyEvaluate, PrecedenceAndAssociativity) {
    const Case cases[] = {
        {"2 + 3 * 4", 1, "14", ""},
        {"(2 + 3) * 4", 1, "20", ""},
        {"10 - 4 - 3", 1, "3", ""},
        {"2 ^ 3 ^ 2", 2, "64", ""},
        {"-2 ^ 2", 2, "4", ""},
        {"2 * 3 ^ 2", 2, "18", ""},
        {"1 + 2 = 3", 1, "1", ""},
        {"not 1 = 2", 1, "1", ""},
        {"not 0 and 0", 1, "0", ""},
        {"1 or 0 and 0", 1, "1", ""},
        {"0 and 1 or 1", 1, "1", ""},
        {"1 ? 2 : 0 ? 3 : 4", 1, "2", ""},
        {"0 ? 2 : 0 ? 3 : 4", 1, "4", ""},
        {"1 = 1 ? 5 : 6", 1, "5", ""},
        {"\"a\" & \"b\" = \"ab\"", 1, "1", ""},
        {"1 + 2 in [3, 3]", 1, "1", ""},
        {"-5 in [5, 5]", 1, "-1", ""},
        {"7 \\ 4 * 2", 1, "6", ""},
        {"1 < 2 < 3", 1, "0", "Syntax error in expression: value 0 assumed|"},
        {"x := 1, 2 + 2", 1, "4", "Unknown identifier 'x' in expression: value 0 assumed|"},
    };
    for (const Case &c : cases) check(c);
}

// A zero divisor gives 0 without a message, in the operator's own kind: integer for "\" on two
// integers, real for "/". A kind mismatch gives integer 0 and a message, which names "=" and "<>"
// as '==' and '!='.
TEST(YyEvaluate, OperatorKinds) {
    const Case cases[] = {
        {"7 \\ 0", 1, "0", ""},
        {"7 / 0", 2, "0", ""},
        {"7 / 2", 2, "3.5", ""},
        {"7 \\ 2", 1, "1", ""},
        {"-7 \\ 2", 1, "-1", ""},
        {"7.5 \\ 2", 2, "1.5", ""},
        {"2 + 0.5", 2, "2.5", ""},
        {"2 * 3", 1, "6", ""},
        {"\"ab\" & \"cd\"", 3, "abcd", ""},
        {"\"ab\" + \"cd\"", 1, "0", "Incompatible types in expression with operator '+'|"},
        {"1 & 2", 1, "0", "Incompatible types in expression with operator '&'|"},
        {"1.5 or 1", 1, "0", "Incompatible types in expression with operator 'or'|"},
        {"\"a\" = 1", 1, "0", "Incompatible types in expression with operator '=='|"},
        {"\"a\" <> 1", 1, "0", "Incompatible types in expression with operator '!='|"},
        {"\"a\" ^ 1", 1, "0", "Incompatible types in expression with operator '^'|"},
        {"-\"a\"", 1, "0", "Incompatible types in expression with operator '-'|"},
        {"not 1.0", 1, "0", "Incompatible types in expression with operator 'not'|"},
        {"1.0 ? 1 : 2", 1, "0", "Incompatible types in expression with operator ' ? : '|"},
        {"\"b\" > \"a\"", 1, "1", ""},
        {"\"\xe9\" > \"z\"", 1, "1", ""},
        {"2147483647 + 1", 1, "-2147483648", ""},
        {"-2147483647 - 2", 1, "2147483647", ""},
        {"65536 * 65536", 1, "0", ""},
        {"(0 - 2147483647 - 1) \\ -1", 1, "0", ""},
        {"1, 2, \"three\"", 3, "three", ""},
    };
    for (const Case &c : cases) check(c);
}

// Numbers that differ by 0.0000008 count as equal, and by 0.000001 as different. The ordering
// operators follow the same rule, so for a pair within the tolerance ">" and "<" are false while
// ">=" is true.
TEST(YyEvaluate, TolerantComparison) {
    const Case cases[] = {
        {"1 = 1.0000008", 1, "1", ""},  {"1 = 1.000001", 1, "0", ""},  {"1.0000008 > 1", 1, "0", ""},
        {"1 >= 1.0000008", 1, "1", ""}, {"1 < 1.0000008", 1, "0", ""}, {"2 = 2", 1, "1", ""},
    };
    for (const Case &c : cases) check(c);
}

// int() cuts towards zero, but a value just below a whole number counts as that number, so
// 2.9999999 gives 3 and 2.5 gives 2. Out of range it stops at the integer limit. min(2, 2.0) and
// min(2.0, 2) show that on a tie the first argument is kept, together with its kind.
TEST(YyEvaluate, Functions) {
    // asc() adds up the bytes of its text: "AB" is 65 + 66 = 131. chr() drops the fraction and
    // keeps the low byte: 321 - 256 = 65, "A". pos() and rpos() count from 1, and 0 means not
    // found, also for an empty search text. A day that does not exist gives the date number -1.
    const Case cases[] = {
        {"int(2.9999999)", 1, "3", ""},
        {"int(2.5)", 1, "2", ""},
        {"int(-2.5)", 1, "-2", ""},
        {"int(\"42abc\")", 1, "42", ""},
        {"int(1.0e20)", 1, "2147483647", ""},
        {"round(5, 0, 0)", 1, "0", "Incompatible types in expression with operator 'round()'|"},
        {"round(2.345, 2, 1)", 2, "2.35", ""},
        {"asc(\"AB\")", 1, "131", ""},
        {"asc(\"\xff\")", 1, "255", ""},
        {"chr(65)", 3, "A", ""},
        {"chr(321)", 3, "A", ""},
        {"chr(65.9)", 3, "A", ""},
        {"chr(\"A\")", 1, "0", "Incompatible types in expression with operator 'chr()'|"},
        {"min(2, 2.0)", 1, "2", ""},
        {"min(2.0, 2)", 2, "2", ""},
        {"max(\"b\", \"a\")", 3, "b", ""},
        {"min(1, 0.5)", 2, "0.5", ""},
        {"max(1, \"a\")", 1, "0", "Incompatible types in expression with operator 'max()'|"},
        {"len(\"abc\")", 1, "3", ""},
        {"len(3)", 1, "0", "Incompatible types in expression with operator 'len()'|"},
        {"strip(\"ab  \") & \"|\"", 3, "ab|", ""},
        {"pos(\"abcabc\", \"bc\")", 1, "2", ""},
        {"rpos(\"abcabc\", \"bc\")", 1, "5", ""},
        {"pos(\"abc\", \"\")", 1, "0", ""},
        {"abs(-3)", 1, "3", ""},
        {"abs(-2.5)", 2, "2.5", ""},
        {"sqrt(16)", 2, "4", ""},
        {"log10(1000)", 2, "3", ""},
        {"sin(\"x\")", 1, "0", "Incompatible types in expression with operator 'sin()'|"},
        {"pow(2, 10)", 2, "1024", ""},
        {"pi", 2, "3.14159265", ""},
        {"true + false", 1, "1", ""},
        {"val(\"2,5\")", 2, "2.5", ""},
        {"val(3)", 2, "3", ""},
        {"str(1.5) & str(12)", 3, "1.512", ""},
        {"str(\"x\")", 3, "x", ""},
        {"edit(1234, \"9999\")", 3, "1234", ""},
        {"edit(1, 2)", 1, "0", "Incompatible types in expression with operator 'edit()'|"},
        {"date(2024, 2, 29)", 1, "738945", ""},
        {"date(2023, 2, 29)", 1, "-1", ""},
        {"abs()", 1, "0", "Syntax error in expression: value 0 assumed|"},
    };
    for (const Case &c : cases) check(c);
}

TEST(YyEvaluate, EditOverflowKeepsTheFunctionsText) {
    Messages messages;
    // Cleared first so that the -1 checked below can only come from this evaluation.
    expr_err = 0;
    std::string out = text_of("edit(123456, \"99\")");
    EXPECT_EQ(messages.joined(), "Overflow: format='99' value='123456'|");
    // Six digits do not fit the two places of "99". Only the length of the returned text is
    // checked, not its characters.
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(expr_err, -1);  // an evaluation error like every other
}

TEST(YyEvaluate, DatesAndTimesFollowTheUsersZone) {
    kelo_timezone_set("UTC");
    EXPECT_EQ(text_of("utc(1970, 1, 2, 0, 0, 0)"), "86400");
    // One hour ahead of UTC in winter and two in summer. Noon on 1 July is therefore 10:00 UTC
    // (1719828000), and noon on 1 January is 11:00 UTC (1704106800).
    kelo_timezone_set("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(text_of("utc(2024, 7, 1, 12, 0, 0)"), std::to_string(1719828000));  // summer time
    EXPECT_EQ(text_of("utc(2024, 1, 1, 12, 0, 0)"), std::to_string(1704106800));
    EXPECT_EQ(text_of("date = date()"), "1");
    EXPECT_EQ(std::stoi(text_of("date")), date_num());
    // The value is hours * 100 + minutes, so 23:59 is 2359 and the last two digits stay below 60.
    int time = std::stoi(text_of("time"));
    EXPECT_GE(time, 0);
    EXPECT_LE(time, 2359);
    EXPECT_LT(time % 100, 60);
    // The clock is read twice, once by the expression and once here, hence the margin of 5
    // seconds.
    EXPECT_NEAR(std::stod(text_of("utc")), static_cast<double>(::time(nullptr)), 5);
    kelo_timezone_set("UTC");
}

// The kind argument says what the value after it is: an int for YY_INTEGER, a double for YY_REAL,
// a string for YY_TEXT. With YY_NONE no value follows.
TEST(YyEvaluate, DollarValue) {
    yy_test::Code range = compile("$$ in [1, 10]");
    EXPECT_EQ(yy_b_express(range.get(), YY_INTEGER, 5), 1);
    EXPECT_EQ(yy_b_express(range.get(), YY_INTEGER, 11), 0);
    // Slightly above the upper bound, but within the comparison tolerance, so still inside.
    EXPECT_EQ(yy_b_express(range.get(), YY_REAL, 10.0000001), 1);
    // One matching range is enough and the ranges need not be in ascending order. 5 falls into the
    // gap between [1, 4] and [6, 10].
    yy_test::Code two = compile("$$ in [6, 10] [1, 4]");
    EXPECT_EQ(yy_b_express(two.get(), YY_INTEGER, 5), 0);
    EXPECT_EQ(yy_b_express(two.get(), YY_INTEGER, 4), 1);
    yy_test::Code close = compile("$$ in [5.0000001, 6]");
    EXPECT_EQ(yy_b_express(close.get(), YY_INTEGER, 5), 1);
    yy_test::Code text = compile("$$ & \"!\"");
    char out[32];
    EXPECT_EQ(yy_s_express(text.get(), out, sizeof out, YY_TEXT, "hi"), YY_TEXT);
    EXPECT_STREQ(out, "hi!");
    Messages messages;
    expr_err = 0;
    // Without a value "$$" counts as 0 and the evaluation goes on, so the result is 0 + 1 = 1,
    // while expr_err still records the error. The compiled code is a temporary that lives until
    // the end of the full expression, long enough for the call.
    EXPECT_EQ(yy_l_express(compile("$$ + 1").get(), YY_NONE), 1);
    EXPECT_EQ(expr_err, -1);
    EXPECT_EQ(messages.joined(), "Illegal use of '$$' in expression: value 0 assumed|");
    messages.clear();
    EXPECT_EQ(yy_b_express(range.get(), YY_TEXT, "5"), 0);
    EXPECT_EQ(messages.joined(), "Only numerics expected in ranges|");
    messages.clear();
    // A text bound spoils only its own range: the first one is reported and does not match, then 3
    // is found in [1, 5].
    EXPECT_EQ(yy_b_express(compile("$$ in [\"a\", 5] [1, 5]").get(), YY_INTEGER, 3), 1);
    EXPECT_EQ(messages.joined(), "Only numerics expected in ranges|");
}

TEST(YyEvaluate, InWithPatterns) {
    yy_test::Code code = compile("$$ in \"xx\" \"cd\" \"c\"");
    // A match gives its start, counted from 1, plus 65536 times its length. "xx" fails and "cd"
    // matches at 3 with length 2. "c" would match at 3 too, with length 1, so the result also
    // shows that the first matching pattern in the list decides.
    EXPECT_EQ(yy_l_express(code.get(), YY_TEXT, "abcde"), 3 + 2 * 65536);
    EXPECT_EQ(yy_l_express(code.get(), YY_TEXT, "zzz"), 0);
    // An empty match has length 0, but its start of 1 keeps the result different from "no match".
    EXPECT_EQ(yy_l_express(compile("$$ in \"^\"").get(), YY_TEXT, "abc"), 1);
    Messages messages;
    // The number is refused by each of the three patterns in turn, hence three equal messages.
    EXPECT_EQ(yy_l_express(code.get(), YY_INTEGER, 7), 0);
    EXPECT_EQ(messages.joined(),
              "Only strings expexted as regular expression|Only strings expexted as regular expression|"
              "Only strings expexted as regular expression|");
    // A four-byte character is one character for "." and classes.
    EXPECT_EQ(yy_l_express(compile("$$ in \"a.b\"").get(), YY_TEXT,
                           "xa\x9B\x41\x42\x43"
                           "b"),
              2 + 6 * 65536);
    // "[^x]" has to take all four bytes at once, or "b$" could not follow directly. The literal is
    // split before "b" because "b" is a hex digit and would otherwise become part of the \x43
    // escape.
    EXPECT_EQ(yy_b_express(compile("$$ in \"^a[^x]b$\"").get(), YY_TEXT,
                           "a\x9B\x41\x42\x43"
                           "b"),
              1);
}

TEST(YyEvaluate, EntryPointConversions) {
    EXPECT_EQ(yy_l_express(compile("2 + 3").get(), YY_NONE), 5);
    EXPECT_DOUBLE_EQ(yy_d_express(compile("2 + 3").get(), YY_NONE), 5.0);
    char out[32];
    EXPECT_EQ(yy_s_express(compile("2 + 3").get(), out, sizeof out, YY_NONE), YY_INTEGER);
    EXPECT_STREQ(out, "5");
    // yy_d_express computes integer + - * as reals: no wrap-around there.
    EXPECT_DOUBLE_EQ(yy_d_express(compile("2147483647 + 1").get(), YY_NONE), 2147483648.0);
    // 0.5 counts as false although it is not zero.
    EXPECT_EQ(yy_b_express(compile("0.5").get(), YY_NONE), 0);
    EXPECT_EQ(yy_b_express(compile("1.5").get(), YY_NONE), 1);
    // Reals beyond the integer range stop at the nearer limit instead of wrapping. The lower limit
    // is written as -2147483647 - 1 because 2147483648 alone does not fit an int.
    EXPECT_EQ(yy_l_express(compile("1.0e20 * 1").get(), YY_NONE), 2147483647);
    EXPECT_EQ(yy_l_express(compile("0 - 1.0e20").get(), YY_NONE), -2147483647 - 1);
    EXPECT_EQ(yy_l_express(compile("sqrt(-1)").get(), YY_NONE), 2147483647);
    EXPECT_EQ(yy_l_express(compile("\" 12\"").get(), YY_NONE), 12);
    EXPECT_DOUBLE_EQ(yy_d_express(compile("\"2.5\"").get(), YY_NONE), 2.5);
    // YY_EXPR_ONE and YY_EXPR_ZERO stand in for compiled code and go straight to the entry points
    // without a compile call. A null pointer, further down, evaluates as 0.
    EXPECT_EQ(yy_b_express(YY_EXPR_ONE, YY_NONE), 1);
    EXPECT_EQ(yy_b_express(YY_EXPR_ZERO, YY_NONE), 0);
    EXPECT_EQ(yy_l_express(YY_EXPR_ONE, YY_NONE), 1);
    EXPECT_DOUBLE_EQ(yy_d_express(YY_EXPR_ONE, YY_NONE), 1.0);
    EXPECT_EQ(yy_s_express(YY_EXPR_ZERO, out, sizeof out, YY_NONE), 1);
    EXPECT_STREQ(out, "0");
    EXPECT_EQ(yy_s_express(YY_EXPR_ONE, out, sizeof out, YY_NONE), 1);
    EXPECT_STREQ(out, "1");
    EXPECT_EQ(yy_b_express(nullptr, YY_NONE), 0);
    // The caller's buffer bounds the text.
    char small[4];
    // Four bytes hold three characters and the terminating zero. The returned kind is still that
    // of the whole value.
    EXPECT_EQ(yy_s_express(compile("\"abcdef\"").get(), small, sizeof small, YY_NONE), YY_TEXT);
    EXPECT_STREQ(small, "abc");
}

TEST(YyEvaluate, SyntaxErrors) {
    // Among these are "==", which is not an operator here although messages print it, a call with
    // five arguments, a pattern with an unclosed bracket, and a text of blanks only.
    const char *texts[] = {"a == b", "1 +",    "(1",    "1)", "abs(1, 2)", "f()", "1.5e", "\"x\" in \"[\"",
                           "a b",    "[1, 2]", "x := ", ",",  "1 ? 2",     "$",   "#",    "f(1, 2, 3, 4, 5)",
                           "   "};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        Messages messages;
        yy_test::Code code = compile(text);
        // Reset after compiling, so the -1 below has to come from evaluating the code.
        expr_err = 0;
        EXPECT_EQ(yy_b_express(code.get(), YY_INTEGER, 1), 0);
        char out[8];
        EXPECT_EQ(yy_s_express(code.get(), out, sizeof out, YY_INTEGER, 1), 1);
        EXPECT_STREQ(out, "0");
        EXPECT_EQ(expr_err, -1);
        // An assertion that ends the test, because back() on an empty list is undefined.
        ASSERT_FALSE(messages.all().empty());
        // Only the last message is compared, which leaves room for a more specific one before it.
        EXPECT_EQ(messages.all().back(), "Syntax error in expression: value 0 assumed");
    }
}

TEST(YyEvaluate, DeepNestingIsASyntaxError) {
    // Both texts are well formed, so depth alone makes the difference: 1000 levels evaluate to 1,
    // 200000 give 0. The 50000 below merely tells the two depths apart and is not the parser's
    // limit.
    for (size_t depth : {1000u, 200000u}) {
        SCOPED_TRACE(depth);
        std::string text(depth, '(');
        text += "1";
        text += std::string(depth, ')');
        Messages messages;
        int expected = depth < 50000 ? 1 : 0;
        EXPECT_EQ(yy_l_express(compile(text).get(), YY_NONE), expected);
    }
}

// A row of named values for the callbacks.
std::map<std::string, yy_value> row;
// Log of the callback calls in order. Tests compare the whole list, so an extra, missing or
// reordered call fails.
std::vector<std::string> calls;

// Subscripts are in subs[0] to subs[nsubs - 1], and the slot after them holds the number behind
// ";", or -1 if a subscripted reference has none. a(1, 2.9, "3"; 4) arrives with nsubs 3 and
// subs[3] = 4 and is logged as "a[1][2][3];4". For a name without subscripts that slot is subs[0],
// and 0 there adds nothing to the log.
void get_id(yy_value *result, yy_value *ref) {
    std::string name = ref->text;
    for (int k = 0; k < ref->nsubs; ++k) name += "[" + std::to_string(ref->subs[k]) + "]";
    if (ref->nsubs > 0 || ref->subs[0] != 0) name += ";" + std::to_string(ref->subs[ref->nsubs]);
    calls.push_back("get " + name);
    auto it = row.find(ref->text);
    // For a name not in the row the result stays as the evaluator passed it in.
    if (it != row.end()) *result = it->second;
}

// The struct is copied, but its text member is a pointer, so a stored text is valid only as long
// as its characters are. The assignment in these tests stores a number.
void set_id(yy_value *target, yy_value *value) {
    calls.push_back("set " + std::string(target->text));
    row[target->text] = *value;
}

// A fixed integer here and a fixed real in maximum, so that an expression using both has to mix
// the kinds.
void minimum(yy_value *result, yy_value *ident) {
    calls.push_back(std::string("min ") + ident->text);
    result->kind = YY_INTEGER;
    result->ival = -7;
}

void maximum(yy_value *result, yy_value *ident) {
    calls.push_back(std::string("max ") + ident->text);
    result->kind = YY_REAL;
    result->dval = 7.5;
}

class YyCallbacks : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the next call, or the fixture would save its own callbacks instead of
        // those it found.
        yy_get_setid_getid(&saved_set_, &saved_get_);
        yy_set_setid_getid(set_id, get_id, minimum, maximum);
        row.clear();
        calls.clear();
        yy_value v{};
        v.kind = YY_INTEGER;
        v.ival = 3;
        row["qty"] = v;
        v.kind = YY_TEXT;
        v.text = const_cast<char *>("ACME");
        row["name"] = v;
    }
    void TearDown() override { yy_set_setid_getid(saved_set_, saved_get_, nullptr, nullptr); }
    yy_setid_fn saved_set_ = nullptr;
    yy_getid_fn saved_get_ = nullptr;
};

TEST_F(YyCallbacks, ReferencesAndAssignments) {
    // The expression writes QTY and Name, but the getter sees both in lower case.
    EXPECT_EQ(yy_b_express(compile("QTY > 2 and Name = \"ACME\"").get(), YY_NONE), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"get qty", "get name"}));
    calls.clear();
    // The list runs from left to right: qty * 2 stores 6, which the second part reads back through
    // the getter, giving 6 + 1 = 7.
    EXPECT_EQ(yy_l_express(compile("total := qty * 2, total + 1").get(), YY_NONE), 7);
    EXPECT_EQ(calls, (std::vector<std::string>{"get qty", "set total", "get total"}));
    calls.clear();
    // Subscripts are turned into integers before the call: 2.9 becomes 2 and "3" becomes 3. The
    // sum itself does not matter, only the logged references.
    yy_l_express(compile("a(1, 2.9, \"3\"; 4) + b(5) + c(1,2,3,4)").get(), YY_NONE);
    EXPECT_EQ(calls, (std::vector<std::string>{"get a[1][2][3];4", "get b[5];-1", "get c[1][2][3][4];-1"}));
    calls.clear();
    Messages messages;
    // "&" takes only texts, so the message confirms that the integer kind set by the callback
    // reaches the operator.
    EXPECT_EQ(text_of("fmin(QTY) & \"\""), "0");
    EXPECT_EQ(messages.joined(), "Incompatible types in expression with operator '&'|");
    char out[16];
    // -7 + 7.5 = 0.5, real because one operand is.
    EXPECT_EQ(yy_s_express(compile("fmin(qty) + fmax(qty)").get(), out, sizeof out, YY_NONE), YY_REAL);
    EXPECT_STREQ(out, "0.5");
}

TEST_F(YyCallbacks, SaveAndRestore) {
    yy_setid_fn set = nullptr;
    yy_getid_fn get = nullptr;
    yy_get_setid_getid(&set, &get);
    EXPECT_EQ(set, &set_id);
    EXPECT_EQ(get, &get_id);
    // Either output pointer may be null when only the other callback is wanted.
    yy_get_setid_getid(nullptr, &get);
    yy_set_setid_getid(nullptr, nullptr, nullptr, nullptr);  // null leaves each as it is
    yy_get_setid_getid(&set, nullptr);
    EXPECT_EQ(set, &set_id);
}

TEST_F(YyCallbacks, TooManySubscriptsIsASyntaxError) {
    Messages messages;
    // The result 0 shows that the whole expression is refused. If only the reference counted as 0,
    // the sum would be 1.
    EXPECT_EQ(yy_l_express(compile("c(1,2,3,4,5) + 1").get(), YY_NONE), 0);
    EXPECT_EQ(messages.joined(), "Syntax error in expression: value 0 assumed|");
}

TEST_F(YyCallbacks, NestedEvaluationIsRefused) {
    // Static because a lambda that becomes a plain function pointer cannot capture, while a static
    // local can be used without capturing it.
    static yy_test::Code inner;
    inner = compile("1 + 1");
    yy_set_setid_getid(
        nullptr,
        [](yy_value *result, yy_value *) {
            result->kind = YY_INTEGER;
            result->ival = yy_l_express(inner.get(), YY_NONE);
        },
        nullptr, nullptr);
    Messages messages;
    // The inner evaluation is refused and gives 0 instead of 2. The outer one carries on with that
    // value: 0 + 10.
    EXPECT_EQ(yy_l_express(compile("x + 10").get(), YY_NONE), 10);
    EXPECT_EQ(messages.joined(), "Nested evaluation of expression: value 0 assumed|");
    inner.reset();
}

// The second argument asks for the lowest value (1) or the highest (0), the next two are the
// bounds to stay within, and the last limits the number of digits, with 0 for no limit. The ranges
// count as one span from 1 to 20, so the gap between 5 and 10 plays no part.
TEST(YyExtremes, DomainBounds) {
    yy_test::Code code = compile("$$ in [1, 5] [10, 20]");
    EXPECT_EQ(yy_get_l_extreme(code.get(), 1, -1000, 1000, 3), 1);
    EXPECT_EQ(yy_get_l_extreme(code.get(), 0, -1000, 1000, 3), 20);
    // One digit allows at most 9, which is below the 20 of the ranges.
    EXPECT_EQ(yy_get_l_extreme(code.get(), 0, -1000, 1000, 1), 9);
    EXPECT_EQ(yy_get_l_extreme(code.get(), 1, 3, 1000, 0), 3);
    EXPECT_EQ(yy_get_l_extreme(code.get(), 0, 30, 1000, 0), 1000);  // empty hull
    yy_test::Code other = compile("$$ > 1");
    // Only a plain range test on "$$" narrows the result. For other expressions the bounds and
    // digits alone decide: three digits give -999 to 999. The extra "+ 1" and the real bound 1.0
    // below fall back in the same way.
    EXPECT_EQ(yy_get_l_extreme(other.get(), 1, -1000, 1000, 3), -999);
    EXPECT_EQ(yy_get_l_extreme(other.get(), 0, -1000, 1000, 3), 999);
    EXPECT_EQ(yy_get_l_extreme(compile("$$ in [1, 5] + 1").get(), 0, -1000, 1000, 0), 1000);
    EXPECT_EQ(yy_get_l_extreme(compile("$$ in [1.0, 5]").get(), 0, -1000, 1000, 0), 1000);
    EXPECT_EQ(yy_get_l_extreme(YY_EXPR_ONE, 0, -1000, 1000, 2), 99);
    yy_test::Code real = compile("$$ in [0.5, 2.5] [7.25, 8.0]");
    EXPECT_DOUBLE_EQ(yy_get_d_extreme(real.get(), 1, -100, 100, 0, 0), 0.5);
    EXPECT_DOUBLE_EQ(yy_get_d_extreme(real.get(), 0, -100, 100, 0, 0), 8.0);
    // The last two arguments are the digits before and after the decimal point. None before and
    // one after allow at most 0.9; two and two, as in the last check, reach -99.99.
    EXPECT_DOUBLE_EQ(yy_get_d_extreme(real.get(), 0, -100, 100, 0, 1), 0.9);
    EXPECT_DOUBLE_EQ(yy_get_d_extreme(other.get(), 1, -1000, 1000, 2, 2), -99.99);
}

}  // namespace

namespace {

// The direct evaluation of common range checks gives what the parser gives: "0, " in front
// makes the same expression go through the parser.
TEST(YyEvaluate, RangeChecksWithAndWithoutTheParser) {
    const char *expressions[] = {"$$ >= 1 and $$ <= 5",   "$$ < 1 or $$ > 5",     "$$ = 3",
                                 "$$ <> 3.0000001",       "$$ in [1, 5]",         "$$ in [6, 9] [-3, 3.5]",
                                 "$$ >= -2 and $$ <= -1", "$$ in [5.0000001, 6]", "$$ > 2 and $$ < 4 and $$ <> 3",
                                 "$$ = -2147483648"};
    // Values on, just beside and between the bounds used above, some of them within the comparison
    // tolerance. The last is the smallest 32-bit integer.
    const double values[] = {-3, -2, -1.5, 0, 1, 2.9999999, 3, 3.5, 5, 5.0000005, 6, 9, -2147483648.0};
    for (const char *e : expressions) {
        yy_test::Code direct = compile(e);
        yy_test::Code parsed = compile(std::string("0, ") + e);
        for (double v : values) {
            SCOPED_TRACE(std::string(e) + " with " + std::to_string(v));
            EXPECT_EQ(yy_b_express(direct.get(), YY_REAL, v), yy_b_express(parsed.get(), YY_REAL, v));
            // Cuts towards zero, so -1.5 is tested as -1 and 2.9999999 as 2. The listed values all
            // fit an int, which keeps the conversion defined.
            int i = static_cast<int>(v);
            EXPECT_EQ(yy_b_express(direct.get(), YY_INTEGER, i), yy_b_express(parsed.get(), YY_INTEGER, i));
        }
    }
}

}  // namespace
