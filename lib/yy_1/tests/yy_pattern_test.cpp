// The pattern engine: regular-expression syntax and its errors, LIKE patterns with escapes,
// UXS four-byte characters, match positions, the back stack, pathological patterns, the
// matcher's work and its allocations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "al_1/tools_release.h"
#include "failing_allocator.h"
#include "yy_1/tests/yy_test_support.h"
#include "yy_1/yy_internal.h"

namespace {

using yy_test::Messages;

// Compiles regular expressions and LIKE patterns into step codes held in a test-owned buffer, then
// runs yy_expr_step over a text and compares the result. A search leaves its bounds in the globals
// loc1 and loc2 and group bounds in braslist and braelist, so these must be read before the next
// search. Compile errors come back as a null end pointer plus a code in the global expr_err, which
// tests set to 0 beforehand so that an older code cannot pass for a new one. The version given to
// set_DT_version is shared state too, and decides whether a backwards range is an error or a
// warning.
constexpr const char *W1 = "\x9B\x41\x42\x43";  // four-byte characters
constexpr const char *W2 = "\x9B\x41\x42\x44";
constexpr const char *W3 = "\x9B\x41\x42\x45";
// Four-byte forms whose further bytes could be mistaken for characters: a classic form that
// holds "a" and a UTF-T form made of lead bytes.
constexpr const char *W_HOLDS_A = "\x9B\x21\x61\x61";
// Two of these in a row hold the same four bytes at offsets 0 to 4, but just offsets 0 and 4 are
// character starts.
constexpr const char *W_LEADS = "\x9B\x9B\x9B\x9B";

// A compiled pattern: end is null when compiling failed, otherwise it points into buffer, just
// behind the last step code. Moving the struct keeps end valid because the vector's storage moves
// along; a copy's end would still point into the source's buffer.
struct Compiled {
    std::vector<yy_step_code> buffer;
    yy_step_code *end;
};

// The compiler gets the buffer's end as an exclusive limit, so size is the number of step codes it
// may write.
Compiled regex(const std::string &pattern, size_t size = 1024) {
    Compiled c{std::vector<yy_step_code>(size, 0), nullptr};
    c.end = yy_expr_compile_low_level(pattern.c_str(), c.buffer.data(), c.buffer.data() + size, 0);
    return c;
}

// LIKE patterns become step codes for the same matcher, so match() and yy_expr_step serve both
// kinds. An escape of 0 means that the pattern has no escape character.
Compiled like(const std::string &pattern, int escape = 0, size_t size = 1024) {
    Compiled c{std::vector<yy_step_code>(size, 0), nullptr};
    c.end =
        yy_expr_compile_low_level_ansi_like_pattern(pattern.c_str(), c.buffer.data(), c.buffer.data() + size, escape);
    return c;
}

// The matched part of text, or "-" when it does not match.
std::string match(const Compiled &c, const std::string &text) {
    // A failed compile leaves nothing to run, and its own marker keeps it apart from "-", a
    // pattern that compiled but did not match.
    if (c.end == nullptr) return "<error>";
    if (!yy_expr_step(text.c_str(), c.buffer.data())) return "-";
    // loc1 and loc2 point into text, which is often a temporary of the caller, so the matched part
    // is copied out here.
    return std::string(loc1, loc2);
}

// The search is unanchored and takes the leftmost match, which may be empty: "x*" matches nothing
// at the start of "abc" and still succeeds. Several signs are ordinary characters by position: "*"
// right after "(", "$" before the end, "]" first in a class, and "+" anywhere here. In
// "(a)\1{1,2}" over "aaaa" the group takes one "a" and the back reference at most two more, hence
// "aaa".
TEST(YyPattern, Matches) {
    const struct {
        std::string pattern, text, matched;
    } cases[] = {
        {"a*b", "xaaab", "aaab"},
        {"^a", "ba", "-"},
        {"^a", "ab", "a"},
        {"ab{2}c", "abbc", "abbc"},
        {"ab{2}c", "abc", "-"},
        {"ab{2,}c", "abbbbc", "abbbbc"},
        {"ab{1,2}c", "abbbc", "-"},
        {"ab{0,1}c", "ac", "ac"},
        {"(ab)(cd)\\2", "abcdcd", "abcdcd"},
        {"(ab)(cd)\\2", "abcdab", "-"},
        {"(a*)b\\1", "xaabaa", "aabaa"},
        {"(a)\\1*", "aaaa", "aaaa"},
        {"(a)\\1{1,2}", "aaaa", "aaa"},
        {"(*a)", "*a", "*a"},
        {"[]a]", "x]", "]"},
        {"[a-]", "x-", "-"},
        {"[a-c]*", "abcd", "abc"},
        {"[^a-c]", "abcd", "d"},
        {"$a", "x$a", "$a"},
        {"a$", "aba", "a"},
        {"a$", "ab", "-"},
        {"a.c", "abc", "abc"},
        {".*", "", ""},
        {"x*", "abc", ""},
        {"a\\.b", "a.b", "a.b"},
        {"a\\.b", "axb", "-"},
        {"a\\nb", "a\nb", "a\nb"},
        {"[\\]]", "]", "]"},
        {"a\\", "a\\", "a\\"},
        {"a**", "aa", "aa"},
        {"^$", "", ""},
        {"a{,", "a{,", "<error>"},
        {"b*{2}", "bbb", "bb"},
        {"b+", "bb+", "b+"},
        {"[0-9]{3}", "ab1234", "123"},
        {"a.*b.*c", "xxaybzc", "aybzc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern + " / " + c.text);
        // The row "a{," does not compile; while this object lives, what the engine reports goes to
        // its list.
        Messages messages;
        EXPECT_EQ(match(regex(c.pattern), c.text), c.matched);
    }
}

// A four-byte character counts as one: "^.$" matches W1 and "^..$" does not. Ranges compare whole
// characters: W1 to W2 ends in 0x43 to 0x44, so in W3 + W2 the W3 (0x45) is passed over and the
// match starts at byte 4.
TEST(YyPattern, FourByteCharacters) {
    std::string w1 = W1, w2 = W2, w3 = W3;
    const struct {
        std::string pattern, text, matched;
    } cases[] = {
        {"[^a]", w1, w1},
        {"[a]", w1, "-"},
        {".", w1, w1},
        {"^.$", w1, w1},
        {"^..$", w1, "-"},
        {w2, w1 + w2, w2},
        {"x" + w2 + "*y", "x" + w2 + w2 + "y", "x" + w2 + w2 + "y"},
        {"[" + w1 + "-" + w2 + "]", w3 + w2, w2},
        {"[" + w1 + "-" + w2 + "]*", w2 + w1 + w3, w2 + w1},
        {"[^" + w1 + "]", w1 + "a", "a"},
        {"[a" + w3 + "]", "b" + w3, w3},
        {"^[a-z" + w1 + "]*$", "ab" + w1 + "c", "ab" + w1 + "c"},
        // The byte 0x42 inside a four-byte character is never a character of its own.
        {"B", w1, "-"},
        {"[B]", w1, "-"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(match(regex(c.pattern), c.text), c.matched);
    }
    // A class with a four-byte member is a range class.
    Compiled range = regex("[a" + w1 + "]");
    // The first step code names the kind of class: 40 here, against 12 for the plain "[a]" below.
    EXPECT_EQ(range.buffer[0], 40);
    Compiled bytes = regex("[a]");
    EXPECT_EQ(bytes.buffer[0], 12);
    EXPECT_EQ(bytes.end - bytes.buffer.data(), 34);
}

TEST(YyPattern, ErrorCodes) {
    // Under this version "[z-a]" fails to compile; under okq62a the same pattern gives a warning
    // and usable code.
    set_DT_version("okq64a");
    const struct {
        const char *pattern;
        int code;
    } cases[] = {
        {"ab{,2}", 16},
        {"ab{}", 16},
        {"ab{2", 16},
        {"ab{2x}", 16},
        {"ab{2}{3}", 16},
        {"ab{2,1}", 46},
        {"ab{300}", 11},
        {"ab{1,300}", 11},
        {"ab{1,2,3}", 44},
        {"((a))", 42},
        {"a)", 42},
        {"\\1(a)", 25},
        {"(a)\\2", 25},
        {"a\\\nb", 36},
        {"[a", 49},
        {"[", 49},
        {"[a\nb]", 49},
        {"[z-a]", 60},
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", 43},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        // A new collector for each row starts with an empty list, so the size check below counts
        // this row's messages alone.
        Messages messages;
        expr_err = 0;
        Compiled compiled = regex(c.pattern);
        EXPECT_EQ(compiled.end, nullptr);
        EXPECT_EQ(expr_err, c.code);
        // This has to be an ASSERT: with an empty list the next check would index past its end.
        ASSERT_EQ(messages.all().size(), 1u);
        EXPECT_EQ(messages.all()[0], std::string("Regular expression error nr ") + std::to_string(c.code) + " (" +
                                         expr_code_to_string(c.code) + ") in '" + c.pattern + "'\n");
    }
    // Code 61 comes from LIKE patterns, which raise no message, so its text is checked directly. A
    // code without a text gives an empty string, not null.
    EXPECT_STREQ(expr_code_to_string(61), "Invalid escape sequence");
    EXPECT_STREQ(expr_code_to_string(12), "");
}

TEST(YyPattern, BackwardsRangeBeforeTarvekIsAWarning) {
    set_DT_version("okq62a");
    Messages messages;
    expr_err = 0;
    Compiled c = regex("[z-a]");
    ASSERT_NE(c.end, nullptr);
    // The code is set although compiling succeeded, so a caller must judge success by the returned
    // pointer and not by expr_err.
    EXPECT_EQ(expr_err, 60);
    EXPECT_EQ(messages.joined(), "Regular expression warning nr 60 (Range error in bracket (start>end)) in '[z-a]'\n|");
    // The range shrinks to its two ends: "z" and "a" are members, while "m" between them is not.
    EXPECT_EQ(match(c, "z"), "z");
    EXPECT_EQ(match(c, "a"), "a");
    EXPECT_EQ(match(c, "m"), "-");
    // A backwards range from a four-byte character keeps that character as a member.
    std::string w1 = W1;
    Compiled wide = regex("[" + w1 + "-%]");
    ASSERT_NE(wide.end, nullptr);
    EXPECT_EQ(match(wide, "x" + w1), w1);
    EXPECT_EQ(match(wide, "x%"), "%");
    // The version outlives the test, so the one that the error test uses is put back.
    set_DT_version("okq64a");
}

// An empty pattern stands for the one already in the buffer. A zero-filled buffer holds none,
// which is error 41.
TEST(YyPattern, EmptyPatternReusesTheBuffer) {
    Messages messages;
    expr_err = 0;
    Compiled empty = regex("");
    EXPECT_EQ(empty.end, nullptr);
    EXPECT_EQ(expr_err, 41);
    Compiled c = regex("ab");
    // Called directly because regex() would make a new buffer. The return value is the buffer's
    // start, not the end of the code, and the "ab" compiled before must still match afterwards.
    yy_step_code *again = yy_expr_compile_low_level("", c.buffer.data(), c.buffer.data() + c.buffer.size(), 0);
    EXPECT_EQ(again, c.buffer.data());
    EXPECT_TRUE(yy_expr_step("xab", c.buffer.data()));
}

// Compiles once with ample room to learn the exact length, then again with every smaller size.
// "[a]" needs 34 step codes, so it is tried with 0 to 33, and each try must fail with code 50.
TEST(YyPattern, BufferOverflowWritesNothingBeyondTheEnd) {
    const char *patterns[] = {"abcdefgh", "[a]", "a{2,3}", "^abc", "(a)"};
    for (const char *pattern : patterns) {
        Compiled whole = regex(pattern);
        ASSERT_NE(whole.end, nullptr);
        size_t needed = static_cast<size_t>(whole.end - whole.buffer.data());
        for (size_t size = 0; size < needed; ++size) {
            SCOPED_TRACE(std::string(pattern) + " in " + std::to_string(size));
            Messages messages;
            // Eight guard codes lie behind the limit passed to the compiler; one that no longer
            // reads 0xEE shows a write past the end.
            std::vector<yy_step_code> buffer(size + 8, 0xEE);
            expr_err = 0;
            yy_step_code *end = yy_expr_compile_low_level(pattern, buffer.data(), buffer.data() + size, 0);
            EXPECT_EQ(end, nullptr);
            EXPECT_EQ(expr_err, 50);
            for (size_t k = size; k < buffer.size(); ++k) ASSERT_EQ(buffer[k], 0xEE);
        }
    }
    for (size_t size = 0; size < 5; ++size) {
        std::vector<yy_step_code> buffer(size + 8, 0xEE);
        Messages messages;
        EXPECT_EQ(yy_expr_compile_low_level_ansi_like_pattern("a%", buffer.data(), buffer.data() + size, 0), nullptr);
        EXPECT_EQ(expr_err, 50);
        for (size_t k = size; k < buffer.size(); ++k) ASSERT_EQ(buffer[k], 0xEE);
    }
}

// Unlike a regular expression, a LIKE pattern must cover the whole text: "xyz" does not match
// "xyzz". Characters special to regular expressions, such as "[" and ".", are literal. In the row
// with the bytes 9B 21 before W_LEADS, the first character takes 9B 21 9B 9B, so the literal's
// bytes at offset 2 begin inside it and do not count.
TEST(YyPattern, Like) {
    const std::string w1 = W1, a = W_HOLDS_A, leads = W_LEADS;
    const struct {
        std::string pattern;
        int escape;
        std::string text;
        bool matches;
    } cases[] = {
        {"100!%", '!', "100%", true},
        {"100!%", '!', "1000", false},
        {"100!%", '!', "100%x", false},
        {"a_c", 0, "abc", true},
        {"a_c", 0, "abbc", false},
        {"a%", 0, "a", true},
        {"a%", 0, "abc", true},
        {"a%", 0, "ba", false},
        {"%b%", 0, "abc", true},
        {"a!!b", '!', "a!b", true},
        {"a!_b", '!', "a_b", true},
        {"a!_b", '!', "axb", false},
        {"[a]", 0, "[a]", true},
        {"[a]", 0, "a", false},
        {"a.*", 0, "a.*", true},
        {"a.*", 0, "abc", false},
        {"_", 0, w1, true},
        {"__", 0, w1, false},
        {"%" + w1, 0, "xy" + w1, true},
        {"", 0, "", true},
        {"", 0, "a", false},
        {"%%%", 0, "", true},
        {"a%b%c", 0, "aXbYc", true},
        {"a%b%c", 0, "aXbY", false},
        // A literal between "%" (or before or after one) is searched as bytes: a hit inside
        // a four-byte character (the classic form that holds "a", the UTF-T form of lead
        // bytes) or across two of them is none; "_" and an escaped "%" or "_" keep their
        // meaning, blanks are characters like any other.
        {"%xyz%", 0, "abxyzcd", true},
        {"%xyz%", 0, "xyz", true},
        {"%xyz%", 0, "xxyxyyz", false},
        {"%xyz%", 0, "", false},
        {"ab%", 0, "abc", true},
        {"ab%", 0, "cab", false},
        {"%yz", 0, "xyz", true},
        {"%yz", 0, "yzx", false},
        {"xyz", 0, "xyz", true},
        {"xyz", 0, "xyzz", false},
        {"%x_z%", 0, "axyzb", true},
        {"%x_z%", 0, "axzb", false},
        {"%x!%z%", '!', "ax%zb", true},
        {"%x!%z%", '!', "axyzb", false},
        {"%x!_z%", '!', "ax_z", true},
        {"%x!_z%", '!', "axyz", false},
        {"%xyz %", 0, "axyz b", true},
        {"%xyz %", 0, "axyzb", false},
        {"abc ", 0, "abc ", true},
        {"abc ", 0, "abc", false},
        {"abc", 0, "abc ", false},
        {"%abc", 0, "xabc  ", false},
        {"abc%", 0, "abc  ", true},
        {"%a%", 0, a, false},
        {"%aa%", 0, a + a, false},
        {"%a%", 0, a + "a", true},
        {"%a", 0, a, false},
        {"%" + leads + "%", 0, "\x9B\x21" + leads, false},
        {"%" + leads + "%", 0, "a" + leads + leads, true},
        {"%" + leads, 0, "\x9B\x21" + leads, false},
        {"%" + leads, 0, "a" + leads, true},
        {leads + "%", 0, leads + "x", true},
        {"%!%" + w1 + "%", '!', "x%" + w1 + "y", true},
        {"%_a%", 0, a + "a", true},
        {"%A%", 0, w1, false},
        {"%A%", 0, "\x9B\x41", true},  // a cut four-byte character is two characters
        {"%\x9B", 0, "a\x9B", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern + " / " + c.text);
        Compiled compiled = like(c.pattern, c.escape);
        ASSERT_NE(compiled.end, nullptr);
        // Comparing with exactly 1 or 0 also fails a search that returns -1.
        EXPECT_EQ(yy_expr_step(c.text.c_str(), compiled.buffer.data()), c.matches ? 1 : 0);
    }
    // The escape may stand before "%", "_" or itself; before another character or at the end of
    // the pattern it is error 61, set without a message.
    for (const char *bad : {"a!b", "a!", "!"}) {
        SCOPED_TRACE(bad);
        Messages messages;
        expr_err = 0;
        EXPECT_EQ(like(bad, '!').end, nullptr);
        EXPECT_EQ(expr_err, 61);
        EXPECT_TRUE(messages.all().empty());
    }
}

TEST(YyPattern, BackStackGrowsWithTheTextAndNeverShrinks) {
    Compiled c = regex("a*b");
    std::string text(10000, 'a');
    EXPECT_EQ(yy_expr_step(text.c_str(), c.buffer.data()), 0);
    // "a*" can stop after 0 to 10000 characters, which makes 10001 positions to come back to.
    EXPECT_GE(sback_stack_len, 10001);
    int grown = sback_stack_len;
    EXPECT_EQ(yy_expr_step("aab", c.buffer.data()), 1);
    EXPECT_EQ(sback_stack_len, grown);
    // Several repeats push more positions than the text has characters.
    Compiled many = regex("a*a*a*a*a*c");
    EXPECT_EQ(match(many, std::string(3000, 'a') + "c"), std::string(3000, 'a') + "c");
}

TEST(YyPattern, PathologicalPatternsFinish) {
    std::string text(1200, 'a');
    const struct {
        std::string pattern, text;
        bool matches;
    } cases[] = {
        {"a*a*a*a*a*a*a*a*a*a*b", text, false},
        {"^(a*)*$", text + "*", true},
        {".*.*.*.*.*.*=", text + "x", false},
        {"a{1,}a{1,}a{1,}a{1,}b", text, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        Compiled compiled = regex(c.pattern);
        // A pattern that the compiler turns down has no code to run, so its row is passed over.
        if (compiled.end == nullptr) continue;
        EXPECT_EQ(yy_expr_step(c.text.c_str(), compiled.buffer.data()), c.matches ? 1 : 0);
    }
    Compiled like_many = like("%a%a%a%a%a%a%a%b");
    EXPECT_EQ(yy_expr_step(text.c_str(), like_many.buffer.data()), 0);
}

TEST(YyPattern, GroupPositions) {
    Compiled c = regex("(bb)(c*)");
    ASSERT_EQ(match(c, "abbccd"), "bbcc");
    Compiled g = regex("(b*)(c*)d");
    // The group bounds point into the searched string, so it needs a name and must outlive the
    // checks below. Index 0 holds group 1.
    const std::string text = "abbccd";
    ASSERT_EQ(match(g, text), "bbccd");
    EXPECT_EQ(std::string(braslist[0], braelist[0]), "bb");
    EXPECT_EQ(std::string(braslist[1], braelist[1]), "cc");
}

// Every start is tried: the leftmost match lies behind forty starts whose back-reference
// searches all fail.
TEST(YyPattern, HardBackReferencePatternsFindTheLeftmostMatch) {
    Compiled c = regex("(a*)(a*)(a*)\\3*\\2*\\1*\\3*\\2*\\1*b");
    const std::string text = std::string(40, 'a') + "cb";
    ASSERT_EQ(yy_expr_step(text.c_str(), c.buffer.data()), 1);
    // Starts 0 to 39 run into the "c" before a "b", and start 40 is the "c" itself. At 41 all
    // groups are empty and "b" matches alone.
    EXPECT_EQ(loc1 - text.c_str(), 41);
    EXPECT_EQ(loc2 - text.c_str(), 42);
}

// A search that its step budget ends has no answer: it says so instead of "no match".
TEST(YyPattern, SearchEndedByTheBudgetIsReported) {
    const std::string pattern = "(a*)(a*)(a*)(a*)(a*)(a*)\\6*\\5*\\4*\\3*\\2*\\1*\\6*\\5*\\4*\\3*\\2*\\1*b";
    const std::string text = std::string(200, 'a') + "cb";
    Compiled c = regex(pattern);
    EXPECT_EQ(yy_expr_step(text.c_str(), c.buffer.data()), -1);
    EXPECT_EQ(yy_expr_step("xab", c.buffer.data()), 1);  // the next search has its own budget

    Messages messages;
    yy_test::Code code = yy_test::compile("$$ in \"" + pattern + "\"");
    // Reset after compiling, so the -1 checked below can come from the evaluation alone.
    expr_err = 0;
    // The result is 0, just as for no match; the message and expr_err are what tell the two apart.
    EXPECT_EQ(yy_l_express(code.get(), YY_TEXT, text.c_str()), 0);
    EXPECT_EQ(messages.joined(), "Regular expression too complex|");
    EXPECT_EQ(expr_err, -1);
}

// LIKE with several "%" does work linear in the text for each "%": doubling the text at
// most doubles the steps, whether the pattern matches or not, also over four-byte characters
// (mixed with one-byte ones, under "_" and as literals).
TEST(YyPattern, LikeStepsGrowLinearlyWithTheText) {
    const std::string w1 = W1, a = W_HOLDS_A, leads = W_LEADS;
    const struct {
        std::string pattern, unit, tail;
        int matches;
    } cases[] = {
        {"%a%a%a%b", "a", "", 0},
        {"%a%a%a%b", "xa", "", 0},
        {"%a%a%a%b", "a", "b", 1},
        {"%ab%ab%c", "ab", "x", 0},
        {"%a_%a%", "ba", "", 1},
        {"%a%a%a%b", "a" + w1, "", 0},
        {"%a%a%a%b", w1, "a", 0},
        {"%a%a%a%b", a + "a" + leads, "b", 1},
        {"%a%a%a%b", a + leads, "aaa", 0},
        {"%a_%a%b", w1 + "a", "", 0},
        {"%a__%a%", "a" + w1 + leads, "", 1},
        {"%" + w1 + "%" + w1 + "%b", "a" + w1, "", 0},
        {"%" + w1 + "%" + w1 + "%" + w1, w1 + "b", "x", 0},
        {"%" + w1 + "_%" + leads + "%", "a" + w1 + leads, "", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern + " over " + c.unit + "... " + c.tail);
        Compiled compiled = like(c.pattern);
        long previous = 0;
        // Each round doubles the units. If 1024 units took 3000 steps, 2048 may take up to 6064,
        // while quadratic work would need about 12000. The 64 absorbs costs that do not depend on
        // the length.
        for (size_t units = 1024; units <= 16384; units *= 2) {
            std::string text;
            for (size_t k = 0; k < units; ++k) text += c.unit;
            text += c.tail;
            ASSERT_EQ(yy_expr_step(text.c_str(), compiled.buffer.data()), c.matches);
            // Read right after the search whose steps it counts, before another one runs.
            long steps = yy::matcher_steps();
            if (previous > 0) {
                EXPECT_LE(steps, 2 * previous + 64) << units << " units";
            }
            previous = steps;
        }
    }
}

// Patterns and texts are built before the count is taken, so their own allocations stay out of it.
TEST(YyPattern, MatchingAllocatesNothing) {
    const struct {
        Compiled code;
        std::string text;
    } cases[] = {
        {regex("a*b"), "xxaaab"},
        {regex("(a*)(b{1,3})\\1c"), "aabbbaac"},
        {regex("[a-c]*d"), std::string(100, 'c')},
        {like("%a%a%b"), std::string(5000, 'a')},
        {regex(std::string("a*") + W1 + "*b"), std::string("aa") + W1 + W1 + "b"},
        {like("%a%a%b"),
         [] {
             std::string mixed;
             for (int k = 0; k < 2000; ++k) mixed += std::string("a") + W1;
             return mixed;
         }()},
    };
    // This first pass lets the back stack reach the size these texts need; it keeps that size, so
    // the counted rounds have no reason to grow it.
    for (const auto &c : cases) yy_expr_step(c.text.c_str(), c.code.buffer.data());  // storage grown
    size_t before = zamo_test::AllocationCount();
    for (int round = 0; round < 3; ++round)
        for (const auto &c : cases) yy_expr_step(c.text.c_str(), c.code.buffer.data());
    EXPECT_EQ(zamo_test::AllocationCount(), before);
}

}  // namespace
