// The client's own UTF-8/UTF-16BE code: exact bytes both ways and refusal of bad input.
#include "utf.h"

#include <gtest/gtest.h>

using namespace zamo_client;

// The name becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct UtfCase {
    const char *name;
    std::string utf8;
    std::string utf16be;
};

// GoogleTest finds this through the namespace of UtfCase and then shows the case name in its
// messages.
void PrintTo(const UtfCase &c, std::ostream *os) { *os << c.name; }

class UtfRoundTrip : public testing::TestWithParam<UtfCase> {};

TEST_P(UtfRoundTrip, EncodesAndDecodes) {
    const UtfCase &c = GetParam();
    EXPECT_EQ(utf8ToUtf16Be(c.utf8), c.utf16be);
    EXPECT_EQ(utf16BeToUtf8(c.utf16be), c.utf8);
    // Counts units, not characters: the supplementary case has one character and length 2.
    EXPECT_EQ(utf16Length(c.utf8), c.utf16be.size() / 2);
}

// Values with zero bytes need the explicit length, or they would end at the first zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, UtfRoundTrip,
    testing::Values(UtfCase{"empty", "", ""}, UtfCase{"ascii", "Ab", std::string("\0A\0b", 4)},
                    UtfCase{"nul", std::string("\0", 1), std::string("\0\0", 2)},
                    UtfCase{"latin1", "\xC3\xA9", std::string("\0\xE9", 2)}, UtfCase{"bmp", "\xE2\x82\xAC", "\x20\xAC"},
                    UtfCase{"last_bmp", "\xEF\xBF\xBF", "\xFF\xFF"},
                    UtfCase{"supplementary", "\xF0\x9F\x98\x80", std::string("\xD8\x3D\xDE\x00", 4)},
                    UtfCase{"highest", "\xF4\x8F\xBF\xBF", "\xDB\xFF\xDF\xFF"}),
    [](const auto &info) { return std::string(info.param.name); });

// In order: a lone continuation byte, a missing one, overlong forms of two and three bytes, a
// surrogate, a value above 0x10FFFF, a five-byte lead and a cut sequence.
TEST(Utf8Errors, MalformedUtf8IsRefused) {
    for (const char *bad : {"\x80", "\xC3", "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                            "\xF8\x88\x80\x80\x80", "\xE2\x82"}) {
        EXPECT_THROW(utf8ToUtf16Be(bad), EncodingError) << bad;
    }
}

// Two odd lengths, a high surrogate at the end, one followed by an ordinary unit, and a lone low
// surrogate.
TEST(Utf16Errors, BrokenUtf16IsRefused) {
    EXPECT_THROW(utf16BeToUtf8(std::string(1, '\0')), EncodingError);
    EXPECT_THROW(utf16BeToUtf8(std::string("\0A\0", 3)), EncodingError);
    EXPECT_THROW(utf16BeToUtf8("\xD8\x3D"), EncodingError);
    EXPECT_THROW(utf16BeToUtf8(std::string("\xD8\x3D\0A", 4)), EncodingError);
    EXPECT_THROW(utf16BeToUtf8(std::string("\xDE\x00", 2)), EncodingError);
}
