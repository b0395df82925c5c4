// The data-language table from a file's text, the fatal file errors, and the lookups of
// the date-and-currency formats.
#include <gtest/gtest.h>

#include <string>

#include "al_1/data_langs.h"
#include "al_1/runtime_settings.h"
#include "al_1/user_info.h"
#include "user_fixture.h"

namespace {

// Reads a table from text and returns what was logged meanwhile; the return code of the read goes
// out through result, which must not be null. The table stays in place for the lookups that
// follow.
std::string readBuffer(const char *text, int *result) {
    testing::internal::CaptureStderr();
    *result = read_data_langs_from_buffer(text);
    return testing::internal::GetCapturedStderr();
}

// A line with an unknown status is logged and left out, yet the read still returns 0. The other
// three lines take the indexes 0, 1 and 2 in file order, the hidden one included.
TEST(DataLangs, BaseActiveHiddenAndAnInvalidStatus) {
    int result = 0;
    std::string log = readBuffer("en_US:b\nnl_NL:a\nde_DE:+\nfr_FR:x\n", &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(log.find("Invalid status x at language fr_FR in data_langs"), std::string::npos) << log;
    // en_US and nl_NL make 2; de_DE, hidden by its '+', is counted only in the 3 of the next line.
    EXPECT_EQ(get_no_data_langs(), 2);
    EXPECT_EQ(get_no_data_langs_with_hidden(), 3);
    EXPECT_STREQ(get_data_lang(2), "de_DE");
    EXPECT_EQ(get_data_lang_ix("de_DE"), -1);  // hidden languages are not found
    // The lookup ignores case: NL_nl finds nl_NL.
    EXPECT_EQ(get_data_lang_ix("NL_nl"), 1);
    EXPECT_STREQ(get_base_data_lang(), "en_US");

    // The index is a cursor that the caller starts at 0 and the walk moves on. Unlike the lookup
    // by code, the walk does return the hidden de_DE, and it leaves the cursor at 3, the number of
    // entries.
    int index = 0;
    char *code = nullptr;
    char status = 0;
    std::string walked;
    while (get_next_data_lang(&index, &code, &status) == 1) walked += std::string(code) + status + ",";
    EXPECT_EQ(walked, "en_USb,nl_NLa,de_DE+,");
    EXPECT_EQ(index, 3);
}

// Leading blanks and tabs, comment lines, empty lines and text after the status do not disturb the
// read. The first language kept has index 0 although it stands on the second line.
TEST(DataLangs, NormalisedCodesCommentsAndBlanks) {
    int result = 0;
    readBuffer("# languages\n   nl:b\n\t en_us:a  trailing\n\n", &result);
    ASSERT_EQ(result, 0);
    // A code without a country is padded with blanks to five characters.
    EXPECT_STREQ(get_data_lang(0), "nl   ");
    EXPECT_STREQ(get_data_lang(1), "en_US");
    // Room for the five characters of a code and the terminator.
    char out[6];
    normalise_data_lang("EN_us", out);
    EXPECT_STREQ(out, "en_US");
}

// Nothing is read here, so these answers hold without a table: the undefined language has an index
// of its own outside the table, and a bad index yields a marker text, not a null pointer.
TEST(DataLangs, UndefinedAndErroneousIndexes) {
    EXPECT_STREQ(get_data_lang(DATA_LANG_UND_INDEX), "und  ");
    EXPECT_STREQ(get_data_lang(-1), "<erroneous language index>");
    EXPECT_EQ(get_data_lang_ix("UND  "), DATA_LANG_UND_INDEX);
    int index = 0;
    EXPECT_EQ(get_next_data_lang(&index, nullptr, nullptr), -1);
    EXPECT_EQ(get_current_data_lang_ix(), -1);
}

// Index 1 is nl_NL. A refused code returns 1, and a known one is accepted in another case. The
// migration code of a language is its own code until one is set.
TEST(DataLangs, CurrentLanguageAndMigration) {
    int result = 0;
    readBuffer("en_US:b\nnl_NL:a\n", &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(set_current_data_lang("xx"), 1);
    EXPECT_EQ(set_current_data_lang("NL_NL"), 0);
    EXPECT_EQ(get_current_data_lang_ix(), 1);
    EXPECT_STREQ(get_current_data_lang(), "nl_NL");
    EXPECT_STREQ(get_data_lang_migration(1), "nl_NL");
    // The 1 returned here goes with a code that was stored, as the next line shows; it does not
    // mean refusal as it does for set_current_data_lang. The code is padded as in the table, and
    // index 0 keeps its own.
    EXPECT_EQ(set_data_lang_migration(1, "nl"), 1);
    EXPECT_STREQ(get_data_lang_migration(1), "nl   ");
    EXPECT_STREQ(get_data_lang_migration(0), "en_US");
    EXPECT_STREQ(get_data_lang_migration(DATA_LANG_UND_INDEX), "und  ");
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. The message need only be a part of the log.
struct FatalCase {
    const char *name;
    const char *text;
    const char *message;
};

class DataLangFatal : public testing::TestWithParam<FatalCase> {};

// A fatal file error is logged and leaves no partial table behind.
TEST_P(DataLangFatal, LoggedAndNoTable) {
    int result = 0;
    std::string log = readBuffer(GetParam().text, &result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(log.find(GetParam().message), std::string::npos) << log;
    // After a fatal error the counts are -1, not 0, which tells a missing table from an empty one.
    EXPECT_EQ(get_no_data_langs(), -1);
    EXPECT_EQ(get_no_data_langs_with_hidden(), -1);
    EXPECT_STREQ(get_data_lang(0), "<erroneous language index>");
}

// Duplicates are found after normalising, so EN_us collides with en_US. The line number in a
// message counts comment lines too: the bad line after "# c" is number 3.
INSTANTIATE_TEST_SUITE_P(
    Files, DataLangFatal,
    testing::Values(FatalCase{"DuplicateInOtherCase", "en_US:b\nEN_us:a\n", "duplicate data language [en_US]"},
                    FatalCase{"NoBase", "nl_NL:a\n", "no base data language defined"},
                    FatalCase{"TwoBases", "nl:b\nen:b\n", "Multiple base data languages defined in data_langs"},
                    FatalCase{"Undefined", "en:b\nund:a\n", "Data Language 'und  ' not allowed"},
                    FatalCase{"BadLine", "en:b\n# c\nnl_NL_X:a\n",
                              "Invalid line in data_langs (format=lllll:s) line# 3:[nl_NL_X:a]"},
                    FatalCase{"NoStatus", "en:b\nnl:\n", "Invalid line in data_langs (format=lllll:s) line# 2"}),
    [](const testing::TestParamInfo<FatalCase> &info) { return std::string(info.param.name); });

TEST(DataLangs, SixtyThreeActiveLanguagesAtMost) {
    // The base language and 63 active ones, aax to ckx, make 64 entries. The three-letter codes
    // are all different and cannot equal "aa", so the limit is what fails and not the duplicate
    // check.
    std::string text = "aa:b\n";
    for (int i = 0; i < 63; ++i)
        text += std::string(1, static_cast<char>('a' + i / 26)) + static_cast<char>('a' + i % 26) + "x:a\n";
    int result = 0;
    std::string log = readBuffer(text.c_str(), &result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(log.find("Too many data languages"), std::string::npos);
}

// Reads a small datecurr file before each test and keeps the log of that read in log_, so that the
// tests can also check what was reported.
class DateCurr : public UserFixture {
protected:
    void SetUp() override {
        UserFixture::SetUp();
        // An A line gives a company its currency, date, time and utc codes in that order; these
        // are the keys of the C, D, T and U lines. Entries count from 0 after the key: for EUR
        // they are "2", ",", "." and "EUR". The blanks before the first C are deliberate input,
        // and the X line must be reported without stopping the read.
        write("lib/datecurr",
              "A|007|EUR|D1|T1|U1\n"
              "A|008|USD||T2|U2\n"
              "  C|EUR|2|,|.|EUR\n"
              "C|USD|2|.|,|$\n"
              "X|junk\n"
              "D|D1|DD-MM-YYYY|dmy\n"
              "T|T1|HH:MM\n"
              "U|U1|utc\n");
        testing::internal::CaptureStderr();
        read_datecurr_info();
        log_ = testing::internal::GetCapturedStderr();
    }
    std::string log_;
};

TEST_F(DateCurr, DefaultsOfACompanyAndTheirFormats) {
    EXPECT_NE(log_.find("Invalid tag in datecurr (X)"), std::string::npos) << log_;
    char out[DATECURR_FIELD_MAX], out2[DATECURR_FIELD_MAX];
    EXPECT_EQ(get_default_date_code(out, 7), 0);
    EXPECT_STREQ(out, "D1");
    EXPECT_EQ(get_default_currency_code(out, 7), 0);
    EXPECT_STREQ(out, "EUR");
    // A null code stands for the default of the company: 7 leads to EUR, out receives entry 0 and
    // out2 the requested entry 2.
    EXPECT_EQ(get_currency_format(nullptr, 2, out, out2, 7), 0);
    EXPECT_STREQ(out, "2");
    EXPECT_STREQ(out2, ".");
    // Either output may be null when the caller does not want it; here only entry 1 of D1 is
    // fetched.
    EXPECT_EQ(get_date_format(nullptr, 1, nullptr, out2, 7), 0);
    EXPECT_STREQ(out2, "dmy");
    EXPECT_EQ(get_time_format("T1", 0, out, nullptr, 7), 0);
    EXPECT_STREQ(out, "HH:MM");
    EXPECT_EQ(get_utc_format(nullptr, 0, out, nullptr, 7), 0);
    EXPECT_STREQ(out, "utc");
    // The last match is tried first, also after another key of the tag.
    EXPECT_EQ(get_format_entry(DATECURR_C, 3, "USD", out), 0);
    EXPECT_STREQ(out, "$");
    EXPECT_EQ(get_format_entry(DATECURR_C, 3, "EUR", out), 0);
    EXPECT_STREQ(out, "EUR");
}

TEST_F(DateCurr, EmptyAndMissingFields) {
    char out[DATECURR_FIELD_MAX];
    EXPECT_EQ(get_default_date_code(out, 8), 1);  // two '|' in a row
    EXPECT_STREQ(out, "");
    testing::internal::CaptureStderr();
    // The EUR line ends at entry 3, so entry 9 is missing. In the next call company 8 has no date
    // code, which leaves the null code nothing to stand for.
    EXPECT_EQ(get_format_entry(DATECURR_C, 9, "EUR", out), 1);
    EXPECT_EQ(get_date_format(nullptr, 0, out, nullptr, 8), 1);
    testing::internal::GetCapturedStderr();
}

TEST_F(DateCurr, NotFoundMessagesAndTheirSuppression) {
    char out[DATECURR_FIELD_MAX];
    testing::internal::CaptureStderr();
    // A key must match in full: "EU" does not find the EUR line.
    EXPECT_EQ(get_format_entry(DATECURR_C, 0, "EU", out), 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("get_format_entry pattern 'EU' index 3 entry 0 not found"), std::string::npos) << log;

    // The flag is global and is set back to 0 at the end. It does not silence everything: GBP,
    // which has no similar key in the file, is still reported, and its message names the format
    // code.
    al_hide_format_errors = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(get_format_entry(DATECURR_C, 0, "EURO", out), 1);  // a line keyed EUR is noted: no message
    EXPECT_EQ(get_format_entry(DATECURR_C, 0, "GBP", out), 1);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("EURO"), std::string::npos) << log;
    EXPECT_NE(log.find("get_format_entry pattern 'GBP' index 3 entry 0, format code GBP not found"), std::string::npos)
        << log;
    al_hide_format_errors = 0;
}

// A plain TEST, so the fixture reads no file. The "x" in out shows that a failed lookup empties
// the output itself.
TEST(DateCurrUnread, EveryLookupReportsTheEmptyTable) {
    clear_datecurr_info();
    char out[DATECURR_FIELD_MAX] = "x";
    testing::internal::CaptureStderr();
    EXPECT_EQ(get_default_currency_code(out, 1), 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_STREQ(out, "");
    EXPECT_NE(log.find("default currency code not filled"), std::string::npos);
}

}  // namespace
