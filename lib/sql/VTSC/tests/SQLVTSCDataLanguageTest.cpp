// Language specifications of the multi-language functions: the execution's language through
// its parameter, or a constant code, normalised like the installation's codes before it is
// looked up.
#include "sql/VTSC/SQLVTSCDataLanguage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "al_1/data_langs.h"
#include "sql/Exception/SQLException.h"
#include "sql/Parameter/SQLIntegerParameter.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCParameterRef.h"

namespace {

class DataLanguageTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(read_data_langs_from_buffer("en:b\nde:a\nfr_CA:+\nnl:-\nes:a\n"), 0);
        ASSERT_GT(get_no_data_langs(), 0);
    }
    void TearDown() override { read_data_langs_from_buffer(""); }

    // The id, or "STATE message".
    static std::string id(const char *code) {
        SQLVTSCStringConst constant(code, static_cast<unsigned>(std::strlen(code)), SQLVTSCStringConst::AsIs);
        try {
            return std::to_string(GetDataLangId(&constant));
        } catch (const SQLException &e) {
            return std::string(e.GetSQLState()) + " " + std::to_string(e.GetKFXError()) + " " +
                   e.GetMessageText()->GetString();
        }
    }
};

TEST_F(DataLanguageTest, ConstantCodesAreNormalisedBeforeTheyAreCompared) {
    struct Case {
        const char *code;
        const char *result;
    } cases[] = {
        {"en", "0"},
        {"en   ", "0"},
        {"EN", "0"},
        {"eN   ", "0"},
        {"de", "1"},
        {"es", "2"},  // the languages in use come first
        {"fr_ca", "42I91 318 Data language 'fr_ca' is not available yet"},
        {"nl", "42I91 318 Data language 'nl' is not available anymore"},
        {"xx", "42I91 318 Data language 'xx' is not available"},
        {"", "42I91 318 Data language '' is not available"},
        // Longer than a code: no prefix of it may match.
        {"english", "42I91 318 Data language 'english' is not available"},
        {"enxxxx", "42I91 318 Data language 'enxxxx' is not available"},
    };
    for (const Case &c : cases) EXPECT_EQ(id(c.code), c.result) << c.code;
}

TEST_F(DataLanguageTest, WithoutALanguageListNoCodeIsAvailable) {
    read_data_langs_from_buffer("");
    EXPECT_EQ(id("en"), "42I91 318 Data language 'en' is not available");
}

TEST_F(DataLanguageTest, ParameterGivesTheBoundLanguage) {
    SQLLanguageParameter language;
    language.BindInteger(4);
    SQLVTSCParameterRef ref(&language);
    EXPECT_EQ(GetDataLangId(&ref), 4);
}

}  // namespace
