// Single-byte case, space and digit tables: the built-in ISO 8859-1 rules, the comparisons
// on them, and character table files that change them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "al_1/tests/config_fixture.h"
#include "mb/uxs_iso.h"

namespace {

// Checks the case mapping, the space and digit sets and the byte comparisons, which share tables
// that last as long as the process. The first tests use the built-in rules; the IsoFiles tests
// write table files into a test installation, load them with init_iso() and look at the changed
// answers and at the log on stderr. Loading adds to the tables instead of replacing them, so the
// order of loads matters, and the check for a still empty space set needs a process in which
// nothing has filled it.
TEST(IsoTables, BuiltInLetterRules) {
    struct Case {
        int c, upper, lower, is_lower, is_upper;
    } cases[] = {
        {'a', 'A', 'a', 1, 0},    {'Z', 'Z', 'z', 0, 1},    {0xE9, 0xC9, 0xE9, 1, 0},
        {0xC9, 0xC9, 0xE9, 0, 1}, {0xDF, 0xDF, 0xDF, 0, 0}, {0xFF, 0xFF, 0xFF, 0, 0},
        {'1', '1', '1', 0, 0},    {0xD7, 0xD7, 0xD7, 0, 0}, {0xF7, 0xF7, 0xF7, 0, 0},
    };
    // 0xDF and 0xFF are small letters without a capital in ISO 8859-1, so they map to themselves
    // and count as neither case. 0xD7 and 0xF7 lie 0x20 apart like a letter pair but are the
    // multiplication and division signs.
    for (const Case &c : cases) {
        EXPECT_EQ(_iso_toupper(c.c), c.upper) << c.c;
        EXPECT_EQ(_iso_tolower(c.c), c.lower) << c.c;
        EXPECT_EQ(_iso_islower(c.c) != 0, c.is_lower != 0) << c.c;
        EXPECT_EQ(_iso_isupper(c.c) != 0, c.is_upper != 0) << c.c;
    }
    EXPECT_EQ(UxsIsoToLower(0x1C9), 0xE9);  // only the low byte counts
}

TEST(IsoTables, SpaceAndDigitSetsFilledOnDemand) {
    // The blank is no space until init_iso_defaults() has run, so this check has to come first.
    EXPECT_EQ(_iso_isspace(' '), 0);
    init_iso_defaults();
    for (int c : {' ', '\t', '\r', '\n', '\v', '\f'}) EXPECT_NE(_iso_isspace(c), 0) << c;
    EXPECT_EQ(_iso_isspace('x'), 0);
    EXPECT_NE(_iso_isdigit('7'), 0);
    EXPECT_EQ(_iso_isdigit('a'), 0);
    set_iso_digit('a', 1);
    EXPECT_NE(_iso_isdigit('a'), 0);
    set_iso_digit('a', 0);
    EXPECT_EQ(_iso_isdigit('a'), 0);
}

TEST(IsoTables, Comparisons) {
    EXPECT_EQ(_iso_strncmp("abc", "abd", 0), 0);
    EXPECT_LT(_iso_strncmp("abc", "abd", 3), 0);
    EXPECT_EQ(_iso_strncmp("abc", "abd", 2), 0);
    EXPECT_GT(_iso_strcmp("\xE9", "z"), 0);  // unsigned bytes
    // Folding goes through the case tables, so accented capitals match their small letters too.
    EXPECT_EQ(_iso_stricmp("\xC9t\xC9", "\xE9T\xE9"), 0);
    // When one text is the start of the other, the result is the first extra byte, negative if the
    // second text is longer: 0 - 'd' = -100.
    EXPECT_EQ(_iso_Strcmp("abc", "abcd", 3, 4), -'d');
    EXPECT_EQ(_iso_Strcmp("abcd", "abc", 4, 3), 'd');
    // The lengths bound the comparison, so the differing third letters are not reached.
    EXPECT_EQ(_iso_Strcmp("abc", "abx", 2, 2), 0);
    EXPECT_EQ(_iso_Stricmp("ABC", "abc", 3, 3), 0);
    EXPECT_EQ(iso_charcmp('b', 'a'), 1);
}

TEST(IsoTables, AsciiStringConversionLeavesOtherBytes) {
    char text[] = "JoE\xC9";
    // This call returns the end of the text, the counted one below its start. 0xC9 stays although
    // _iso_tolower() would change it.
    EXPECT_EQ(UxsAsciiStringToLower(text), text + 4);
    EXPECT_STREQ(text, "joe\xC9");
    char n[] = "abcdef";
    EXPECT_EQ(UxsAsciiStringNToUpper(n, 3), n);
    EXPECT_STREQ(n, "ABCdef");
}

class IsoFiles : public ConfigFixture {
protected:
    void SetUp() override {
        ConfigFixture::SetUp();
        // An inherited SH_TABLE would name another fallback file than shift.tab.
        unsetenv("SH_TABLE");
        use_installation();
    }
    void table(const std::string &name, const std::string &content) { dir_.write("inst/lib/nlsinf/" + name, content); }
    // Returns what the load wrote to stderr; the table changes stay in force afterwards.
    std::string load(const char *locale) {
        testing::internal::CaptureStderr();
        init_iso(locale);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(IsoFiles, LocaleFileWithPairsDigitsSpacesAndBadLines) {
    table("ISO-8859-2",
          "# Latin 2\n"
          "(shift)\n"
          "\\0xB1 \\0xA1\n"
          "  \\0xE9 \\0xE9\n"
          "a b c\n"
          "(end)\n"
          "q Q\n"
          "(digit)\n"
          "\\0xB2\n"
          "(space)\n"
          "(clear)\n"
          "\\s\n"
          "(end)\n");
    // Pairs are written lower case first, so 0xB1 gets 0xA1 as its capital and the reverse mapping
    // follows from the same line.
    std::string log = load("ISO-8859-2");
    EXPECT_EQ(_iso_toupper(0xB1), 0xA1);
    EXPECT_EQ(_iso_tolower(0xA1), 0xB1);
    EXPECT_NE(_iso_islower(0xB1), 0);
    // A pair of one character removes its entries.
    EXPECT_EQ(_iso_tolower(0xE9), 0xE9);
    EXPECT_EQ(_iso_islower(0xE9), 0);
    EXPECT_EQ(_iso_toupper(0xE9), 0xE9);
    // Outside a reading mode data lines change nothing.
    EXPECT_EQ(_iso_toupper('q'), 'Q');
    EXPECT_NE(_iso_isdigit(0xB2), 0);
    // The digit section adds 0xB2 to the built-in digits, since it has no clear line.
    EXPECT_NE(_iso_isdigit('5'), 0);
    EXPECT_NE(_iso_isspace(' '), 0);
    EXPECT_EQ(_iso_isspace('\t'), 0);  // cleared, only the blank came back
    // The line with three characters is reported and skipped. The number counts comment and
    // section lines too, which makes it 5.
    EXPECT_NE(log.find("Error at line 5 of"), std::string::npos) << log;
    EXPECT_NE(log.find("ISO-8859-2"), std::string::npos) << log;
}

TEST_F(IsoFiles, ShiftTableWhenTheLocaleHasNoFile) {
    table("shift.tab", "x \\0xD7\n");
    // No file bears the locale's name, so the fallback table is read; SH_TABLE replaces the name
    // of that fallback.
    load("NOFILE");
    EXPECT_EQ(_iso_toupper('x'), 0xD7);
    setenv("SH_TABLE", "own.tab", 1);
    table("own.tab", "y \\0xF7\n");
    load("NOFILE");
    EXPECT_EQ(_iso_toupper('y'), 0xF7);
    EXPECT_EQ(_iso_toupper('x'), 0xD7);  // loading adds to what is there
}

TEST_F(IsoFiles, DebugTraceAndTablePrint) {
    table("TRACE", "(debug on)\n(shift)\nk K\n(debug off)\n");
    std::string log = load("TRACE");
    EXPECT_NE(log.find("Debug set on for"), std::string::npos) << log;
    EXPECT_NE(log.find("Reading shift table...\n"), std::string::npos);
    // The trace gives the pair as decimal codes: 'k' is 107 and 'K' is 75.
    EXPECT_NE(log.find("L=107, U= 75\n"), std::string::npos);
    EXPECT_NE(log.find("Debug set off for"), std::string::npos);
    EXPECT_EQ(log.find("Final result after loading the tables:"), std::string::npos);  // trace was off at the end
    // This file leaves the trace on, which is what brings out the final table.
    table("TRACE2", "(debug on)\n");
    log = load("TRACE2");
    EXPECT_NE(
        log.find("Final result after loading the tables:\n----+---------+--------+---\nCH# | LOWER   | UPPER  + SD\n"),
        std::string::npos);
    EXPECT_NE(log.find(" 65 |  97 (a) |  65 (A) |   \n"), std::string::npos) << log;
    // The blank has no case entries, shown as 0, but carries the space mark.
    EXPECT_NE(log.find(" 32 |   0 ( ) |   0 ( ) | s \n"), std::string::npos);
}

TEST_F(IsoFiles, MissingFilesChangeNothing) {
    load("NOTHERE");
    // With neither a locale file nor a fallback, the built-in letters and the default spaces still
    // hold.
    EXPECT_EQ(_iso_toupper('a'), 'A');
    EXPECT_NE(_iso_isspace(' '), 0);
}

}  // namespace
