// Hiding and restoring '%' bytes inside four-byte UXS characters.
#include <gtest/gtest.h>

#include <string>

#include "mb/uxs_format.h"

namespace {

// With hide set to 1, '%' inside a character becomes byte 01; with 0 the change is undone. The
// replaced field is the expected return value.
struct PrepCase {
    std::string in;
    int len;
    int hide;
    std::string out;
    int replaced;
};

TEST(UxsPrepFmt, HidesOnlyInsideFourByteCharacters) {
    const std::string lead = "\x9B";
    // Some literals are split after \x01 because a hex escape would otherwise take the following B
    // as another digit.
    const PrepCase cases[] = {
        {lead + "A%B", 16, 1,
         lead + "A\x01"
                "B",
         1},
        {"50% " + lead + "%%%x", 16, 1, "50% " + lead + "\x01\x01\x01x", 3},
        {lead + "A\x01"
                "B %d",
         16, 0, lead + "A%B %d", 1},
        {"a\x01%", 16, 0, "a\x01%", 0},
        {lead + "%%%", 3, 1, lead + "\x01", 1},  // at most len - 1 bytes are copied
        {"", 16, 1, "", 0},
    };
    for (const PrepCase &c : cases) {
        char out[32];
        EXPECT_EQ(UXSprep_fmt(out, c.in.c_str(), c.len, c.hide), c.replaced) << c.in;
        EXPECT_EQ(std::string(out), c.out);
    }
    // Filled beforehand to show that a null format still writes an empty string.
    char out[4] = "zz";
    EXPECT_EQ(UXSprep_fmt(out, nullptr, 4, 1), 0);
    EXPECT_STREQ(out, "");
}

TEST(UxsPrepFmt, FormattingRoundTripKeepsTheCharacter) {
    std::string format =
        "\x9B"
        "A%B value %d";
    char hidden[64], formatted[64], restored[64];
    UXSprep_fmt(hidden, format.c_str(), sizeof hidden, 1);
    // Unhidden, the "%B" inside the character would be read as a conversion; hidden, only %d is
    // left to consume 42.
    snprintf(formatted, sizeof formatted, hidden, 42);
    UXSprep_fmt(restored, formatted, sizeof restored, 0);
    EXPECT_EQ(std::string(restored),
              "\x9B"
              "A%B value 42");
}

}  // namespace
