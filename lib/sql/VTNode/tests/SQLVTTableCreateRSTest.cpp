// Row sources of table leaves and filters: the fetch in the execution's company, the
// company-number column after the fetched ones, the role condition over the rows, and the
// filter's condition.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sql/VTNode/SQLVTSingleChild.h"
#include "sql/VTNode/tests/SQLVTMemFetchFixture.h"

namespace {

class TableCreateRS : public MemFetchPrepareTest {
protected:
    // The rows of the query's FROM part (the node under the projection) in company 7.
    std::vector<std::string> rows(const char *text) {
        SQLPreparedTree tree = SQLPrepareTree(text, 0x3D0);
        if (SQLParameter *execution = tree.treeData->GetDefaultCompnrParameter()) execution->BindInteger(7);
        for (int i = 0; i < tree.NrParameters(); ++i) tree.GetParameter(i)->BindInteger(2);
        tree.treeData->CalculateMinimalTableCompnrSets();
        SQLVTNode *from = static_cast<SQLVTSingleChild *>(tree.root.get())->GetChild();
        std::unique_ptr<SQLRowSource> source(from->CreateRS(&context));
        // The fetched integers and the company; the leaf's string column is left out.
        std::vector<std::string> out;
        for (const std::string &row : rstest::Rows(source.get())) {
            const size_t second = row.find(',', row.find(',') + 1);
            out.push_back(row.substr(0, second) + row.substr(row.find(',', second + 1)));
        }
        return out;
    }
};

TEST_F(TableCreateRS, TheTableReadsTheExecutionsCompanyAndEndsInIt) {
    EXPECT_EQ(rows("SELECT * FROM pxcus010"), (std::vector<std::string>{"1,10,7", "2,20,7", "3,30,7"}));
    EXPECT_EQ(asked, std::vector<std::string>{"pxcus010/7"});
}

TEST_F(TableCreateRS, TheIndexHintsReachTheFetch) {
    rows("SELECT * FROM pxcus010 HINT USE INDEX 1 ON pxcus010 DESC");
    EXPECT_EQ(asked, std::vector<std::string>{"pxcus010/7 index 1 mode 2"});
}

TEST_F(TableCreateRS, ACompanyRestrictionChoosesTheCompany) {
    EXPECT_EQ(rows("SELECT * FROM pxcus010 WHERE company_nr = 3"),
              (std::vector<std::string>{"1,10,3", "2,20,3", "3,30,3"}));
    EXPECT_EQ(asked, std::vector<std::string>{"pxcus010/3"});
}

TEST_F(TableCreateRS, TheFilterKeepsMatchingRows) {
    EXPECT_EQ(rows("SELECT * FROM pxcus010 WHERE cusno >= :p"), (std::vector<std::string>{"2,20,7", "3,30,7"}));
}

TEST_F(TableCreateRS, AUserWithoutRolesReadsNothing) {
    user_info.usertype = 'U';
    EXPECT_EQ(rows("SELECT * FROM pxcus010"), std::vector<std::string>{});
}

TEST_F(TableCreateRS, SeveralCompaniesAreReadOneAfterTheOtherInAscendingOrder) {
    EXPECT_EQ(rows("SELECT * FROM pxcus010 WHERE company_nr IN (3, 2)"),
              (std::vector<std::string>{"1,10,2", "2,20,2", "3,30,2", "1,10,3", "2,20,3", "3,30,3"}));
    EXPECT_EQ(asked, (std::vector<std::string>{"pxcus010/2", "pxcus010/3"}));
}

TEST_F(TableCreateRS, NoCompanyLeftRaises42I89AtExecution) {
    try {
        rows("SELECT * FROM pxcus010 WHERE company_nr = 2 AND company_nr = 3");
        ADD_FAILURE() << "no refusal";
    } catch (const SQLException &e) {
        EXPECT_EQ(std::string(e.GetSQLState()) + " " + e.GetMessageText()->GetString(),
                  "42I89 Conflict or unsupported combination in compnr restrictions on table 'pxcus010'");
    }
    EXPECT_TRUE(asked.empty());
}

// The right side of a company-number join is built without the in-process driver's fetch;
// the context has its flag back afterwards.
TEST_F(TableCreateRS, ACompanyNumberJoinGivesTheContextItsFlagBack) {
    SQLPreparedTree tree =
        SQLPrepareTree("SELECT c.name FROM pxcus010 c JOIN pxord400 o ON o._compnr = c.cusno", 0x3C0);
    tree.treeData->GetDefaultCompnrParameter()->BindInteger(7);
    tree.treeData->CalculateMinimalTableCompnrSets();
    std::unique_ptr<SQLExecTree> made(tree.root->CreateET(&context));
    EXPECT_EQ(context.mayAskForDriver, 1);
    EXPECT_EQ(asked, std::vector<std::string>{"pxcus010/7"});  // the orders are read per company
}

}  // namespace
