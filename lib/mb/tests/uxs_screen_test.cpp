// Screen text: escape sequences take no columns, widths follow the mode (a CJK ideograph
// is two columns in UTF-T mode), positions by column, fitting, reversal and mirroring.
#include <cstdio>
#include <string>
#include <vector>

#include "mb/uxs_screen.h"
#include "uxs_text_fixture.h"

namespace {

using uxs_test::u;
using uxs_test::utft;

// Checks how UXS text maps to screen columns, from single escape characters up to fitted, reversed
// and mirrored lines. The base fixture starts each test in classic mode with ISO rules, and a test
// that needs Unicode widths calls useUtft first. TearDown puts back the mode, locale flags and
// converter, but not the mirror characters, so the mirroring test has to reset those itself.
class ScreenTest : public uxs_test::TextTest {};

// The size counts zero bytes inside the string too, so stopping at one is left to the measured
// function.
int width(const std::string &s) { return UxsStringDisplayWidth(u(s), static_cast<int>(s.size())); }

TEST_F(ScreenTest, EscapeSequencesByKind) {
    struct Case {
        std::vector<UxsWideChar> chars;
        // One result per character: 1 for the escape that opens a sequence, 2 for a character
        // inside it, 0 for ordinary text.
        std::vector<int> results;
    };
    const Case cases[] = {
        {{0x1B, '3', 'a'}, {1, 2, 0}},                                                 // ends with its second character
        {{0x1B, 'd', 'x', 'A'}, {1, 2, 2, 0}},                                         // one parameter
        {{0x1B, 20, 'x', 'y', 'z'}, {1, 2, 2, 2, 0}},                                  // two parameters
        {{0x1B, 22, 'a', 'b', '#', 'p', 'q', 'r', 's'}, {1, 2, 2, 2, 2, 2, 2, 2, 0}},  // '#' - 32 = 3 more
        {{0x1B, 'z', 'a'}, {1, 0, 0}},                                                 // no sequence of that kind
        {{'a', 0x1B, 0x1B}, {0, 1, 0}},
    };
    for (const Case &c : cases) {
        // Both variables carry the sequence from one call to the next, so they must start at 0 for
        // each text. After ESC 22, 'a' and 'b' are parameters and '#' (35) announces 35 - 32 = 3
        // more, so 'p', 'q' and 'r' give 2 and 's' gives 0.
        int state = 0, count = 0;
        for (size_t i = 0; i < c.chars.size(); ++i)
            EXPECT_EQ(UxsEscSequence(c.chars[i], &state, &count), c.results[i]) << "character " << i;
    }
}

TEST_F(ScreenTest, ClassicWidths) {
    // Literals are split after a hex escape because the compiler takes every hex digit that
    // follows: "\x1bd" would be one number. In the first row ESC, 'd' and 'x' take no column and
    // 'A' takes one.
    const std::pair<std::string, int> cases[] = {
        {"\x1b"
         "dxA",
         1},
        {"abc", 3},
        {"a\x80\x8A", 3},  // line-drawing characters: one column
        {"a\x8B\x9A"
         "b",
         2},  // code features: none
        {"a\t\x7f", 1},
        {"ab\0cd", 2},
    };
    for (const auto &[text, columns] : cases) EXPECT_EQ(width(text), columns) << text;
    EXPECT_EQ(UxsMbsWidthN(u("abcdef"), 4), 4);
    EXPECT_EQ(UxsWcWidth(0x9B), 0);
    EXPECT_EQ(UxsWcWidth(0x8A), 1);
    EXPECT_GE(UxsWcWidth(0xE9), 1);
}

TEST_F(ScreenTest, UtftWidthsByUnicodeProperties) {
    useUtft();
    const std::pair<std::string, int> cases[] = {
        {"abc", 3},
        {utft(0x4E2D) + utft(0x6587), 4},  // CJK ideographs: two columns each
        {"e" + utft(0x301), 1},            // a combining accent: none
        {utft(0xFF21), 2},                 // fullwidth A
        {"\x1b"
         "dxA",
         1},
        {"a\x80"
         "b\x8C",
         3},  // line-drawing one column, code feature none
        {"a" + utft(0x4E2D) + std::string("\0zz", 3), 3},
    };
    for (const auto &[text, columns] : cases) EXPECT_EQ(width(text), columns) << text;
    EXPECT_EQ(UxsStringDisplayWidth(u("ab" + utft(0x4E2D)), 2), 2);  // the length limits the text
    // UxsCharDisplayWidth takes the Unicode value itself, while a wide string holds the four UTF-T
    // bytes packed into one number.
    EXPECT_EQ(UxsCharDisplayWidth(0x4E2D), 2);
    EXPECT_EQ(UxsCharDisplayWidth(0x0301), 0);
    EXPECT_EQ(UxsCharDisplayWidth(0x0007), 0);
    // Compared with the setting rather than a fixed number, so the test holds for either width of
    // ambiguous characters.
    EXPECT_EQ(UxsCharDisplayWidth(0x00B1), UxsGetWidthOfAmbiguousEastAsianWidth());  // ambiguous
    // 0x4E2D splits into 1, 0x1C and 0x2D (two groups of seven bits at the end); added to 0xBC,
    // 0x80 and 0x80 they give the bytes BD 9C AD behind the lead byte 9B.
    const UxsWideChar wide[] = {'a', 0x9BBD9CADu, 0};                                // a and U+4E2D
    // A count of 0 sets no limit: 1 + 2 = 3 columns. A count of 1 measures only the 'a'.
    EXPECT_EQ(UxsWcStringDisplayWidth(wide, 0), 3);
    EXPECT_EQ(UxsWcStringDisplayWidth(wide, 1), 1);
}

TEST_F(ScreenTest, ScreenPositions) {
    const UxsWideChar two[] = {'a', 'b', 0};
    int columns[4] = {-1, -1, -1, -1};
    // Two characters are there and four are asked for; with this flag each missing one counts as a
    // column, 2 + 2 = 4. Without it the same request gives -1.
    EXPECT_EQ(UxsWcsScreenPostion(two, 4, columns, UXS_SCREEN_COUNT_MISSING), 4);
    EXPECT_EQ(columns[0], 1);
    EXPECT_EQ(columns[1], 1);
    EXPECT_EQ(UxsWcsScreenPostion(two, 4, nullptr, 0), -1);
    EXPECT_EQ(UxsWcsScreenPostion(two, 1, nullptr, 0), 1);
    const UxsWideChar escaped[] = {0x1B, 'd', 'x', 'A', 'B', 0};
    EXPECT_EQ(UxsWcsScreenPostion(escaped, 5, nullptr, 0), 2);
    int reached = 0;
    // Columns count from 0 and the result is a character index: the sequence fills indexes 0 to 2,
    // 'A' is column 0 at index 3, 'B' column 1 at index 4. The columns through 'B' make 2.
    EXPECT_EQ(_UXSwcs_strpos(escaped, 1, &reached), 4);
    EXPECT_EQ(reached, 2);
    EXPECT_EQ(UXSwcs_strpos(escaped, 5), -1);
    EXPECT_EQ(UXSmbs_scrpos(u("abc"), 3, 2), 2);
    EXPECT_EQ(UXSmbs_strpos(u("abc"), 3, 1), 1);
    EXPECT_EQ(UXSmbs_strpos(u("abc"), 3, 5), -1);         // the text fills its bytes
    EXPECT_EQ(UXSmbs_strpos(u("abc\0\0\0\0"), 8, 5), 5);  // positions after the text: a column each
    EXPECT_EQ(UXSmbs_strpos(u("abc"), 4, 5), -1);         // not enough bytes left
    EXPECT_EQ(UXSmbs_strpos(u("abc"), 0, 0), -1);
}

TEST_F(ScreenTest, FitsTextIntoColumns) {
    struct Case {
        std::string in;
        // The room is in bytes of output, cols in screen columns; whichever runs out first ends
        // the copying. The expected copied count leaves out fill blanks and escape sequences.
        int room;
        int cols;
        int flags;
        int copied;
        std::string out;
    };
    const std::string cjk = utft(0x4E2D);
    const Case cases[] = {
        {"abcdef", 20, 3, 0, 3, "abc"},
        {"ab", 20, 4, UXS_DISPLAY_FILL, 2, "ab  "},
        {"ab\ncd", 20, 9, 0, 2, "ab"},
        {"\x1b"
         "dxab",
         20, 2, 0, 2,
         "\x1b"
         "dxab"},
        {"\x1b"
         "dxab",
         20, 2, UXS_DISPLAY_NO_ESCAPES, 2, "ab"},
        {"a\x8C"
         "b\x81",
         20, 5, UXS_DISPLAY_NO_FEATURES | UXS_DISPLAY_NO_LINE_CHARS, 2, "ab"},
        {"abc", 3, 9, 0, 3, "abc"},  // no room for the terminator
    };
    for (const Case &c : cases) {
        // The 0xEE filling shows a write past the room, so the buffer must stay longer than the
        // largest room, 20.
        std::vector<unsigned char> out(32, 0xEE);
        unsigned char *end = nullptr;
        int copied = UXSdisplay(out.data(), u(c.in), static_cast<int>(c.in.size()), c.room, c.cols, &end, '>', c.flags);
        EXPECT_EQ(copied, c.copied) << c.in;
        // The text is taken up to end, not up to a zero, because a full room leaves no terminator.
        EXPECT_EQ(std::string(out.data(), end), c.out) << c.in;
        EXPECT_EQ(out[static_cast<size_t>(c.room)], 0xEE) << c.in;  // nothing beyond the room
    }
    useUtft();
    std::vector<unsigned char> out(32, 0);
    unsigned char *end = nullptr;
    std::string text = "a" + cjk + "b";
    // 'a' uses the first column and the ideograph needs two where one is left, so the marker '>'
    // fills it. The marker is not counted as copied.
    EXPECT_EQ(UXSdisplay(out.data(), u(text), static_cast<int>(text.size()), 20, 2, &end, '>', 0), 1);
    EXPECT_EQ(std::string(out.data(), end), "a>");  // the wide character does not fit into one column
}

TEST_F(ScreenTest, ReversesForRightToLeft) {
    const std::string in =
        "A\x8C"
        "B\x8D"
        "C";
    std::vector<unsigned char> out(in.size() + 1);
    // A plain reversal would put 0x8D before 0x8C. The two are exchanged as well, so 0x8C still
    // comes first in the result.
    unsigned char *end = UXSreverse_uxsmbs(out.data(), u(in), static_cast<int>(in.size()));
    EXPECT_EQ(std::string(out.data(), end),
              "C\x8C"
              "B\x8D"
              "A");
    const std::string mixed = "ab" + utft(0x4E2D) +
                              "\x1b"
                              "dxc";
    std::vector<unsigned char> back(mixed.size() + 1);
    // The four bytes of the ideograph and the sequence ESC 'd' 'x' move as units and keep their
    // inner order; reversing single bytes would destroy both.
    end = UXSreverse_uxsmbs(back.data(), u(mixed), static_cast<int>(mixed.size()));
    EXPECT_EQ(std::string(back.data(), end),
              "c\x1b"
              "dx" +
                  utft(0x4E2D) + "ba");
}

TEST_F(ScreenTest, MirrorsBracketPairs) {
    std::string text = "a(b)c<d>:";
    EXPECT_EQ(UXSmirror(reinterpret_cast<unsigned char *>(text.data()), static_cast<int>(text.size())), 9);
    EXPECT_EQ(text, "a)b(c>d<:");
    // With "empty" no character has a partner: the call returns 0 and leaves the text alone.
    UXSset_mirror_characters("empty");
    text = "(x)";
    EXPECT_EQ(UXSmirror(reinterpret_cast<unsigned char *>(text.data()), 3), 0);
    EXPECT_EQ(text, "(x)");
    // Pairs are separated by ':', and each works both ways: 'a' becomes 'b' and 'b' becomes 'a'.
    UXSset_mirror_characters("ab:AB");
    text = "abAB";
    UXSmirror(reinterpret_cast<unsigned char *>(text.data()), 4);
    EXPECT_EQ(text, "baBA");
    // Null brings back the built-in pairs, which also keeps this test's pairs from reaching later
    // tests.
    UXSset_mirror_characters(nullptr);
    text = "[";
    UXSmirror(reinterpret_cast<unsigned char *>(text.data()), 1);
    EXPECT_EQ(text, "]");
}

TEST_F(ScreenTest, DiagnosticPrint) {
    testing::internal::CaptureStderr();
    // Piece by piece: 0x01 prints as ^A, %d as 5, 0x8C as CF(1), the escape sequence as [ESC:dq]
    // and 0xE9 as <e9>.
    EXPECT_EQ(UXSprintf(2,
                        "x\x01%d\x8C\x1b"
                        "dq\xE9",
                        5),
              0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "x^A5CF(1)[ESC:dq]<e9>");
    testing::internal::CaptureStderr();
    EXPECT_EQ(UXSprintf(3, "%s!", "ok"), 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ok!");
    // A '%' inside a four-byte character is no conversion.
    testing::internal::CaptureStderr();
    EXPECT_EQ(UXSprintf(0, "\x9B\x41%\x42%d", 7), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\x9B\x41%\x42"
              "7");
    testing::internal::CaptureStderr();
    // With 1 as first argument the text goes out in the current converter's character set, so the
    // four-byte form becomes the single byte 0xE9. TearDown restores the converter.
    UxsSetCurrentConverterIndex(UxsFindConverter("ISO88591"));
    EXPECT_EQ(UXSprintf(1, "caf%s", uxs_test::utft(0xE9).c_str()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "caf\xE9");
    std::string longText(3000, 'z');
    testing::internal::CaptureStderr();
    UXSprintf(0, "%s", longText.c_str());
    // Long output is cut at 1023 bytes, not refused.
    EXPECT_EQ(testing::internal::GetCapturedStderr().size(), 1023u);
}

}  // namespace
