// ENUM_DESCRIPTION and TEXT_CONTENT prepared over the sample dictionary and a table with
// text, enumeration and array columns: the CASE an enumeration becomes, descriptors, errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "al_1/user_info.h"
#include "sql/Statement/tests/SQLPrepareTreeFixture.h"
#include "sql/VTNode/SQLVTProject.h"
#include "sql/VTNode/SQLVTProjectItems.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTWhereUsedMgr.h"
#include "sql/VTSC/SQLVTSCCase.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCConstants.h"
#include "sql/VTSC/SQLVTSCEnumDescription.h"
#include "sql/VTSC/tests/SQLVTSCPrepareFixture.h"

namespace {

// Prepares whole SELECT texts and inspects the resulting tree, the column descriptors or the error
// text. Mapping prepares a query, takes its first select item through FirstItem and writes the
// CASE found there as one line, so that a test compares a single string. The other tests use the
// helpers of the prepare fixture or look into the tree themselves. Expressions reached through a
// tree belong to it, so the tree has to stay alive while they are read.
class SpecialFunctionTest : public ExpressionPrepareTest {
protected:
    // The first result column's expression of a prepared query.
    static const SQLVTSCValueExpr *FirstItem(const SQLPreparedTree &tree) {
        // EXPECT_NE records a failure but lets the function go on, so the null case still has to
        // be handled in the return.
        auto *project = dynamic_cast<const SQLVTProject *>(tree.root.get());
        EXPECT_NE(project, nullptr);
        return project ? project->GetProjectItems().GetItem(0).expr : nullptr;
    }

    // "value=description" per WHEN clause and "else=..." of the CASE an enumeration became.
    static std::string Mapping(const char *text) {
        // Declared outside the try block, because the CASE read further down is part of this tree.
        SQLPreparedTree tree;
        try {
            tree = SQLPrepareTree(text, 0);
        } catch (const SQLException &e) {
            // A query that fails to prepare yields its SQLSTATE and message, which then show up in
            // the failed comparison of the test.
            return std::string(e.GetSQLState()) + " " + e.GetMessageText()->GetString();
        }
        auto *c = dynamic_cast<const SQLVTSCCase *>(FirstItem(tree));
        if (c == nullptr) return "not a CASE";
        // Tells a CASE that looks at the column of each row from one whose operand is not a column
        // reference.
        std::string out = c->GetOperand()->IsColumnRef() ? "column" : "constant";
        // The clauses are walked with the list's own First, Next and GetCurrent, for which the
        // const is cast away; the clauses are only read.
        auto &clauses = const_cast<SQLVTSCCaseWhenClauseList *>(c->GetClauses())->Clauses();
        for (Bool more = clauses.First(); more; more = clauses.Next()) {
            auto *value = dynamic_cast<const SQLVTSCIntegerConst *>(clauses.GetCurrent()->GetValue());
            auto *result = dynamic_cast<const SQLVTSCStringConst *>(clauses.GetCurrent()->GetResult());
            // A value that is no integer constant prints as "?", and a result that is no string
            // constant as "NULL". Value 1 with the text Open gives " 1=Open".
            out +=
                " " + (value ? std::to_string(value->GetValue()) : "?") + "=" + (result ? result->GetText() : "NULL");
        }
        // An ELSE that is missing or is no string constant adds nothing, so an expected text
        // without "else=" means just that.
        if (auto *otherwise = dynamic_cast<const SQLVTSCStringConst *>(c->GetElse()))
            out += std::string(" else='") + otherwise->GetText() + "'";
        return out;
    }
};

TEST_F(SpecialFunctionTest, EnumDescriptionBecomesACaseOverTheDescriptions) {
    // Two values may share a description: 1 and 3 both give Open, and each keeps a WHEN clause of
    // its own.
    EXPECT_EQ(Mapping("SELECT ENUM_DESCRIPTION(status) FROM pxord400"), "column 1=Open 2=Closed 3=Open");
    EXPECT_EQ(Mapping("SELECT ENUM_DESCRIPTION(status, '3') FROM pxord400"), "column 1=Offen 2=Zu 3=Geschlossen");
    // No descriptions in language 3: language 2 answers.
    EXPECT_EQ(Mapping("SELECT ENUM_DESCRIPTION(grade, '3') FROM pytxt010"), "column 1=Small 2=Large");
    // Neither the user's language nor language 2: the expression yields NULL.
    EXPECT_EQ(Mapping("SELECT ENUM_DESCRIPTION(colour) FROM pytxt010"), "constant 1=NULL else=' '");
    // The same column as in the check above: with the language named, its descriptions are found
    // and the operand is the column again.
    EXPECT_EQ(Mapping("SELECT ENUM_DESCRIPTION(colour, '3') FROM pytxt010"), "column 1=Rot 2=Gruen");
}

TEST_F(SpecialFunctionTest, EnumDescriptionInTheUsersLanguage) {
    // Has to be set before the query is prepared, since the descriptions are chosen while
    // preparing. The expected text equals the one for an explicit '3' in the test above.
    user_info.language = '3';
    EXPECT_EQ(Mapping("SELECT ENUM_DESCRIPTION(status) FROM pxord400"), "column 1=Offen 2=Zu 3=Geschlossen");
}

TEST_F(SpecialFunctionTest, Descriptors) {
    // The part before the colon is the name of the result column: the alias s gives "s:2/1", and
    // an expression without an alias gives ":2/1" with an empty name.
    struct Case {
        const char *text;
        const char *columns;
    } cases[] = {
        {"SELECT ENUM_DESCRIPTION(status) AS s, ordno FROM pxord400", "s:2/1 ordno:1/1"},
        {"SELECT TEXT_CONTENT(txtno) AS t FROM pytxt010", "t:2/1"},
        {"SELECT TEXT_CONTENT(txtno, '3') & ENUM_DESCRIPTION(colour) FROM pytxt010", ":2/1"},
        {"SELECT ordno FROM pytxt010 WHERE ENUM_DESCRIPTION(grade) = 'Small'", "ordno:1/1"},
        // an outer reference inside a subquery
        {"SELECT ordno FROM pxord400 o WHERE EXISTS (SELECT * FROM pytxt010 WHERE ENUM_DESCRIPTION(o.status) = 'a')",
         "ordno:1/1"},
    };
    // The query text is attached to the check, so that a failure names its case while the
    // remaining cases still run.
    for (const Case &c : cases) EXPECT_EQ(described(c.text), c.columns) << c.text;
}

TEST_F(SpecialFunctionTest, TextContentFindsItsTablesCompanyNumberColumn) {
    SQLPreparedTree tree = SQLPrepareTree("SELECT TEXT_CONTENT(txtno) FROM pytxt010", 0);
    auto *text = dynamic_cast<const SQLVTSCTextContent *>(FirstItem(tree));
    // ASSERT rather than EXPECT, because the lines below dereference the pointer; the same holds
    // for the table and the column reference.
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->GetTable(), nullptr);
    EXPECT_STREQ(text->GetTable()->GetName(), "pytxt010");
    ASSERT_NE(text->GetCompnrColumnRef(), nullptr);
    // The column number is put to the table itself, so the test does not depend on where the
    // column stands in the sample dictionary.
    EXPECT_TRUE(text->GetTable()->IsCompnrColumn(text->GetCompnrColumnRef()->GetColumn()));

