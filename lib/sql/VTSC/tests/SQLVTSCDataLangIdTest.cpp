// Language ids of language specifications: the data-language parameter's bound value, or the
// table position of a named code that is available.
#include <gtest/gtest.h>

#include <string>

#include "al_1/data_langs.h"
#include "sql/Exception/SQLException.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCDataLangId.h"
#include "sql/VTSC/SQLVTSCParameterRef.h"

namespace {
// Each test asks GetDataLangId for the id of a constant code or of a bound parameter, against a
// small language table read from text. The table lives outside the fixture, so SetUp loads it
// before each test and TearDown empties it again. A refused code raises an SQLException, which
// idOf turns into text, so ids and errors can be compared in the same way.
class DataLangIdTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(read_data_langs_from_buffer("en_US:b\nnl:a\nde_DE:+\nfr_FR:-\n"), 0); }
    void TearDown() override { read_data_langs_from_buffer(""); }
    // The id of a string-constant specification, or "STATE native message".
    static std::string idOf(const char *code) {
        // The length is passed on its own and counts trailing blanks, so "nl   " arrives with five
        // characters and "nl" with two.
        SQLVTSCStringConst constant(code, static_cast<unsigned>(std::char_traits<char>::length(code)),
                                    SQLVTSCStringConst::AsIs);
        try {
            return std::to_string(GetDataLangId(&constant));
        } catch (const SQLException &e) {
            return std::string(e.GetSQLState()) + " " + std::to_string(e.GetKFXError()) + " " +
                   e.GetMessageText()->GetString();
        }
    }
};

TEST_F(DataLangIdTest, NamedCodes) {
    const struct {
        const char *code;
        const char *result;
    } cases[] = {
        {"en_US", "0"},
        {"EN_us", "0"},  // letter case is ignored
        {"nl", "1"},     // padded to the table's five characters
        {"nl   ", "1"},
        {"NL", "1"},
        {"de_DE", "42I91 318 Data language 'de_DE' is not available yet"},
        {"fr_fr", "42I91 318 Data language 'fr_fr' is not available anymore"},
        {"xx", "42I91 318 Data language 'xx' is not available"},
        {"en_USA", "42I91 318 Data language 'en_USA' is not available"},
        {"", "42I91 318 Data language '' is not available"},
    };
    for (const auto &c : cases) EXPECT_EQ(idOf(c.code), c.result) << c.code;
}

TEST_F(DataLangIdTest, WithoutALanguageTableNoCodeIsAvailable) {
    // Loading an empty text replaces the table from SetUp, so en_US, which has id 0 there, is now
    // refused.
    read_data_langs_from_buffer("");
    EXPECT_EQ(idOf("en_US"), "42I91 318 Data language 'en_US' is not available");
}

TEST_F(DataLangIdTest, ParameterGivesItsBoundLanguage) {
    SQLParameter parameter;
    parameter.SetType(JSQL_INTEGER, 0, 1);
    // The bound 2 is itself the result, although the named codes available in this table have only
    // the ids 0 and 1.
    parameter.BindInteger(2);
    SQLVTSCParameterRef reference(&parameter);
    EXPECT_EQ(GetDataLangId(&reference), 2);
}
}  // namespace
