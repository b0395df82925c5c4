// Edit masks: digit places, suppression, floating and trailing signs, parentheses, fill,
// separators and overflow.
#include <gtest/gtest.h>

#include <string>

#include "al_1/edit_mask.h"
#include "al_1/user_info.h"

namespace {

struct EditCase {
    const char *number;
    const char *mask;
    const char *expected;  // null: the edit fails and the output is the overflow text
    const char *overflow_text;
};

TEST(EditMask, Table) {
    // In the first case the six integer places hold 001234: the two leading zeros become blanks,
    // the comma stays because a digit precedes it, and V adds no character, giving "  1,23450". A
    // number that does not fit fills the output width with the overflow character, as "-12" by
    // "Z9" does for want of a place for the sign. Text that is not a number gives a single one.
    const EditCase cases[] = {
        {"1234.5", "ZZZ,ZZ9V99", "  1,23450", nullptr},
        {"-12", "ZZZ9-", "  12-", nullptr},
        {"12", "ZZZ9-", "  12 ", nullptr},
        {"-12", "ZZZ9", " -12", nullptr},
        {"-12", "Z9", nullptr, "!!"},
        {"12", "*ZZZ9", "**12", nullptr},
        {"0", "ZZZ9", "   0", nullptr},
        {"12345", "ZZ9", nullptr, "!!!"},
        {"00012", "ZZ9", " 12", nullptr},
        {"12", "ZZ9+", " 12+", nullptr},
        {"-12", "ZZ9+", " 12-", nullptr},
        {"12", "+999", "+012", nullptr},
        {"-12", "(ZZ9)", " (12)", nullptr},
        {"12", "(ZZ9)", "  12 ", nullptr},
        {"-1234", "(ZZ9)", nullptr, "!!!!!"},
        {"12", "ZZZ,ZZ9", "     12", nullptr},
        {"1234567", "Z,ZZZ,ZZ9", "1,234,567", nullptr},
        {"1.999", "Z9V99", " 199", nullptr},  // cut, not rounded
        {"-1.5", "ZZ9V99-", "  150-", nullptr},
        {"-1.5", "ZZ9V99", " -150", nullptr},
        // a fraction 'Z' without a trailing sign leaves the sign to the integer part
        {"-1.5", "ZZ9VZZ", " -15 ", nullptr},
        {"0.05", "9V99", "005", nullptr},
        {"12", "*ZZ,ZZ9", "****12", nullptr},
        {"12 34", "ZZZ9", "  12", nullptr},
        {"1,234", "ZZZZ9", " 1234", nullptr},
        {"12", "$ZZ9", "$ 12", nullptr},
        {"12a", "ZZZ9", nullptr, "!"},
        {"1.2.3", "ZZZ9", nullptr, "!"},
        {"12", "999", "012", nullptr},
        {"-12", "999", nullptr, "!!!"},
        // an empty mask leaves no room, not even for the overflow character
        {"12a", "", nullptr, ""},
        {"12", "", nullptr, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << " by " << c.mask);
        char out[32];
        // Success returns the output buffer itself. Failure returns null but still fills the
        // buffer, so both are checked.
        char *result = str_edit(c.number, c.mask, out);
        if (c.expected != nullptr) {
            EXPECT_EQ(result, out);
            EXPECT_STREQ(out, c.expected);
        } else {
            EXPECT_EQ(result, nullptr);
            EXPECT_STREQ(out, c.overflow_text);
        }
    }
}

// T and D stand for the user's thousands separator and radix character. With neither set the
// letters themselves appear, while V still prints nothing.
TEST(EditMask, UnsetUserCharactersShowTheLetters) {
    char out[32];
    ASSERT_NE(str_edit("1234.5", "ZTZZ9VD99", out), nullptr);
    EXPECT_STREQ(out, "1T234D50");
}

TEST(EditMask, UserCharacters) {
    // user_info is global, so a copy is put back at the end. The checks between are EXPECT and not
    // ASSERT, which would leave the test before the restore.
    UserInfo saved = user_info;
    user_info.radixchar = ',';
    user_info.thousep = '.';
    user_info.overflow_ch = '#';
    char out[32];
    EXPECT_NE(str_edit("1234.5", "ZTZZ9VD99", out), nullptr);
    EXPECT_STREQ(out, "1.234,50");
    // Three places give three overflow characters; the invalid "x" below gives one.
    EXPECT_EQ(str_edit("12345", "ZZ9", out), nullptr);
    EXPECT_STREQ(out, "###");
    EXPECT_EQ(str_edit("x", "ZZ9", out), nullptr);
    EXPECT_STREQ(out, "#");
    user_info = saved;
}

TEST(EditMask, CountsAndLength) {
    struct {
        const char *mask;
        int integer, fraction, sum;
    } cases[] = {
        {"ZZZ,ZZ9V99", 6, 2, 8}, {"ZZZ9-", 4, 0, 4},   {"-ZZ9", 3, 0, 3},
        {"  +999V9", 3, 1, 4},   {"ZZ9V99+", 3, 2, 5}, {"XYZ", 1, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mask);
        // Starting at 10 and 20 shows that the counts are added to what the caller passes in,
        // while the return value is the sum for this mask alone. Separators and signs count for
        // nothing, and in "XYZ" only the Z does.
        int integer = 10, fraction = 20;
        EXPECT_EQ(count_digits_edit_fmt(c.mask, &integer, &fraction), c.sum);
        EXPECT_EQ(integer, 10 + c.integer);
        EXPECT_EQ(fraction, 20 + c.fraction);
    }
    // The mask has ten characters, but V takes no room in the output.
    EXPECT_EQ(len_edit_str("ZZZ,ZZ9V99"), 9);
    EXPECT_EQ(len_edit_str("ZZ9"), 3);
}

}  // namespace
