// Company-number restrictions of conditions, prepared from statements over the sample
// dictionary: the companies each predicate lets a table read, the errors, and the one
// company of an UPDATE or DELETE with its permission check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "al_1/roles.h"
#include "al_1/user_info.h"
#include "dbc/kfx_perm.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/Roles/SQLRolesMgr.h"
#include "sql/Exception/SQLExSyntaxError.h"
#include "sql/Logger/tests/SQLTraceCapture.h"
#include "sql/Statement/tests/SQLPrepareTreeFixture.h"
#include "sql/VTNode/SQLVTCompnrRestrictions.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTUpdateDelete.h"
#include "sql/VTNode/tests/SQLVTCompnrTestSupport.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCCompnrPredicates.h"
#include "sql/VTSC/SQLVTSCConstants.h"

namespace {

// Mode for the cases that write company_nr. With it _compnr is an unknown column, and some
// conditions refused in mode 0, such as OR and IN over company numbers, are accepted.
constexpr int kAnsi = 0x10;

using compnr_test::TableCompanies;

// Follows the chain of single children from the given node down. The walk ends at the first node
// that is not an SQLVTSingleChild, so a filter below a node with several children, such as one
// side of a join, is not found.
Bool HasFilter(const SQLVTNode *node) {
    for (; node; node = dynamic_cast<const SQLVTSingleChild *>(node)
                            ? static_cast<const SQLVTSingleChild *>(node)->GetChild()
                            : nullptr)
        if (dynamic_cast<const SQLVTFilter *>(node)) return true;
    return false;
}

TEST_F(PrepareTreeTest, PredicatesRestrictTheCompaniesOfTheirTables) {
    // Each statement is paired with the companies its tables may read afterwards. A star stands
    // for an unrestricted table and {} for no company at all. Statements with two tables, a
    // subquery's included, give two entries separated by a blank.
    struct Case {
        const char *text;
        int mode;
        const char *companies;
        // Comparisons joined by AND are used up: 100 AND 200 intersects to {} and leaves no
        // filter. An OR narrows the table but stays as a condition, since "company_nr = 1 OR
        // (company_nr = 2 AND cusno = 3)" gives {1,2} and the rows of company 2 must still be
        // tested. BETWEEN stays a filter and restricts nothing.
        bool filterLeft;  // what remains of the condition after the restrictions
    } cases[] = {
        {"SELECT cusno FROM pxcus010 WHERE _compnr = 5", 0, "{5}", false},
        {"SELECT cusno FROM pxcus010 WHERE 5 = _compnr", 0, "{5}", false},
        {"SELECT cusno FROM pxcus010 WHERE _compnr = 999", 0, "{999}", false},
        {"SELECT cusno FROM pxcus010 WHERE _compnr = 0", 0, "{0}", false},
        {"SELECT cusno FROM pxcus010 WHERE _compnr = ?", 0, "{7}", false},
        {"SELECT cusno FROM pxcus010 WHERE _compnr = 100 AND _compnr = 200", 0, "{}", false},
        {"SELECT cusno FROM pxcus010 WHERE _compnr = 100 AND cusno = 1", 0, "{100}", true},
        {"SELECT cusno FROM pxcus010 WHERE cusno = 1 AND (_compnr = 3 AND name = 'a')", 0, "{3}", true},
        {"SELECT cusno FROM pxcus010 WHERE _compnr BETWEEN 1 AND 5", 0, "*", true},
        {"SELECT cusno FROM pxcus010 WHERE cusno = 1", 0, "*", true},
        {"SELECT cusno FROM pxcus010 WHERE company_nr = 100 OR company_nr = 200", kAnsi, "{100,200}", true},
        {"SELECT cusno FROM pxcus010 WHERE company_nr = 1 OR (company_nr = 2 AND cusno = 3)", kAnsi, "{1,2}", true},
        {"SELECT cusno FROM pxcus010 WHERE company_nr = 100 OR cusno = 1", kAnsi, "*", true},
        {"SELECT cusno FROM pxcus010 WHERE company_nr IN (3, 1, 2)", kAnsi, "{1,2,3}", false},
        {"SELECT cusno FROM pxcus010 WHERE company_nr IN (3) AND company_nr IN (2, 3)", kAnsi, "{3}", false},
        // Two company numbers compared restrict each other.
        {"SELECT c.cusno FROM pxcus010 c, pxord400 o WHERE c._compnr = o._compnr", 0, "* *", true},
        {"SELECT c.cusno FROM pxcus010 c, pxord400 o WHERE c._compnr = o._compnr AND o._compnr = 3", 0, "{3} {3}",
         true},
        {"SELECT c.cusno FROM pxcus010 c, pxord400 o WHERE o._compnr = c._compnr AND c._compnr = ?", 0, "{7} {7}",
         true},
        {"SELECT c.cusno FROM pxcus010 c, pxord400 o WHERE c.company_nr = o.company_nr AND c.company_nr IN (4, 5)",
         kAnsi, "{4,5} {4,5}", true},
        // A subquery's restrictions are its own tables', also under NOT or OR.
        {"SELECT cusno FROM pxcus010 WHERE NOT EXISTS (SELECT ordno FROM pxord400 WHERE _compnr = 5)", 0, "* {5}",
         true},
        {"SELECT cusno FROM pxcus010 WHERE cusno = 1 OR cusno IN (SELECT cusno FROM pxord400 WHERE _compnr = 5)", 0,
         "* {5}", true},
        // The subquery's table reads the companies of the enclosing query's.
        {"SELECT cusno FROM pxcus010 c WHERE _compnr = 6 AND EXISTS (SELECT ordno FROM pxord400 o WHERE "
         "o._compnr = c._compnr)",
         0, "{6} {6}", true},
    };
    for (const Case &c : cases) {
        // Adds the statement to the message of each failure in this round of the loop, since the
        // expectations below do not print it themselves.
        SCOPED_TRACE(c.text);
        try {
            SQLPreparedTree tree = SQLPrepareTree(c.text, c.mode);
            EXPECT_EQ(HasFilter(tree.root.get()), c.filterLeft);
            EXPECT_EQ(TableCompanies(tree), c.companies);
        } catch (const SQLException &e) {
            // An unexpected SQL error counts as a failure of this one case, and the loop goes on
            // with the next statement.
            ADD_FAILURE() << e.GetSQLState() << " " << e.GetMessageText()->GetString();
        }
    }
}

// Parameters are counted from zero, so GetParameter(1) is the second question mark, the one
// compared with _compnr.
TEST_F(PrepareTreeTest, CompanyNumberParameterIsAnInteger) {
    SQLPreparedTree tree = SQLPrepareTree("SELECT cusno FROM pxcus010 WHERE cusno = ? AND _compnr = ?", 0);
    ASSERT_EQ(tree.NrParameters(), 2);
    // The type comes from the comparison with the company number, as no value has been bound.
    EXPECT_EQ(tree.GetParameter(1)->GetType(), JSQL_INTEGER);
    // The list of company-number parameters holds the same object as the statement, and the
    // parameter of the plain cusno comparison is not in it.
    ASSERT_EQ(tree.treeData->GetCompnrParameters().NrElements(), 1);
    EXPECT_EQ(tree.treeData->GetCompnrParameters()[0], tree.GetParameter(1));
}

TEST_F(PrepareTreeTest, CompanyNumberErrors) {
    // Several cases have a counterpart that is accepted. Company 999 is valid in the test of the
    // restrictions while 1000 is refused here, on either side of the equals sign. An OR over
    // company numbers fails in mode 0 but works in ANSI mode. A parameter is accepted after an
    // equals sign but not inside an IN list.
    struct Case {
        const char *text;
        int mode;
        // SQL state, a blank and the message text, or an empty string where the statement must
        // prepare without error.
        const char *error;
    } cases[] = {
        {"SELECT cusno FROM pxcus010 WHERE NOT (_compnr = 1)", 0, "42I29 Compnr specification in NOT condition"},
        {"SELECT cusno FROM pxcus010 WHERE NOT (cusno = 1 AND _compnr = 1)", 0,
         "42I29 Compnr specification in NOT condition"},
        {"SELECT cusno FROM pxcus010 WHERE _compnr = 1 OR _compnr = 2", 0,
         "42I30 Compnr specification in OR condition"},
        {"SELECT cusno FROM pxcus010 WHERE cusno = 1 OR _compnr = 2", 0, "42I30 Compnr specification in OR condition"},
        {"SELECT cusno FROM pxcus010 WHERE _compnr <> 1", 0, "42I89 Invalid company number expression"},
        {"SELECT cusno FROM pxcus010 WHERE _compnr < 1", 0, "42I89 Invalid company number expression"},
        {"SELECT cusno FROM pxcus010 WHERE _compnr = cusno + 1", 0, "42I89 Invalid company number expression"},
        {"SELECT cusno FROM pxcus010 WHERE _compnr = 'a'", 0, "42I89 Invalid company number expression"},
        {"SELECT cusno FROM pxcus010 WHERE _compnr = 1000", 0, "42I79 Invalid company number 1000"},
        {"SELECT cusno FROM pxcus010 WHERE 1000 = _compnr", 0, "42I79 Invalid company number 1000"},
        {"SELECT cusno FROM pxcus010 WHERE _compnr IN (1, 2)", 0,
         "42I82 _compnr IN predicate is only allowed in parse mode 'ansi'"},
        {"SELECT cusno FROM pxcus010 WHERE company_nr IN (1, cusno)", kAnsi, "42I89 Invalid company number expression"},
        {"SELECT cusno FROM pxcus010 WHERE company_nr IN (1, ?)", kAnsi, "42I89 Invalid company number expression"},
        {"SELECT cusno FROM pxcus010 WHERE company_nr IN (1, 1000)", kAnsi, "42I79 Invalid company number 1000"},
        // A company number against a plain column is a join, allowed only in an ON clause.
        {"SELECT cusno FROM pxcus010 WHERE _compnr = cusno", 0,
         "42I89 Multi _compnr join can be used only in the ON clause of a join"},
        {"SELECT c.cusno FROM pxcus010 c, pxord400 o WHERE c.company_nr = o.ordno", kAnsi,
         "42I89 Multi company_nr join can be used only in the ON clause of a join"},
        {"SELECT c.cusno FROM pxcus010 c, pxord400 o WHERE c._compnr = o._compnr", 0, ""},
        {"SELECT cusno FROM pxcus010 WHERE company_nr = 1", kAnsi, ""},
        {"SELECT cusno FROM pxcus010 WHERE _compnr = 1", kAnsi, "42I03 Unknown column '_compnr'"},
        // ANSI mode: one table restricted, the other not.
        {"SELECT c.cusno FROM pxcus010 c, pxord400 o WHERE c.company_nr = 1", kAnsi,
         "42I89 The company_nr column of 'c' is restricted, while the company_nr column of 'o' is not restricted, "
         "which is not allowed in ANSI parse mode"},
        {"SELECT c.cusno FROM pxcus010 c, pxord400 o WHERE c._compnr = 1", 0, ""},
        // The company numbers are checked before the types.
        {"SELECT c.cusno FROM pxcus010 c, pxord400 o WHERE c.company_nr = 1 AND c.name = 1", kAnsi,
         "42I89 The company_nr column of 'c' is restricted, while the company_nr column of 'o' is not restricted, "
         "which is not allowed in ANSI parse mode"},
        // A company number of the enclosing query may only be restricted by a column of the subquery.
        {"SELECT cusno FROM pxcus010 c WHERE EXISTS (SELECT ordno FROM pxord400 WHERE c._compnr = 5)", 0,
         "42I89 Compnr restriction on outer column reference"},
        {"SELECT cusno FROM pxcus010 c WHERE EXISTS (SELECT ordno FROM pxord400 o WHERE c._compnr = o._compnr)", 0, ""},
    };
    for (const Case &c : cases) EXPECT_EQ(failure(c.text, c.mode), c.error) << c.text;
}

// Each error stands on the line of what it names.
TEST_F(PrepareTreeTest, CompanyNumberErrorsCarryTheirLines) {
    struct Case {
        const char *text;
        int mode;
        const char *state;
        int line;
    } cases[] = {
        {"SELECT cusno FROM pxcus010 WHERE cusno = 1\nAND _compnr =\n1000", 0, "42I79", 3},
        {"SELECT cusno FROM pxcus010 WHERE cusno = 1 AND\n_compnr <> 1", 0, "42I89", 2},
        {"SELECT cusno FROM pxcus010 WHERE\n_compnr = 1 OR _compnr = 2", 0, "42I30", 2},
        {"SELECT cusno FROM pxcus010\nWHERE\nNOT (_compnr = 1)", 0, "42I29", 3},
        {"SELECT cusno FROM pxcus010\nWHERE company_nr IN\n(1, 1000)", kAnsi, "42I79", 3},
        {"SELECT cusno\nFROM pxcus010 WHERE\n_compnr IN (1)", 0, "42I82", 3},
    };
    for (const Case &c : cases) {
        try {
            SQLPrepareTree(c.text, c.mode);
            // Reached when no error was thrown. Without it a statement that is wrongly accepted
            // would pass unnoticed, because the expectations are in the handler.
            ADD_FAILURE() << c.text;
        } catch (const SQLExSyntaxError &e) {
            EXPECT_STREQ(e.GetSQLState(), c.state) << c.text;
            // The line number is read from SQLExSyntaxError, which is why the handler catches that
            // type and not the SQLException used by other tests here.
            EXPECT_EQ(e.GetLineNumber(), c.line) << c.text;
        }
    }
}

// A company-number column of an enclosing query: only a column of this query may restrict it.
TEST(CompnrRestriction, OuterColumnReference) {
    SQLColumnDescriptor descriptor("_compnr", JSQL_INTEGER, TV_FALSE, 1);
    // The first argument tells the two columns apart: -1 for the column of the enclosing query, 0
    // for the column of this query.
    SQLVTSCCompnrColumnRef outer(-1, 4, &descriptor, nullptr);
    // Only this column gets a line number, so the 3 expected below shows that the error takes its
    // line from the column and not from the constant.
    outer.SetLineNumber(3);
    SQLVTSCColumnRef inner(0, 2, &descriptor);
    SQLVTSCIntegerConst five(5);
    SQLVTreeData treeData;
    SQLVTCompnrRestrictionMap map;

    // Comparing the outer company number with a column of this query is accepted, yet it leaves
    // the map without a restriction.
    RestrictCompnrSetOfCompnrColumnRef(&treeData, &outer, SQL_OP_EQ, &inner, &map);
    EXPECT_FALSE(SQLVTHasCompnrRestrictions(&map));
    try {
        // The same column against a constant is refused, although 5 is a valid company number.
        RestrictCompnrSetOfCompnrColumnRef(&treeData, &outer, SQL_OP_EQ, &five, &map);
        ADD_FAILURE() << "no error";
    } catch (const SQLExSyntaxError &e) {
        EXPECT_STREQ(e.GetSQLState(), "42I89");
        EXPECT_EQ(std::string(e.GetMessageText()->GetString()), "Compnr restriction on outer column reference");
        EXPECT_EQ(e.GetLineNumber(), 3);
    }
    // A plain column never restricts anything.
    RestrictCompnrSetOfCompnrColumnRef(&treeData, &inner, SQL_OP_NE, &five, &map);
    // The call used SQL_OP_NE, an operator that is an error for a company number in a statement.
    // With a plain column on the left it neither throws nor adds to the map.
    EXPECT_FALSE(SQLVTHasCompnrRestrictions(&map));
}

// Prepares UPDATE and DELETE statements under chosen permissions. It owns the roles and permission
// entries made by permit and puts the global user type back, so that one test does not influence
// the next.
class UpdateDeleteCompanyTest : public PrepareTreeTest {
protected:
    void SetUp() override {
        PrepareTreeTest::SetUp();
        // user_info is global state that outlives the fixture, so the old value is saved before a
        // test may change it.
        savedUserType = user_info.usertype;
    }
    void TearDown() override {
        user_info.usertype = savedUserType;
        // The roles go before the entries, because rpl_add_perm gave each role a pointer to its
        // entry. Deleting the entries first would leave the roles with dangling pointers while
        // they are destroyed.
        for (roleT *role : roles) rpl_destroy_role(role, nullptr);
        for (kfx_perm_entry *entry : entries) delete entry;
        // Called after the roles are gone, just as permit calls it after adding one, so each
        // change to the roles is followed by a reset of the roles manager.
        SQLRolesMgrExit();
        PrepareTreeTest::TearDown();
    }
    // "compnr/physical", or the error.
    static std::string company(const char *text, int mode = 0) {
        // Result and error are both returned as text, so one table of cases can hold statements
        // that succeed and statements that are refused.
        try {
            SQLPreparedTree tree = SQLPrepareTree(text, mode);
            // The returned text is not used here. The call stands before GetExecutionCompany, and
            // the cases with a question mark expect companies 7 and 8 although no value is bound
            // in this function.
            TableCompanies(tree);
            // The cast to SQLVTDelete is applied to UPDATE statements too, so it relies on
            // SQLVTUpdate being derived from SQLVTDelete. A root of another type throws
            // std::bad_cast, which the handler below does not catch.
            SQLVTExecutionCompany c = dynamic_cast<SQLVTDelete &>(*tree.root).GetExecutionCompany();
            return std::to_string(c.compnr) + "/" + std::to_string(c.physicalCompnr);
        } catch (const SQLException &e) {
            return std::string(e.GetSQLState()) + " " + e.GetMessageText()->GetString();
        }
    }
    // A role that lets the user read the table in company compnr, with the given bits.
    void permit(const char *table, int compnr, int bits) {
        // Static, so the number goes on rising over the tests of the process and no two roles get
        // the same name.
        static int serial = 0;
        names.push_back("compnr_test_" + std::to_string(++serial));
        roleT *role = nullptr;
        // A failed ASSERT_EQ leaves permit but not the calling test, and it needs a function that
        // returns void.
        ASSERT_EQ(rpl_new_role(ROLE_TYPE_TABLE, names.back().c_str(), &role), 1);
        // Recorded at once, so TearDown destroys the role even if a later step of the test fails.
        roles.push_back(role);
        auto *e = new kfx_perm_entry{nullptr, nullptr, static_cast<uint8_t>(bits), false, nullptr, nullptr};
        entries.push_back(e);
        // The permission is stored under the table name converted for this company. A call for
        // company 5 therefore grants nothing in company 6, which lets one test add several roles
        // without mixing them.
        rpl_add_perm(role, convert_name_for_level(table, compnr, 7), e);
        SQLRolesMgrExit();
    }

private:
    std::vector<roleT *> roles;
    std::vector<kfx_perm_entry *> entries;
    std::vector<std::string> names;
    char savedUserType = 0;
};

TEST_F(UpdateDeleteCompanyTest, OneCompanyPerStatement) {
    // The restrictions must leave exactly one company. IN (2) does, while IN (1, 2) leaves two and
    // "= 1 AND = 2" leaves none, and both of these give the same conflict error. Without a
    // restriction the statement runs in company 120. The message names the alias, here 'o', where
    // the table has one.
    struct Case {
        const char *text;
        int mode;
        const char *company;
    } cases[] = {
        {"DELETE FROM pxord400 WHERE _compnr = 5", 0, "5/5"},
        {"DELETE FROM pxord400 WHERE ordno = 4 AND _compnr = 6", 0, "6/6"},
        {"UPDATE pxord400 SET status = 1 WHERE _compnr = ?", 0, "7/7"},
        {"UPDATE pxord400 SET status = ? WHERE _compnr = ?", 0, "8/8"},
        {"DELETE FROM pxord400 WHERE ordno = 4", 0, "120/120"},
        {"DELETE FROM pxord400 WHERE company_nr IN (2)", kAnsi, "2/2"},
        {"DELETE FROM pxord400 WHERE company_nr IN (1, 2)", kAnsi,
         "42I89 Conflict or unsupported combination in compnr restrictions on table 'pxord400'"},
        {"UPDATE pxord400 o SET status = 1 WHERE o._compnr = 1 AND o._compnr = 2", 0,
         "42I89 Conflict or unsupported combination in compnr restrictions on table 'o'"},
        {"DELETE FROM pxord400 WHERE _compnr = ordno", 0,
         "42I89 Multi _compnr join can be used only in the ON clause of a join"},
        {"DELETE FROM pxord400 WHERE NOT _compnr = 1", 0, "42I29 Compnr specification in NOT condition"},
    };
    for (const Case &c : cases) EXPECT_EQ(company(c.text, c.mode), c.company) << c.text;
}

// The company restriction leaves the condition the driver would be sent.
TEST_F(UpdateDeleteCompanyTest, RestrictionsLeaveTheCondition) {
    // Returns the trace from the search condition on. If the label is missing, the whole trace is
    // returned, so a failing check can still print what was logged.
    auto searchCond = [](const char *text) {
        SQLPreparedTree tree = SQLPrepareTree(text, 0);
        std::string trace = SQLCapturedTrace(SQLLogger::Tree::Vt, [&] { tree.root->Log(); });
        const size_t at = trace.find("SearchCond:");
        return at == std::string::npos ? trace : trace.substr(at);
    };
    // The company comparison was the whole condition, so nothing remains and the condition is
    // logged as NULL.
    EXPECT_NE(searchCond("DELETE FROM pxord400 WHERE _compnr = 5").find("NULL"), std::string::npos);
    const std::string kept = searchCond("UPDATE pxord400 SET status = 1 WHERE ordno = 4 AND _compnr = 5");
    // One of two operands was taken out, so the And around them must be gone as well. What is left
    // is the bare comparison on ordno, without a reference to the company number.
    EXPECT_EQ(kept.find("And("), std::string::npos) << kept;
    EXPECT_NE(kept.find("Comparison("), std::string::npos) << kept;
    EXPECT_EQ(kept.find("CompnrColumnRef"), std::string::npos) << kept;
}

TEST_F(UpdateDeleteCompanyTest, RolesThatHideRowsFromChangesRefuseTheStatement) {
    // The test runs as an ordinary value of the user type field and relies on TearDown to restore
    // the old one.
    user_info.usertype = 'U';
    // Reading alone is not enough in company 5, so both the DELETE and the UPDATE are refused.
    permit("pxord400", 5, PERM_READ);
    EXPECT_EQ(company("DELETE FROM pxord400 WHERE _compnr = 5"),
              "QP060 Insufficient privileges or data permissions defined on table 'pxord400'");
    EXPECT_EQ(company("UPDATE pxord400 SET status = 1 WHERE _compnr = 5"),
              "QP060 Insufficient privileges or data permissions defined on table 'pxord400'");
    // The write permission lets the UPDATE through but not the DELETE, so the two kinds of
    // statement are checked against different bits.
    permit("pxord400", 6, PERM_WRITE);
    EXPECT_EQ(company("UPDATE pxord400 SET status = 1 WHERE _compnr = 6"), "6/6");
    EXPECT_EQ(company("DELETE FROM pxord400 WHERE _compnr = 6"),
              "QP060 Insufficient privileges or data permissions defined on table 'pxord400'");
    // The delete bit is enough by itself; no read or write bit is given for company 7.
    permit("pxord400", 7, PERM_DELETE);
    EXPECT_EQ(company("DELETE FROM pxord400 WHERE _compnr = 7"), "7/7");
}

TEST_F(UpdateDeleteCompanyTest, UpdateKeepsTheTransactionStartForTheRowTimestamp) {
    SQLPreparedTree tree = SQLPrepareTree("UPDATE pxord400 SET status = 1", 0);
    auto &update = dynamic_cast<SQLVTUpdate &>(*tree.root);
    // Compared by address: the UPDATE node must refer to the tree data that the prepared tree
    // owns, not to a copy.
    EXPECT_EQ(update.GetTreeData(), tree.treeData.get());
    // The schema is asked instead of assuming an answer, so the test holds whether or not the
    // table stores a row timestamp. The parameter must exist in the first case and be null in the
    // second.
    const Bool stamped = update.GetTable()->GetSchema()->HasStoredRowTimestamp();
    EXPECT_EQ(update.GetTransStartParameter() != nullptr, stamped);
}

}  // namespace
