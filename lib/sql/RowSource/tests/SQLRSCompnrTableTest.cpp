// The per-company table: its schema's columns, its clone into a fetch of the logical company
// under the user's role restriction, a further template without its parameter, and 513 for
// a table without schema.
#include <gtest/gtest.h>

#include "al_1/user_info.h"
#include "sql/Exception/SQLException.h"
#include "sql/Parameter/SQLIntegerParameter.h"
#include "sql/Roles/SQLRolesMgr.h"
#include "sql/RowSource/SQLRSCompnrTable.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/tests/SQLRSTreeSupport.h"
#include "sql/Schema/SQLSchema.h"
#include "sql/Schema/tests/SQLDictionaryDouble.h"

using namespace rstest;

namespace {
// The table refers to the column array and that to the two columns by pointer, so they are
// namespace constants that outlive each fixture.
const SQLDDColumn colA{"a", 1, 4, 1, 0, 0, nullptr};
const SQLDDColumn colB{"b", 6, 10, 1, 0, 4, nullptr};
const SQLDDColumn *const cols[] = {&colA, &colB};
const SQLDDTable table{"pxtab010", cols, 2, {nullptr, nullptr}, nullptr};

class CompnrTable : public testing::Test {
protected:
    CompnrTable() {
        dictionary.Table(table);
        // A map that is not the identity: the fetch must still get the logical number.
        dictionary.compnrOffsets["pxtab010"] = 1000;
        // The tests overwrite this global, so the destructor puts the saved value back.
        savedType = user_info.usertype;
        SQLRolesMgrExit();
        // Stands in for the real table fetch: it notes the company it is asked for and returns a
        // leaf with columns a and b and no rows.
        previous =
            SQLRSFetchFactory::Install([this](const char *name, int company, const SQLIndexHints *) -> SQLRSFetch * {
                companies.push_back(company);
                auto t = std::make_shared<SQLMemTable>();
                t->columns = {IntColumn("a"), StrColumn("b")};
                EXPECT_STREQ(name, "pxtab010");
                return new SQLRSMemFetch(t, SQLRSMemFetch::RefuseAll);
            });
        company.SetType(JSQL_INTEGER, 0, 1);
        // 100 is the logical company. Because of the offset of 1000 above, a mapped number would
        // differ from it, so a recorded 100 shows that no mapping took place.
        company.BindInteger(100);
    }
    ~CompnrTable() override {
        SQLRSFetchFactory::Install(previous);
        user_info.usertype = savedType;
        SQLRolesMgrExit();
    }
    SQLDictionaryDouble dictionary;
    SQLLanguageParameter language;
    SQLParameter company;
    std::vector<int> companies;
    SQLRSFetchFactory::Creator previous;
    char savedType;
};

TEST_F(CompnrTable, ClonesIntoAFetchOfTheLogicalCompanyUnderTheRoleFilter) {
    SQLRSCompnrTable templateTable(&language, "pxtab010", &company, nullptr);
    SQLSchemaPtr schema = SQLSchemaMgr::GetSchema("pxtab010");
    // The descriptors are compared as pointers: the template hands out those of the schema, not
    // copies.
    ASSERT_EQ(templateTable.GetNumCols(), schema->GetNumCols());
    for (int c = 0; c < schema->GetNumCols(); ++c)
        EXPECT_EQ(templateTable.GetColumnDescriptor(c), schema->GetColumnDescriptor(c));
    List<SQLParameter *> parameters;
    // The list contains the very parameter the template was built with, and this makes Clone
    // produce a fetch instead of another template.
    parameters.Append(&company);
    for (char type : {'S', 'U'}) {
        for (bool indicator : {false, true}) {
            user_info.usertype = type;
            // Ends the roles manager after the user type changes, so that the next clone starts
            // without roles kept for the previous user.
            SQLRolesMgrExit();
            indicator ? language.SetUsageIndicator() : language.ClearUsageIndicator();
            std::unique_ptr<SQLRowSource> clone(templateTable.Clone(&parameters));
            // A super user reads every row; a user without roles none, through a filter.
            EXPECT_EQ(dynamic_cast<SQLRSFilter *>(clone.get()) != nullptr, type == 'U');
            // For U the table fetch is the child of the role filter, for S it is the clone itself.
            EXPECT_NE(dynamic_cast<SQLRSMemFetch *>(type == 'U' ? static_cast<SQLRSFilter *>(clone.get())->Child()
                                                                : clone.get()),
                      nullptr);
            // Clone must leave the language's usage indicator as it found it, which is why both
            // settings are tried.
            EXPECT_EQ(language.GetUsageIndicator(), indicator);
        }
    }
    // Two user types times two indicator settings make four clones, each asking for one fetch.
    EXPECT_EQ(companies, (std::vector<int>{100, 100, 100, 100}));
}

TEST_F(CompnrTable, WithoutItsParameterTheCloneIsAnotherTemplate) {
    SQLRSCompnrTable templateTable(&language, "pxtab010", &company, nullptr);
    // A list with a parameter that is not the table's own counts the same as no list at all: the
    // company is still open and no fetch can be made.
    SQLParameter other;
    List<SQLParameter *> parameters;
    parameters.Append(&other);
    std::unique_ptr<SQLRowSource> clone(templateTable.Clone(&parameters));
    EXPECT_NE(dynamic_cast<SQLRSCompnrTable *>(clone.get()), nullptr);
    std::unique_ptr<SQLRowSource> again(templateTable.Clone(nullptr));
    EXPECT_NE(dynamic_cast<SQLRSCompnrTable *>(again.get()), nullptr);
    // Neither clone reached the creator, so making a template opens nothing.
    EXPECT_TRUE(companies.empty());
    TraceCapture trace(0x102);
    templateTable.Log();
    const std::string text = trace.Text();
    EXPECT_NE(text.find("SQLRSCompnrTable("), std::string::npos);
    EXPECT_NE(text.find("name: pxtab010"), std::string::npos);
    EXPECT_NE(text.find("CompnrParameters: "), std::string::npos);
}

TEST_F(CompnrTable, ATableWithoutSchemaIs513) {
    try {
        // The schema is looked up in the constructor, so the error comes before a clone is asked
        // for.
        SQLRSCompnrTable missing(&language, "nosuch010", &company, nullptr);
        FAIL();
    } catch (const SQLException &e) {
        EXPECT_EQ(e.GetKFXError(), 513);
        EXPECT_STREQ(e.GetSQLState(), "QP999");
    }
}
}  // namespace