    // From a subquery the outer table's company-number column is not in the innermost scope.
    SQLPreparedTree outer =
        SQLPrepareTree("SELECT (SELECT TEXT_CONTENT(t.txtno) FROM pxord400 WHERE ordno = 1) FROM pytxt010 t", 0);
    // Here it is enough that the query prepares and has one unnamed result column; the reference
    // is not looked at.
    EXPECT_EQ(columns(outer), ":2/1");
}

// At namespace scope because Report is a plain function and has no other place to put what it
// hears.
std::vector<std::string> reported;
// An entry is the kind, a blank and the name, as in "2 pxord400" for a table or "3
// pxord400.status" for a column.
void Report(const char *name, int kind) { reported.push_back(std::to_string(kind) + " " + name); }

TEST_F(SpecialFunctionTest, WhereUsedHearsOfSubqueriesAndEnumerationColumns) {
    // The list outlives a single test, so entries left from an earlier run are dropped first.
    reported.clear();
    SQLVTWhereUsedMgr whereUsed(Report);
    // The returned tree is dropped at once; what counts is what was reported while preparing.
    SQLPrepareTree(
        "SELECT ENUM_DESCRIPTION(status) FROM pxord400 o WHERE EXISTS (SELECT * FROM pxcus010 c WHERE c.cusno = "
        "o.cusno)",
        0, &whereUsed);
    // Columns are expected under the table's name, not the alias: o.cusno is reported as
    // pxord400.cusno.
    const std::vector<std::string> expected = {"2 pxord400", "2 pxcus010", "3 pxcus010.cusno", "3 pxord400.cusno",
                                               "3 pxord400.status"};
    // Looks for each entry by itself, so neither the order of the reports nor additional or
    // repeated ones matter.
    for (const std::string &entry : expected)
        EXPECT_NE(std::find(reported.begin(), reported.end(), entry), reported.end()) << entry;
}

TEST_F(SpecialFunctionTest, Errors) {
    // The whole text is compared, SQLSTATE and message. The two functions use different states for
    // a language of the wrong length, 42I86 and 42I87, but share 42T28, 42I10 and 42I50. In the
    // last case the function itself is accepted and the error comes from the "+" applied to its
    // result.
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"SELECT ENUM_DESCRIPTION(nosuch) FROM pxord400", "42I03 Unknown column 'nosuch'"},
        {"SELECT ENUM_DESCRIPTION(ordno) FROM pxord400",
         "42T28 Type conflict on enum_description function. The first operand should identify a table column of "
         "type DB.ENUM"},
        {"SELECT ENUM_DESCRIPTION(status, '23') FROM pxord400",
         "42I86 The length of the language specification in an enum_description function must be exactly 1"},
        {"SELECT ENUM_DESCRIPTION(ckey) FROM pxcus010",
         "42I10 Combined column 'ckey' used in enum_description function"},
        {"SELECT ENUM_DESCRIPTION(grades) FROM pytxt010",
         "42I50 Invalid use of array value in enum_description function"},
        {"SELECT TEXT_CONTENT(nosuch) FROM pytxt010", "42I03 Unknown column 'nosuch'"},
        {"SELECT TEXT_CONTENT(ordno) FROM pytxt010",
         "42T28 Type conflict on text_content function. The first operand should identify a table column of type "
         "DB.TEXT"},
        {"SELECT TEXT_CONTENT(labels) FROM pytxt010", "42I50 Invalid use of array value in text_content function"},
        {"SELECT TEXT_CONTENT(txtno, 'ab') FROM pytxt010",
         "42I87 The length of the language specification in a text_content function must be exactly 1"},
        {"SELECT TEXT_CONTENT(ckey) FROM pxcus010", "42I10 Combined column 'ckey' used in text_content function"},
        {"SELECT ENUM_DESCRIPTION(status) + 1 FROM pxord400", "42T08 Incorrect operand types for operator '+'"},
    };
    // An accepted query would fail here too, since none of the expected texts is empty.
    for (const Case &c : cases) EXPECT_EQ(failure(c.text), c.error) << c.text;
}

}  // namespace
