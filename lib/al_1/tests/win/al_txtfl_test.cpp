// Keyed text files of the installation: lines, escapes, reported lines and the reader's stops.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "al_1/al_txtfl.h"
#include "al_1/al_txtfl_parse.h"
#include "al_1/qve_roots.h"
#include "temp_dir.h"

namespace {

// Checks the text file reader from the single line up to the whole file. The line parser splits
// off the key and leaves escapes in the text as written; decoding is a separate step, and the
// callback receives decoded text. A file is named by a prefix and a character with a 0 between
// them, so "T" and '1' give lib/textinf/T01 below the root, which the fixture points at a
// temporary folder.
TEST(TextFileLine, KeysTextsAndWhatIsSkippedOrReported) {
    const struct {
        std::string line;
        TxtflLine kind;
        const char *key;
        const char *text;
    } cases[] = {
        {"ABC0001 \"\\\"hi\\\"\\n\"", TxtflLine::ENTRY, "ABC0001", "\\\"hi\\\"\\n"},
        {"\t K\t\"a b\" trailing", TxtflLine::ENTRY, "K", "a b"},
        {"", TxtflLine::SKIPPED, "", ""},
        {"   \t", TxtflLine::SKIPPED, "", ""},
        {"  # comment \"x\"", TxtflLine::SKIPPED, "", ""},
        {"key-only", TxtflLine::EOF_AFTER_KEY, "key-only", ""},
        {"key-only   ", TxtflLine::EOF_AFTER_KEY, "key-only", ""},
        {"K text", TxtflLine::UNEXPECTED_CHAR, "K", ""},
        {"K \"open", TxtflLine::EOF_IN_TEXT, "K", ""},
        {"K \"ends in a backslash\\", TxtflLine::EOF_IN_TEXT, "K", ""},
        {"K \"\x9B"
         "a\"b\"",
         TxtflLine::ENTRY, "K",
         "\x9B"
         "a\"b"},  // the quote inside a UXS character
    };
    for (const auto &c : cases) {
        std::string key, text;
        EXPECT_EQ(al_txtfl_parse_line(c.line.data(), c.line.size(), key, text), c.kind) << c.line;
        // The key is compared for failed lines too, as it is already read when the text turns out
        // bad. A skipped line has none.
        if (c.kind != TxtflLine::SKIPPED) {
            EXPECT_EQ(key, c.key) << c.line;
        }
        if (c.kind == TxtflLine::ENTRY) {
            EXPECT_EQ(text, c.text) << c.line;
        }
    }
    EXPECT_EQ(al_txtfl_decode("\\\"hi\\\"\\n"), "\"hi\"\n");
    // Decoded text is cut at 255 characters, here from 300.
    EXPECT_EQ(al_txtfl_decode(std::string(300, 'x')).size(), 255u);
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// A result other than 0 ends the reading and becomes the result of al_txtfl_read; the key STOP
// gives 7.
int collect(void *data, const char *key, const char *text) {
    static_cast<Entries *>(data)->emplace_back(key, text);
    return std::string(key) == "STOP" ? 7 : 0;
}

class TextFile : public ::testing::Test {
protected:
    void SetUp() override { set_qve(installation_.path().c_str()); }
    zamo_test::TempDir installation_;
};

TEST_F(TextFile, ReadsEveryEntryInOrderAndSkipsBadLines) {
    installation_.write("lib/textinf/EV_ABC02",
                        "# templates\n"
                        "ABC0001 \"\\\"hi\\\"\\n\"\n"
                        "key-only\n"
                        "ABC0002 no quote\n"
                        "\n"
                        "ABC0003 \"last\"\r\n");
    Entries entries;
    // The two bad lines are left out without turning the result into an error, and the carriage
    // return after the last entry does not reach its text.
    EXPECT_EQ(al_txtfl_read(&entries, collect, "EV_ABC", '2'), 0);
    EXPECT_EQ(entries, (Entries{{"ABC0001", "\"hi\"\n"}, {"ABC0003", "last"}}));
}

TEST_F(TextFile, ACallbackStopsTheReading) {
    installation_.write("lib/textinf/T01", "A \"1\"\nSTOP \"2\"\nB \"3\"\n");
    Entries entries;
    EXPECT_EQ(al_txtfl_read(&entries, collect, "T", '1'), 7);
    // The entry that stops the reading has itself been delivered; B is not reached.
    EXPECT_EQ(entries.size(), 2u);
}

TEST_F(TextFile, NoCallbackOrNoFile) {
    installation_.write("lib/textinf/T01", "A \"1\"\n");
    Entries entries;
    EXPECT_EQ(al_txtfl_read(&entries, nullptr, "T", '1'), -1);
    EXPECT_EQ(al_txtfl_read(&entries, collect, "T", '9'), -1);
    EXPECT_TRUE(entries.empty());
}

TEST_F(TextFile, TheDumpShowsEachEntryPrintable) {
    installation_.write("lib/textinf/T01", "KEY \"a\\tb\"\nLONG \"" + std::string(200, 'y') + "\"\n");
    testing::internal::CaptureStdout();
    int result = al_txtfl_dump("T", '1');
    std::fflush(stdout);
    std::string shown = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 0);
    // Keys are padded to 16 columns, the decoded tab is shown as an escape again, and 200
    // characters are cut to 110.
    EXPECT_EQ(shown, "Contents of textfile T01\n\nKEY             \"a\\tb\"\nLONG            \"" +
                         std::string(110, 'y') + "\"\n");
}

}  // namespace
