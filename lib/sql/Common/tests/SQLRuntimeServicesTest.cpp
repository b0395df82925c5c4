// The runtime services the engine calls: blank-padded comparison, conversions, dates and doubles.
#include "sql/Common/SQLRuntimeServices.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
// String literals are char arrays while the services take unsigned bytes, so each literal passes
// through this cast.
const unsigned char *u(const char *text) { return reinterpret_cast<const unsigned char *>(text); }
// Folds a comparison result to -1, 0 or 1, because the test relies on its sign and not on its
// size.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
}  // namespace

// The shorter text counts as if blanks followed it. "ab" against "ab\x01" therefore compares a
// blank (0x20) with 0x01 and gives 1, although "ab" is the shorter one. "\xFF" sorts after "a",
// which holds when bytes compare as unsigned values.
TEST(SQLRuntimeServices, CompareWithBlankPadding) {
    struct Case {
        const char *a;
        const char *b;
        int order;
    };
    const Case cases[] = {{"ab", "ab  ", 0}, {"ab  ", "ab", 0}, {"ab", "ab\x01", 1}, {"ab\x01", "ab", -1},
                          {"ab", "abc", -1}, {"abc", "ab", 1},  {"", "   ", 0},      {"a", "b", -1},
                          {"\xFF", "a", 1},  {"", "", 0}};
    for (const auto &c : cases) {
        const auto la = static_cast<unsigned>(std::strlen(c.a)), lb = static_cast<unsigned>(std::strlen(c.b));
        EXPECT_EQ(sign(SQLRuntime::CompareWithPadding(u(c.a), u(c.b), la, lb)), c.order) << c.a << "|" << c.b;
        // Equality has to agree with the ordering: a pair is equal exactly where the comparison
        // gives 0.
        EXPECT_EQ(SQLRuntime::EqualWithPadding(u(c.a), u(c.b), la, lb), c.order == 0);
    }
}

TEST(SQLRuntimeServices, ConversionsGoThroughTheConverterLibrary) {
    unsigned char out[8];
    UxsConversionSettings settings{};
    settings.inputLength = 3;
    settings.maxCharacters = -1;
    // Three input bytes do not fit in two, so the call answers with an error code instead of a
    // length.
    settings.outputCapacity = 2;
    settings.flags = UXS_CONVERT_NO_TERMINATOR;
    EXPECT_EQ(SQLRuntime::ConvertNativeToUxs(u("abc"), out, &settings), UXS_OUTPUT_TOO_SMALL);
    settings.outputCapacity = 8;
    // The literal is split because a hex escape takes every hex digit that follows: "\xE9c" would
    // be read as one escape.
    ASSERT_EQ(SQLRuntime::ConvertNativeToUxs(u("a\xE9"
                                               "c"),
                                             out, &settings),
              3);
    EXPECT_EQ(std::memcmp(out,
                          "a\xE9"
                          "c",
                          3),
              0);
    // U+4E2D has no Latin-1 form: it is replaced.
    const unsigned char big[] = {0x00, 'h', 0x4E, 0x2D};
    // The input length counts bytes, so 4 covers two UTF-16 units.
    settings.inputLength = 4;
    settings.flags = UXS_CONVERT_NO_TERMINATOR | UXS_CONVERT_BIG_ENDIAN;
    EXPECT_EQ(SQLRuntime::ConvertUtf16BytesToUxs(big, out, &settings), UXS_CHARACTERS_REPLACED);
    const unsigned char little[] = {'h', 0, 'i', 0};
    settings.flags = UXS_CONVERT_NO_TERMINATOR | UXS_CONVERT_LITTLE_ENDIAN;
    EXPECT_EQ(SQLRuntime::ConvertUtf16BytesToUxs(little, out, &settings), 2);
    EXPECT_EQ(std::memcmp(out, "hi", 2), 0);
}

TEST(SQLRuntimeServices, DayNumbersAndTimestamps) {
    int y, m, d, h, mi, s;
    ASSERT_EQ(SQLRuntime::DayNumberToDate(1, &y, &m, &d), 0);
    // Packs a date into one number as year, month, day: 1 January of year 1 gives 1 * 10000 + 1 *
    // 100 + 1 = 10101.
    EXPECT_EQ(y * 10000 + m * 100 + d, 10101);
    ASSERT_EQ(SQLRuntime::DayNumberToDate(719163, &y, &m, &d), 0);
    EXPECT_EQ(y * 10000 + m * 100 + d, 19700101);
    // Day numbers start at 1; a nonzero result reports a day outside the range.
    EXPECT_NE(SQLRuntime::DayNumberToDate(0, &y, &m, &d), 0);
    // 86399 = 23 * 3600 + 59 * 60 + 59, the last second of the first day counted from 1970-01-01.
    ASSERT_EQ(SQLRuntime::UnpackUtc(86399, &y, &m, &d, &h, &mi, &s), 0);
    EXPECT_EQ(y * 10000 + m * 100 + d, 19700101);
    EXPECT_EQ(h * 10000 + mi * 100 + s, 235959);
    EXPECT_NE(SQLRuntime::UnpackUtc(-1, &y, &m, &d, &h, &mi, &s), 0);
}

TEST(SQLRuntimeServices, DoublesMostSignificantByteFirst) {
    unsigned char bytes[8];
    SQLRuntime::DoubleIn(1.0, bytes);
    // 1.0 has sign 0, biased exponent 0x3FF and an empty fraction, so the bytes start 3F F0
    // whatever the byte order of the machine.
    const unsigned char one[8] = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes, one, 8), 0);
    SQLRuntime::DoubleIn(-2.5e300, bytes);
    EXPECT_EQ(SQLRuntime::DoubleOut(bytes), -2.5e300);
}
