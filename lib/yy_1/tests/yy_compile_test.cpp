// The compiler: constant results, token codes and values, the block layout, comparison
// of blocks and the overflow and pattern errors it reports.
#include <gtest/gtest.h>

#include <cstring>

#include "al_1/debug_level.h"
#include "yy_1/tests/yy_test_support.h"

namespace {

using yy_test::compile;
using yy_test::Messages;

// Compiles expressions and checks the tokens that come back: their codes up to the closing 0, the
// values beside them, and the shared results for constant texts. codes() turns a block into a
// vector so that a whole expression compares at once; it needs a real block, not a shared
// constant. Further tests cover block comparison, the allocator, the binary length, messages and
// traces. Some depend on state outside the block, such as expr_err, the binary length or
// DEBUG_LEVEL, and set it before the call they check.
std::vector<int> codes(const yy_expr_code *code) {
    std::vector<int> out;
    for (const yy_expr_token *t = code;; ++t) {
        out.push_back(t->code);
        if (t->code == 0) break;
    }
    return out;
}

TEST(YyCompile, ConstantResults) {
    struct {
        const char *text;
        yy_expr_code *expected;
    } cases[] = {
        {"", YY_EXPR_ZERO},  {"0", YY_EXPR_ZERO}, {"1", YY_EXPR_ONE},
        {"1 ", YY_EXPR_ONE}, {"01", YY_EXPR_ONE}, {" \t0", YY_EXPR_ZERO},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Compared by address: the result must be the shared constant itself, so there is no block
        // to free.
        EXPECT_EQ(yy_expr_compile(c.text, yy_expr_runtime_alloc), c.expected);
    }
    yy_test::Code two = compile("2");
    ASSERT_NE(two.get(), YY_EXPR_ONE);
    EXPECT_EQ(codes(two.get()), (std::vector<int>{YY_T_INTEGER, 0}));
}

TEST(YyCompile, RangeExpressionLayout) {
    size_t requested = 0;
    // The allocator lambda can use a static without capturing it, and so passes as a plain
    // function pointer.
    static size_t *seen;
    seen = &requested;
    yy_expr_code *code = yy_expr_compile("$$ in [1, 5]", [](size_t n) {
        *seen = n;
        return yy_expr_runtime_alloc(n);
    });
    ASSERT_NE(code, nullptr);
    // In order: $$, in, the bracket, 1, the comma, 5, the bracket and the end, which puts the
    // integers at indexes 3 and 5.
    EXPECT_EQ(codes(code), (std::vector<int>{262, 281, 306, 259, 303, 259, 307, 0}));
    EXPECT_EQ(code[3].value.i, 1);
    EXPECT_EQ(code[5].value.i, 5);
    // Eight tokens of 16 bytes, the closing 0 included, and 2 bytes more: 130.
    EXPECT_EQ(requested, 16u * 8 + 0 + 2);
    yy_free_express(code);
}

// An integer above 2147483647 becomes a real. A real needs digits after its point and after its
// exponent mark: 1.5e falls apart into 1, the point, 5 and the name e. Without a point there is no
// exponent, so 1e5 is 1 and the name e5.
TEST(YyCompile, Numbers) {
    struct {
        const char *text;
        std::vector<int> codes;
        double value;  // of the first token
    } cases[] = {
        {"2147483647", {YY_T_INTEGER, 0}, 2147483647.0},
        {"2147483648", {YY_T_REAL, 0}, 2147483648.0},
        {"99999999999999999999", {YY_T_REAL, 0}, 1e20},
        {".5", {YY_T_REAL, 0}, 0.5},
        {"2.5e3", {YY_T_REAL, 0}, 2500.0},
        {"2.5E-1", {YY_T_REAL, 0}, 0.25},
        {"1.5e", {YY_T_INTEGER, '.', YY_T_INTEGER, YY_T_IDENT, 0}, 1},
        {"1.", {YY_T_INTEGER, '.', 0}, 1},
        {"1e5", {YY_T_INTEGER, YY_T_IDENT, 0}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        yy_test::Code code = compile(c.text);
        // Stops here for null and the lowest addresses, which codes() must not walk.
        ASSERT_GT(reinterpret_cast<uintptr_t>(code.get()), 2u);
        EXPECT_EQ(codes(code.get()), c.codes);
        if (code.get()[0].code == YY_T_REAL)
            EXPECT_DOUBLE_EQ(code.get()[0].value.d, c.value);
        else
            EXPECT_EQ(code.get()[0].value.i, static_cast<int>(c.value));
    }
}

// Each pair must give equal blocks: case does not matter in keywords and names, and the reversed
// operators are second spellings.
TEST(YyCompile, OperatorsAndKeywords) {
    struct {
        const char *a, *b;
    } same[] = {
        {"ABS(-1)", "abs(-1)"}, {"a <> b", "a >< b"},    {"a <= b", "a =< b"},
        {"a >= b", "a => b"},   {"X := 1, Y", "x:=1,y"}, {"TRUE", "true"},
    };
    for (const auto &c : same) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(yy_expr_compare(compile(c.a).get(), compile(c.b).get()), 0);
    }
    // A point or $ inside a name belongs to it. A lone $ or # keeps its character code, and == is
    // read as two = tokens, hence the last two 313.
    yy_test::Code code = compile("a.b x$ $$ := : ? ; [ ] \\ ^ & * / + - , ( ) = < > $ # == ");
    EXPECT_EQ(codes(code.get()), (std::vector<int>{258, 258, 262, 265, 312, 311, 308, 306, 307, 324, 325, 321, 322, 323,
                                                   319, 320, 303, 304, 305, 313, 317, 318, '$', '#', 313, 313, 0}));
    EXPECT_STREQ(code.get()[0].value.p, "a.b");
    EXPECT_STREQ(code.get()[1].value.p, "x$");
}

TEST(YyCompile, KeywordTable) {
    const char *words[] = {"abs",  "acos", "and",   "asc",   "asin", "atan", "chr",  "cos",   "cosh", "date",
                           "edit", "exp",  "false", "fmax",  "fmin", "in",   "int",  "len",   "log",  "log10",
                           "max",  "min",  "not",   "or",    "pi",   "pos",  "pow",  "round", "rpos", "sin",
                           "sinh", "sqrt", "str",   "strip", "tan",  "tanh", "time", "true",  "utc",  "val"};
    const int expected[] = {268, 269, 270, 271, 272, 273, 274, 275, 276, 277, 279, 280, 264, 310,
                            309, 281, 282, 283, 284, 285, 286, 287, 288, 289, 290, 291, 292, 293,
                            294, 300, 301, 302, 295, 296, 297, 298, 299, 263, 278, 267};
    // Both lists hold 40 entries in the same order.
    for (size_t k = 0; k < 40; ++k) {
        SCOPED_TRACE(words[k]);
        std::string upper = words[k];
        for (char &ch : upper) ch = static_cast<char>(toupper(ch));
        yy_test::Code code = compile(upper + " x");
        EXPECT_EQ(code.get()[0].code, expected[k]);
    }
    // A keyword counts only as a whole word.
    EXPECT_EQ(compile("abss").get()[0].code, YY_T_IDENT);
}

TEST(YyCompile, TextLiterals) {
    // A doubled quote inside a literal stands for one quote.
    yy_test::Code code = compile("\"say \"\"hi\"\"\" & \"\"");
    EXPECT_EQ(codes(code.get()), (std::vector<int>{YY_T_TEXT, YY_T_AMP, YY_T_TEXT, 0}));
    EXPECT_STREQ(code.get()[0].value.p, "say \"hi\"");
    EXPECT_STREQ(code.get()[2].value.p, "");
    // An unterminated literal ends the expression where it starts.
    yy_test::Code cut = compile("a & \"open");
    EXPECT_EQ(codes(cut.get()), (std::vector<int>{YY_T_IDENT, YY_T_AMP, 0}));
    // A four-byte character holding a quote byte stays inside the literal.
    yy_test::Code wide = compile("\"x\x9B\x22\x41\x42y\"");
    EXPECT_EQ(codes(wide.get()), (std::vector<int>{YY_T_TEXT, 0}));
    EXPECT_STREQ(wide.get()[0].value.p, "x\x9B\x22\x41\x42y");
}

TEST(YyCompile, PatternLiteralsAfterIn) {
    Messages messages;
    expr_err = -1;  // every compile starts afresh
    yy_test::Code code = compile("x in \"a*b\" \"c\" & \"d\"");
    // After in, both adjoining literals are patterns (261); behind the & the next one is plain
    // text again (257).
    EXPECT_EQ(codes(code.get()), (std::vector<int>{258, 281, 261, 261, 321, 257, 0}));
    EXPECT_EQ(expr_err, 0);
    expr_err = 0;
    yy_test::Code bad = compile("x in \"[\"");
    // The faulty pattern stays in the block as a plain text token, so the compile still returns a
    // block, which evaluates to 0 below.
    EXPECT_EQ(codes(bad.get()), (std::vector<int>{258, 281, 257, 0}));
    EXPECT_EQ(expr_err, 49);
    ASSERT_EQ(messages.all().size(), 1u);
    EXPECT_EQ(messages.all()[0], "Regular expression error nr 49 (\\0 or \\n in bracket RE) in '['\n");
    EXPECT_EQ(yy_b_express(bad.get(), YY_TEXT, "x"), 0);
}

TEST(YyCompile, CompareBlocks) {
    // Equal blocks give 0 and different ones 1. Spacing does not count, but values, the number of
    // tokens and patterns do.
    EXPECT_EQ(yy_expr_compare(compile("$$ in [1, 5]").get(), compile("$$ in [1,5]").get()), 0);
    EXPECT_EQ(yy_expr_compare(compile("$$ in [1, 5]").get(), compile("$$ in [1, 6]").get()), 1);
    EXPECT_EQ(yy_expr_compare(compile("a + 1").get(), compile("a + 1 + 2").get()), 1);
    EXPECT_EQ(yy_expr_compare(compile("x in \"[a]\"").get(), compile("x in \"[b]\"").get()), 1);
    EXPECT_EQ(yy_expr_compare(compile("x in \"[a]\"").get(), compile("x in \"[a]\"").get()), 0);
    EXPECT_EQ(yy_expr_compare(compile("2.5").get(), compile("2.25").get()), 1);
    EXPECT_EQ(yy_expr_compare(YY_EXPR_ONE, YY_EXPR_ONE), 0);
    EXPECT_EQ(yy_expr_compare(YY_EXPR_ONE, compile("2").get()), 1);
}

TEST(YyCompile, AllocatorWithoutBlock) {
    EXPECT_EQ(yy_expr_compile("a + b", [](size_t) -> void * { return nullptr; }), nullptr);
}

TEST(YyCompile, CompileAndFreeResetBinaryLength) {
    // Left in force, this length would govern the copy below; the compiles that follow must clear
    // it.
    yy_set_binary_length(3);
    compile("a");
    char out[8] = {};
    yy_test::Code code = compile("\"abcdef\"");
    yy_s_express(code.get(), out, sizeof out, YY_NONE);
    EXPECT_STREQ(out, "abcdef");
    yy_set_binary_length(3);
    // Freeing null is allowed and clears the length as well.
    yy_free_express(nullptr);
    memset(out, 0, sizeof out);
    yy_s_express(code.get(), out, sizeof out, YY_NONE);
    EXPECT_STREQ(out, "abcdef");
    // A binary $$ is copied byte for byte; a shorter text is padded, never read past its end.
    yy_test::Code dollar = compile("$$");
    yy_test::Code literal = compile("\"xy\"");
    yy_set_binary_length(5);
    const char binary[] = {'a', 0, 'b', 0, 'c'};
    char raw[8];
    // The filler shows where the copy stops: with length 5, the sixth byte must still be #.
    memset(raw, '#', sizeof raw);
    EXPECT_EQ(yy_s_express(dollar.get(), raw, sizeof raw, YY_TEXT, binary), YY_TEXT);
    EXPECT_EQ(std::string(raw, 6), std::string("a\0b\0c#", 6));
    memset(raw, '#', sizeof raw);
    EXPECT_EQ(yy_s_express(literal.get(), raw, sizeof raw, YY_NONE), YY_TEXT);
    EXPECT_EQ(std::string(raw, 6), std::string("xy\0\0\0#", 6));
    yy_reset_binary_length();
    Messages messages;
    yy_set_binary_length(-1);
    EXPECT_EQ(messages.joined(), "negative length in yy_set_binary_length()|");
}

TEST(YyCompile, SaveBufferOverflowStillBuildsTheBlock) {
    // Byte classes take 33 bytes of step code for three pattern characters.
    std::string pattern;
    // 200 classes are 600 pattern characters, but 6600 bytes of step code.
    for (int k = 0; k < 200; ++k) pattern += "[a]";
    Messages messages;
    expr_err = 0;
    yy_test::Code code = compile("x in \"" + pattern + "\"");
    EXPECT_EQ(expr_err, 50);
    // As with a faulty pattern, the literal falls back to plain text.
    EXPECT_EQ(codes(code.get()), (std::vector<int>{258, 281, 257, 0}));
}

}  // namespace

