// The prefix test, with and without case: ISO 8859-1 letters beyond ASCII fold too.
#include <gtest/gtest.h>

#include "yy_1/yy_expr.h"

namespace {

TEST(Pos2, TellsWhetherTheTextBeginsWithThePrefix) {
    struct Case {
        const char *text;
        const char *prefix;
        int ignore_case;
        int begins;
    } cases[] = {
        {"abcdef", "abc", 0, 1},      {"abcdef", "", 0, 1},         {"", "", 1, 1},
        {"abcdef", "abcdef", 0, 1},   {"abc", "abcd", 0, 0},  // the prefix is longer than the text
        {"abcdef", "abd", 0, 0},      {"ABCdef", "abc", 0, 0},      {"ABCdef", "abc", 1, 1},
        {"abcdef", "ABC", 1, 1},      {"\xC9t\xC9", "\xE9t", 1, 1},  // É and é
        {"\xC9t\xC9", "\xE9t", 0, 0}, {"abc", "abcd", 1, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pos2(c.text, c.prefix, c.ignore_case), c.begins)
            << '"' << c.text << "\" \"" << c.prefix << "\" " << c.ignore_case;
}

}  // namespace
