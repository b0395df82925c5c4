// Prepared statements whose tables are read from one in-memory table (two INTEGER columns
// and a STRING, rows 1,10,x 2,20,y 3,30,z) by a user without role restrictions; each fetch
// the execution tree asks for is noted as "table/company".
#pragma once

#include <string>
#include <vector>

#include "al_1/user_info.h"
#include "sql/Roles/SQLRolesMgr.h"
#include "sql/RowSource/SQLRSFetch.h"
#include "sql/RowSource/tests/SQLRSMemFetch.h"
#include "sql/RowSource/tests/SQLRSTreeSupport.h"
#include "sql/Statement/SQLStatementExecContext.h"
#include "sql/Statement/tests/SQLPrepareTreeFixture.h"

class MemFetchPrepareTest : public PrepareTreeTest {
protected:
    void SetUp() override {
        PrepareTreeTest::SetUp();
        savedType = user_info.usertype;
        user_info.usertype = 'S';
        SQLRolesMgrExit();
        previous = SQLRSFetchFactory::Install([this](const char *table, int company, const SQLIndexHints *hints) {
            asked.push_back(std::string(table) + "/" + std::to_string(company));
            if (hints && hints->count > 0)
                asked.back() += " index " + std::to_string(hints->numbers[0]) + " mode " + std::to_string(hints->mode);
            return new SQLRSMemFetch(rstest::Table({{"1", "10", "x"}, {"2", "20", "y"}, {"3", "30", "z"}}),
                                     SQLRSMemFetch::RefuseAll);
        });
    }
    void TearDown() override {
        SQLRSFetchFactory::Install(previous);
        user_info.usertype = savedType;
        SQLRolesMgrExit();
        PrepareTreeTest::TearDown();
    }

    SQLStatementExecContext context{0x3D0, 0, 1};
    std::vector<std::string> asked;
    SQLRSFetchFactory::Creator previous;
    char savedType = 0;
};