namespace {

TEST(YyCompile, LatinLettersAreLowerCasedByTheRuntime) {
    yy_test::Code code = compile("\xC4XY + \xE9t\xE9");
    ASSERT_EQ(code.get()[0].code, YY_T_IDENT);
    // 0xC4 is stored as 0xE4, while 0xE9 is lower case already and stays.
    EXPECT_STREQ(code.get()[0].value.p, "\xE4xy");
    EXPECT_STREQ(code.get()[2].value.p, "\xE9t\xE9");
    // The multiplication sign is no letter.
    EXPECT_EQ(compile("a\xD7"
                      "b")
                  .get()[1]
                  .code,
              0xD7);
}

TEST(YyCompile, TracesAndDefaultMessagesGoToStandardError) {
    int saved = DEBUG_LEVEL;
    // This bit turns on the lines that begin with YY:.
    DEBUG_LEVEL |= 8;
    testing::internal::CaptureStderr();
    yy_expr_code *code = yy_expr_compile("a + 2", yy_expr_runtime_alloc);
    // Appears twice in the output, once as a trace and once as the message itself.
    yy_message("hello %d", 7);
    std::string traced = testing::internal::GetCapturedStderr();
    // Restored before the check, so that a failure does not leave the traces on for later tests.
    DEBUG_LEVEL = saved;
    yy_free_express(code);
    // The four tokens are a, +, 2 and the closing 0. The printed length is two more than the five
    // characters.
    EXPECT_EQ(traced,
              "YY: before compile: expr_len = 7 expr = 'a + 2'\n"
              "YY: after  compile: nr of tokens 4\n"
              "YY: hello 7\n"
              "hello 7\n");
}

}  // namespace
