// Company-number conditions in a HAVING clause: a grouping company-number column restricts
// the table it comes from, found through the group's outputs, whatever their order.
#include <gtest/gtest.h>

#include "sql/Statement/tests/SQLPrepareTreeFixture.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/tests/SQLVTCompnrTestSupport.h"

namespace {

using GroupCompnrPrepareTest = PrepareTreeTest;

constexpr int kAnsiMode = 0x10;

// The HAVING filter over the group, or null when its condition was used up.
const SQLVTFilter *HavingOf(const SQLPreparedTree &tree) {
    const auto *project = dynamic_cast<const SQLVTSingleChild *>(tree.root.get());
    return project ? dynamic_cast<const SQLVTFilter *>(project->GetChild()) : nullptr;
}

TEST_F(GroupCompnrPrepareTest, HavingRestrictsTheTableOfTheGroupingColumn) {
    struct Case {
        const char *text;
        const char *companies;
        bool havingLeft;
    } cases[] = {
        {"SELECT _compnr, COUNT(*) FROM pxcus010 GROUP BY _compnr HAVING _compnr = 5", "{5}", false},
        {"SELECT cusno FROM pxcus010 GROUP BY cusno, _compnr HAVING COUNT(*) > 1 AND _compnr = ?", "{7}", true},
        // the group outputs are numbered in the order the query asks for them, not in
        // the order of the tables' columns
        {"SELECT COUNT(*) FROM pxcus010 c, pxord400 o GROUP BY c._compnr, o._compnr HAVING o._compnr = 4", "* {4}",
         false},
        {"SELECT COUNT(*) FROM pxcus010 c, pxord400 o GROUP BY c._compnr, o._compnr "
         "HAVING COUNT(*) > 1 AND MAX(o.ordno) > 2 AND o._compnr = 4",
         "* {4}", true},
        {"SELECT c.cusno, o._compnr FROM pxcus010 c, pxord400 o GROUP BY c.cusno, o._compnr, c._compnr "
         "HAVING c.cusno > 1 AND c._compnr = 3 AND o._compnr = 4",
         "{3} {4}", true},
        {"SELECT cusno FROM pxcus010 GROUP BY ckey, cusno, _compnr HAVING COUNT(*) > 0 AND _compnr = 5", "{5}", true},
        // a correlated subquery's table reads the companies of the grouped query's
        {"SELECT c.cusno FROM pxcus010 c GROUP BY c.cusno, c._compnr "
         "HAVING c._compnr = 6 AND EXISTS (SELECT ordno FROM pxord400 o WHERE o._compnr = c._compnr)",
         "{6} {6}", true},
        // two company numbers compared restrict each other
        {"SELECT COUNT(*) FROM pxcus010 c, pxord400 o GROUP BY c._compnr, o._compnr HAVING c._compnr = o._compnr",
         "* *", true},
        {"SELECT COUNT(*) FROM pxcus010 c, pxord400 o GROUP BY o._compnr, c._compnr "
         "HAVING c._compnr = o._compnr AND o._compnr = 3",
         "{3} {3}", true},
        // an aggregate over the company number is a plain value
        {"SELECT COUNT(*) FROM pxcus010 HAVING MAX(_compnr) = 5", "*", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        try {
            SQLPreparedTree tree = SQLPrepareTree(c.text, 0);
            EXPECT_EQ(HavingOf(tree) != nullptr, c.havingLeft);
            EXPECT_EQ(compnr_test::TableCompanies(tree), c.companies);
        } catch (const SQLException &e) {
            ADD_FAILURE() << e.GetSQLState() << " " << e.GetMessageText()->GetString();
        }
    }
}

TEST_F(GroupCompnrPrepareTest, HavingRefusesWhatAWhereClauseRefuses) {
    struct Case {
        const char *text;
        int mode;
        const char *error;
    } cases[] = {
        {"SELECT COUNT(*) FROM pxcus010 HAVING _compnr = 5", 0, "42I19 Column '_compnr' is not a grouping column"},
        {"SELECT COUNT(*) FROM pxcus010 GROUP BY _compnr HAVING _compnr <> 5", 0,
         "42I89 Invalid company number expression"},
        {"SELECT COUNT(*) FROM pxcus010 GROUP BY _compnr HAVING _compnr = 1000", 0,
         "42I79 Invalid company number 1000"},
        {"SELECT COUNT(*) FROM pxcus010 GROUP BY _compnr HAVING NOT (_compnr = 5)", 0,
         "42I29 Compnr specification in NOT condition"},
        {"SELECT COUNT(*) FROM pxcus010 GROUP BY _compnr HAVING _compnr = 5 OR COUNT(*) > 1", 0,
         "42I30 Compnr specification in OR condition"},
        {"SELECT COUNT(*) FROM pxcus010 c, pxord400 o GROUP BY c.company_nr HAVING c.company_nr = 1", kAnsiMode,
         "42I89 The company_nr column of 'c' is restricted, while the company_nr column of 'o' is not restricted, "
         "which is not allowed in ANSI parse mode"},
        {"SELECT COUNT(*) FROM pxcus010 GROUP BY company_nr HAVING company_nr IN (1, 2)", kAnsiMode, ""},
        {"SELECT COUNT(*) FROM pxcus010 GROUP BY _compnr, cusno HAVING _compnr = cusno", 0,
         "42I89 Multi _compnr join can be used only in the ON clause of a join"},
    };
    for (const Case &c : cases) EXPECT_EQ(failure(c.text, c.mode), c.error) << c.text;
}

}  // namespace
