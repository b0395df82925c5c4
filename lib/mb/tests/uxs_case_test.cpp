// Case conversion and character classes: in place, within the given length, with the
// expansions of full Unicode case mapping refused when they do not fit.
#include <string>

#include "mb/uxs_compare.h"
#include "uxs_text_fixture.h"

namespace {

using uxs_test::u;
using uxs_test::utft;

// Converts case in place and checks both the return code and the bytes left behind, first by the
// classic tables and then by Unicode rules in UTF-T mode. Tables of cases go through convert(),
// which works on a copy; the later tests call the class, strip and wide-character functions
// directly. The mode is global, so a test has to select it before the calls that depend on it.
class CaseTest : public uxs_test::TextTest {};

struct CaseCase {
    std::string in;
    int len;  // -2: the text's size
    int upper;
    // 0 after a conversion, -1 when the converted text does not fit into the given length.
    int result;
    std::string out;
};

std::string convert(const CaseCase &c, int &result) {
    // The conversion overwrites its input, so it gets a copy and the case stays intact for the
    // failure message.
    std::string buffer = c.in;
    int len = c.len == -2 ? static_cast<int>(buffer.size()) : c.len;
    result = UxsStringConvertCase(reinterpret_cast<unsigned char *>(buffer.data()), len, c.upper);
    return buffer;
}

TEST_F(CaseTest, ClassicByTables) {
    // The length of 3 leaves "def" alone. A zero byte inside the length ends the work as well:
    // "cd" behind it stays in lower case.
    const CaseCase cases[] = {
        {"abc\xE9", -2, 1, 0, "ABC\xC9"},
        {"ABC\xC9", -2, 0, 0, "abc\xE9"},
        {"abcdef", 3, 1, 0, "ABCdef"},
        {std::string("ab\0cd", 5), 5, 1, 0, std::string("AB\0cd", 5)},
        {"", 0, 1, 0, ""},
        {"a" + utft(0x4E2D) + "b", -2, 1, 0, "A" + utft(0x4E2D) + "B"},
    };
    for (const CaseCase &c : cases) {
        int result;
        EXPECT_EQ(convert(c, result), c.out) << c.in;
        EXPECT_EQ(result, c.result) << c.in;
    }
}

TEST_F(CaseTest, UtftByUnicodeRules) {
    useUtft();
    const std::string nApostrophe = utft(0x2BC) + "N";  // the upper case of U+0149
    // Only trailing blanks may be given up for an expansion. U+0149 with two blanks has 4 + 2 = 6
    // bytes and would need 5 + 2 = 7, so one blank goes; "ab" before it also makes 6 bytes needing
    // 7, but has no blank to lose.
    const CaseCase cases[] = {
        {"stra" + utft(0xDF) + "e", -2, 1, 0, "STRASSE"},  // shorter: the rest is cut off
        {utft(0xC4) + "rger", -2, 0, 0, utft(0xE4) + "rger"},
        {"x" + utft(0x3A3), -2, 0, 0, "x" + utft(0x3C3)},
        {utft(0x149), -2, 1, -1, ""},                // five bytes do not fit into four
        {utft(0x149) + " ", -2, 1, 0, nApostrophe},  // ... unless only blanks are lost
        {utft(0x149) + "  ", -2, 1, 0, nApostrophe + " "},
        {"ab" + utft(0x149), -2, 1, -1, ""},
    };
    for (const CaseCase &c : cases) {
        int result;
        std::string out = convert(c, result);
        EXPECT_EQ(result, c.result) << c.in;
        // After a refusal only the return code is checked, not what the buffer holds.
        if (c.result == 0) {
            // The string object keeps its old size when the result is shorter, so the comparison
            // goes only as far as the first zero.
            EXPECT_EQ(std::string(out.c_str()), c.out) << c.in;
        }
    }
}

TEST_F(CaseTest, UtftTerminatedTextKeepsItsTerminator) {
    useUtft();
    unsigned char text[12] = "abc";
    // The length covers the whole array, including the zeros after "abc".
    EXPECT_EQ(UxsStringConvertCase(text, sizeof text, 1), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(text), "ABC");
    std::string s = utft(0xE9) + "x";
    std::vector<unsigned char> buffer(s.begin(), s.end());
    // The terminator is counted in the length passed below, and must still be the last byte
    // afterwards.
    buffer.push_back(0);
    EXPECT_EQ(ICUUxsStringConvertCase(buffer.data(), static_cast<int>(buffer.size()), 1), 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.end() - 1), utft(0xC9) + "X");
    EXPECT_EQ(buffer.back(), 0);
}

struct ClassCase {
    std::string c;
    bool utftMode;
    int lower;
    int upper;
};

TEST_F(CaseTest, LetterClasses) {
    const ClassCase cases[] = {
        {"a", false, 1, 0},       {"Z", false, 0, 1},       {"1", false, 0, 0},
        {"\xE9", false, 1, 0},    {"\xC9", false, 0, 1},    {"a", true, 1, 0},
        {utft(0xE4), true, 1, 0}, {utft(0xC4), true, 0, 1}, {utft(0x4E2D), true, 0, 0},
    };
    for (const ClassCase &c : cases) {
        // Set for each case, because the table mixes classic single bytes such as \xE9 with UTF-T
        // forms.
        UxsSetMode(c.utftMode ? UXS_MODE_UTFT : UXS_MODE_CLASSIC);
        // Compared as truth values, so any nonzero answer counts as yes.
        EXPECT_EQ(UxsIsLower(u(c.c)) != 0, c.lower != 0) << c.c;
        EXPECT_EQ(UxsIsUpper(u(c.c)) != 0, c.upper != 0) << c.c;
    }
    useUtft();
    EXPECT_EQ(ICUIsSpace(u(utft(0x2003))), 1);
    EXPECT_EQ(ICUIsSpace(u(utft(0x4E2D))), 0);
    EXPECT_NE(UxsWCIsSpace(0x9BBCC003u), 0);  // U+2003 em space
    EXPECT_NE(UxsWCIsSpace(' '), 0);
}

TEST_F(CaseTest, StripCutsTrailingSpace) {
    // With nothing but space the cut has to reach the first element and stop there.
    UxsWideChar blanks[] = {' ', ' ', '\t', 0};
    UXSwcsstrip(blanks);
    EXPECT_EQ(blanks[0], 0u);
    // The blank between the letters stays; the cut falls at index 3, behind the b.
    UxsWideChar text[] = {'a', ' ', 'b', ' ', ' ', 0};
    UXSwcsstrip(text);
    EXPECT_EQ(text[2], static_cast<UxsWideChar>('b'));
    EXPECT_EQ(text[3], 0u);
}

TEST_F(CaseTest, WideCaseBySingleByteLocale) {
    EXPECT_EQ(_UXSwc_toupper('a'), static_cast<UxsWideChar>('A'));
    EXPECT_EQ(_UXSwc_tolower(0xC9), 0xE9u);
    EXPECT_EQ(_UXSwc_toupper(0x9BBC8100u | 0x69u), 0x9BBC8169u);  // unchanged without a single-byte locale
    // Has to come after the check above, which expects the wide form to stay unchanged while no
    // single-byte rules are set.
    useSingleByteRules();
    UxsWideChar upper = _UXSwc_toupper(0x9BBC81E9u);  // é in UTF-T form, by its Latin-1 code
    // Compared by its native code, so the test does not depend on which wide form is returned.
    EXPECT_EQ(UXSuxswc2extwc(upper), 0xC9u);
}

}  // namespace
