// Joins, comma joins and derived tables prepared from whole statements: the join trees, the
// result descriptors, the scope rules and the errors of the FROM list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql/Logger/tests/SQLTraceCapture.h"
#include "sql/Parameter/SQLParameter.h"
#include "sql/Statement/tests/SQLPrepareTreeFixture.h"
#include "sql/VTNode/SQLVTJoin.h"
#include "sql/VTNode/SQLVTProject.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTWhereUsedMgr.h"

namespace {

using JoinPrepareTest = PrepareTreeTest;

// The node under the select list (and under a WHERE filter).
const SQLVTNode *fromTree(const SQLPreparedTree &tree) {
    // A root other than the select list makes this cast fail. The null then goes to shape(), where
    // each dynamic_cast of a null pointer gives null, so the case reads "?" instead of crashing.
    const auto *project = dynamic_cast<const SQLVTProject *>(tree.root.get());
    if (!project) return nullptr;
    const SQLVTNode *node = project->GetChild();
    // One filter is stepped over, so a WHERE clause leaves no mark in the expected strings: the
    // query with WHERE EXISTS still reads "T:c".
    if (const auto *filter = dynamic_cast<const SQLVTFilter *>(node)) node = filter->GetChild();
    return node;
}

// "J<type>(left,right[,on])", "T:name" for a table leaf, "Q" for a derived table's query.
std::string shape(const SQLVTNode *node) {
    // The recursion keeps the nesting visible. The comma list a, b, pxord400 gives
    // "J0(J0(T:a,T:b),T:pxord400)", which shows that joins grow to the left.
    if (const auto *join = dynamic_cast<const SQLVTJoin *>(node)) {
        // A company-number join passes the SQLVTJoin cast as well, so the two kinds have to be
        // told apart inside this branch.
        std::string kind = dynamic_cast<const SQLVTCompnrJoin *>(node) ? "C" : "J";
        // The cases below fix the type numbers: 0 for inner and comma joins, 1 for left outer, 2
        // for right outer, 3 for full outer. ",on" is what separates a JOIN with a condition from
        // a comma join, as both are type 0.
        return kind + std::to_string(join->GetJoinType()) + "(" + shape(join->GetLeft()) + "," +
               shape(join->GetRight()) + (join->GetCondition() ? ",on" : "") + ")";
    }
    // A table hangs below a company union, so finding its name takes two casts. The exposed name
    // is the alias where there is one: "pxcus010 c" gives "T:c", a bare pxord400 gives
    // "T:pxord400".
    if (const auto *leaf = dynamic_cast<const SQLVTMultiCompnrUnion *>(node)) {
        const SQLVTNode *child = leaf->GetChild();
        const auto *table = dynamic_cast<const SQLVTTable *>(child);
        return table ? std::string("T:") + table->GetExposedName() : "T?";
    }
    // The walk stops at a derived table, so filters and tables inside it stay out of the string;
    // its columns are checked through the descriptors instead.
    if (dynamic_cast<const SQLVTProject *>(node)) return "Q";
    return "?";
}

// The tree follows the FROM list and the descriptors follow the select list. "SELECT o.*, x.*"
// over x, o has the tree J0(Q,T:o) but lists the order columns first. A plain * takes the left
// side's columns and then the right side's, keeping repeated names such as cusno, and an
// expression without an alias has an empty name, as in ":1/1".
TEST_F(JoinPrepareTest, JoinTreesAndDescriptors) {
    struct Case {
        const char *text;
        const char *tree;
        const char *columns;  // name:type/depth
    } cases[] = {
        {"SELECT c.name, o.ordno FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno", "J0(T:c,T:o,on)",
         "name:2/1 ordno:1/1"},
        {"SELECT c.name, o.ordno FROM pxcus010 c INNER JOIN pxord400 o ON o.cusno = c.cusno", "J0(T:c,T:o,on)",
         "name:2/1 ordno:1/1"},
        {"SELECT o.status, c.amount FROM pxcus010 c LEFT OUTER JOIN pxord400 o ON o.cusno = c.cusno", "J1(T:c,T:o,on)",
         "status:1/1 amount:4/1"},
        {"SELECT o.status FROM pxcus010 c RIGHT JOIN pxord400 o ON o.cusno = c.cusno", "J2(T:c,T:o,on)", "status:1/1"},
        {"SELECT ordno FROM pxcus010 c FULL OUTER JOIN pxord400 o ON o.cusno = c.cusno", "J3(T:c,T:o,on)", "ordno:1/1"},
        {"SELECT c.cusno, o.status FROM pxcus010 c, pxord400 o", "J0(T:c,T:o)", "cusno:1/1 status:1/1"},
        {"SELECT a.cusno, b.name FROM pxcus010 a, pxcus010 b, pxord400 WHERE a.cusno = b.cusno",
         "J0(J0(T:a,T:b),T:pxord400)", "cusno:1/1 name:2/1"},
        {"SELECT a.name, o.ordno, b.name FROM pxcus010 a JOIN pxord400 o ON o.cusno = a.cusno "
         "LEFT JOIN pxcus010 b ON b.cusno = o.cusno",
         "J1(J0(T:a,T:o,on),T:b,on)", "name:2/1 ordno:1/1 name:2/1"},
        {"SELECT * FROM pxord400 o JOIN pxcus010 c ON o.cusno = c.cusno AND c.amount > 1", "J0(T:o,T:c,on)",
         "ordno:1/1 cusno:1/1 status:1/1 _compnr:1/1 cusno:1/1 name:2/1 code:2/1 amount:4/1 _compnr:1/1"},
        {"SELECT o.* FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno", "J0(T:c,T:o,on)",
         "ordno:1/1 cusno:1/1 status:1/1 _compnr:1/1"},
        {"SELECT x.cusno FROM (SELECT cusno FROM pxcus010) x", "Q", "cusno:1/1"},
        {"SELECT x.n, cusno FROM (SELECT cusno, name AS n FROM pxcus010 WHERE amount > 0) x", "Q", "n:2/1 cusno:1/1"},
        {"SELECT x.n, o.ordno FROM (SELECT cusno, name AS n FROM pxcus010) x JOIN pxord400 o ON o.cusno = x.cusno",
         "J0(Q,T:o,on)", "n:2/1 ordno:1/1"},
        {"SELECT y.cusno, x.cusno FROM (SELECT cusno FROM pxcus010) x, (SELECT cusno FROM pxord400) y", "J0(Q,Q)",
         "cusno:1/1 cusno:1/1"},
        {"SELECT z.s FROM (SELECT y.status AS s FROM (SELECT status FROM pxord400) y) z", "Q", "s:1/1"},
        {"SELECT * FROM (SELECT cusno, name FROM pxcus010) x", "Q", "cusno:1/1 name:2/1"},
        // a sort stands above the select list ("?"); RETRY asks the join whether it groups
        {"SELECT c.cusno, o.ordno FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno ORDER BY 1, 2 WITH RETRY", "?",
         "cusno:1/1 ordno:1/1"},
        {"SELECT c.name FROM pxcus010 c WHERE EXISTS (SELECT o.ordno FROM pxord400 o JOIN pxcus010 d "
         "ON d.cusno = o.cusno WHERE o.cusno = c.cusno)",
         "T:c", "name:2/1"},
        {"SELECT c.name FROM pxcus010 c JOIN pxord400 o ON o.cusno IN (SELECT cusno FROM pxcus010 WHERE amount > 1)",
         "J0(T:c,T:o,on)", "name:2/1"},
        {"SELECT x.* FROM (SELECT cusno, name FROM pxcus010) x", "Q", "cusno:1/1 name:2/1"},
        {"SELECT * FROM (SELECT cusno + 1, name AS n FROM pxcus010) x", "Q", ":1/1 n:2/1"},
        {"SELECT o.*, x.* FROM (SELECT name FROM pxcus010) x, pxord400 o", "J0(Q,T:o)",
         "ordno:1/1 cusno:1/1 status:1/1 _compnr:1/1 name:2/1"},
    };
    for (const Case &c : cases) {
        // The try stands inside the loop so that a statement that is refused counts as one failure
        // with its text, and the cases after it still run.
        try {
            SQLPreparedTree tree = SQLPrepareTree(c.text, 0);
            EXPECT_EQ(shape(fromTree(tree)), c.tree) << c.text;
            // This check also covers the ORDER BY case, whose tree string is only "?" and says
            // nothing about its columns.
            EXPECT_EQ(columns(tree), c.columns) << c.text;
        } catch (const SQLException &e) {
            ADD_FAILURE() << c.text << ": " << e.GetSQLState() << " " << e.GetMessageText()->GetString();
        }
    }
}

// The select list asks for o.status alone, yet the join offers the columns of both sides as one
// row. Column numbers above the join rely on this layout: with n columns on the left, the left
// side has 0 to n-1 and the right side starts at n.
TEST_F(JoinPrepareTest, JoinColumnsAreNumberedLeftThenRight) {
    SQLPreparedTree tree = SQLPrepareTree("SELECT o.status FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno", 0);
    // fromTree returns a raw pointer into the prepared tree, so tree has to stay alive as long as
    // join is used.
    const auto *join = dynamic_cast<const SQLVTJoin *>(fromTree(tree));
    ASSERT_NE(join, nullptr);
    const int leftCols = join->GetLeft()->GetNumCols();
    EXPECT_EQ(join->GetNumCols(), leftCols + join->GetRight()->GetNumCols());
    EXPECT_STREQ(join->GetColumnDescriptor(0)->name, "cusno");
    // Checking the last left column and the first right one pins the boundary from both sides: the
    // company number closes the left table and ordno opens the right one.
    EXPECT_STREQ(join->GetColumnDescriptor(leftCols - 1)->name, "_compnr");
    EXPECT_STREQ(join->GetColumnDescriptor(leftCols)->name, "ordno");
}

// Bit 0x10 of the mode renames the column from _compnr to company_nr, for tables and inside
// derived tables alike. An empty string from failure() means that the statement was prepared.
TEST_F(JoinPrepareTest, CompanyColumnIsNamedByTheParseMode) {
    EXPECT_EQ(failure("SELECT c._compnr, o._compnr FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno"), "");
    EXPECT_EQ(failure("SELECT c.company_nr FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno", 0x10), "");
    EXPECT_EQ(failure("SELECT x.company_nr FROM (SELECT company_nr FROM pxcus010) x", 0x10), "");
    // The two names are not synonyms: under 0x10 the name _compnr fails like any other unknown
    // column.
    EXPECT_EQ(failure("SELECT c._compnr FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno", 0x10),
              "42I03 Unknown column 'c._compnr'");
}

// An unqualified name that both sides hold is refused in the select list, in ON and in WHERE. A
// derived table shows only what it selects, and only under its alias: x.name fails although
// pxcus010 has a name column, and so does pxcus010.cusno from outside.
TEST_F(JoinPrepareTest, SemanticErrorsOfJoins) {
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"SELECT cusno FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno",
         "42I02 Ambiguous column reference 'cusno'"},
        {"SELECT c.name FROM pxcus010 c JOIN pxord400 o ON cusno = 1", "42I02 Ambiguous column reference 'cusno'"},
        {"SELECT c.name FROM pxcus010 c JOIN pxord400 o ON o.nothing = c.cusno", "42I03 Unknown column 'o.nothing'"},
        {"SELECT c.name FROM pxcus010 c, pxord400 o WHERE cusno = 1", "42I02 Ambiguous column reference 'cusno'"},
        {"SELECT c.name FROM pxcus010 c JOIN pxord400 c ON c.cusno = 1",
         "42I01 Duplicate table name or alias name 'c'"},
        {"SELECT x.name FROM (SELECT cusno FROM pxcus010) x", "42I03 Unknown column 'x.name'"},
        {"SELECT pxcus010.cusno FROM (SELECT cusno FROM pxcus010) x", "42I03 Unknown column 'pxcus010.cusno'"},
        {"SELECT x.cusno FROM (SELECT cusno FROM pxcus010) x JOIN pxord400 o ON o.status = x.status",
         "42I03 Unknown column 'x.status'"},
        {"SELECT c.name FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno WHERE o.name = 'a'",
         "42I03 Unknown column 'o.name'"},
    };
    for (const Case &c : cases) EXPECT_EQ(failure(c.text), c.error) << c.text;
}

// The ON condition sees only the two sides of its own join.
TEST_F(JoinPrepareTest, OnConditionSeesOnlyItsOwnSides) {
    // The left side of the second join is the whole first join, so its condition may name b as
    // well as o.
    EXPECT_EQ(failure("SELECT a.name FROM pxcus010 a JOIN pxcus010 b ON b.cusno = a.cusno "
                      "JOIN pxord400 o ON o.cusno = b.cusno"),
              "");
    // The parentheses make b and o the two sides of the inner join. Its condition therefore cannot
    // reach a, even though a belongs to the same FROM list. Only the presence of an error is
    // checked, not its text.
    EXPECT_NE(failure("SELECT a.name FROM pxcus010 a JOIN (pxcus010 b JOIN pxord400 o ON o.cusno = a.cusno) "
                      "ON b.cusno = a.cusno"),
              "");
}

TEST_F(JoinPrepareTest, JoinTrace) {
    SQLPreparedTree tree =
        SQLPrepareTree("SELECT o.status FROM pxcus010 c LEFT JOIN pxord400 o ON o.cusno = c.cusno", 0);
    // Logging starts at the join and not at the root, so the select list's own trace stays out of
    // the captured text.
    const std::string trace = SQLCapturedTrace(SQLLogger::Tree::Vt, [&] { fromTree(tree)->Log(); });
    const char *expected[] = {"VTJoin(",         "JoinType: LEFT OUTER JOIN",
                              "LeftChild:",      "VTMultiCompnrUnion(",
                              "CompnrSetExpr: ", "RightChild:",
                              "JoinCond:",       "Comparison("};
    // Each search begins where the previous piece was found. The pieces must therefore appear in
    // this order, while other text may stand between them.
    size_t at = 0;
    for (const char *piece : expected) {
        at = trace.find(piece, at);
        // The assertion has to be fatal: npos as the next starting point would make the remaining
        // pieces fail too and hide which one was missing first.
        ASSERT_NE(at, std::string::npos) << piece << " in\n" << trace;
    }
}

// A company number restricted by a plain column of the left side follows that column row by
// row: the join becomes a company-number join; company numbers compared with each other or
// with constants restrict the sets instead.
TEST_F(JoinPrepareTest, CompanyNumberJoins) {
    // The row-by-row join has a direction: the company number must belong to the right side and
    // the plain column to the left, whichever way round the comparison is written. It works for
    // INNER and LEFT OUTER joins only. A constant may restrict only the side whose rows can be
    // missing: under LEFT JOIN, o._compnr = 100 is accepted and c._compnr = 100 refused, and RIGHT
    // JOIN refuses the restriction on o.
    struct Case {
        const char *text;
        // The FULL JOIN case runs in both modes because its message names the column as the mode
        // does.
        int mode;
        const char *result;  // the tree, or the error
    } cases[] = {
        {"SELECT c.name FROM pxcus010 c JOIN pxord400 o ON o._compnr = c.cusno", 0, "C0(T:c,T:o,on)"},
        {"SELECT c.name FROM pxcus010 c JOIN pxord400 o ON c.cusno = o._compnr AND o.status = 1", 0, "C0(T:c,T:o,on)"},
        {"SELECT c.name FROM pxcus010 c LEFT JOIN pxord400 o ON o._compnr = c.cusno", 0, "C1(T:c,T:o,on)"},
        {"SELECT c.name FROM pxcus010 c JOIN pxord400 o ON o._compnr = c._compnr", 0, "J0(T:c,T:o,on)"},
        {"SELECT c.name FROM pxcus010 c LEFT JOIN pxord400 o ON o._compnr = 100", 0, "J1(T:c,T:o,on)"},
        {"SELECT c.name FROM pxcus010 c JOIN pxord400 o ON c._compnr = o.cusno", 0,
         "42I89 Unsupported multi company_nr join; the column 'c._compnr' must identify a table from the right side "
         "of the join"},
        {"SELECT c.name FROM pxcus010 c JOIN pxord400 o ON o._compnr = o.cusno", 0,
         "42I89 Unsupported multi company_nr join; the column 'o.cusno' must identify a table from the left side of "
         "the join"},
        {"SELECT c.name FROM pxcus010 c RIGHT JOIN pxord400 o ON o._compnr = c.cusno", 0,
         "42I89 company_nr join predicate is only supported in the ON clause of INNER and LEFT OUTER joins"},
        {"SELECT c.name FROM pxcus010 c LEFT JOIN pxord400 o ON c._compnr = 100", 0,
         "42I89 Unsupported company join predicate; the right hand branch of the LEFT OUTER JOIN is not restricted"},
        {"SELECT c.name FROM pxcus010 c RIGHT JOIN pxord400 o ON o._compnr = 100", 0,
         "42I89 Unsupported company join predicate; the left hand branch of the RIGHT OUTER JOIN is not restricted"},
        {"SELECT c.name FROM pxcus010 c FULL JOIN pxord400 o ON o._compnr = 100", 0,
         "42I89 _compnr join predicate used in a FULL OUTER join"},
        {"SELECT c.name FROM pxcus010 c FULL JOIN pxord400 o ON o.company_nr = 100", 0x10,
         "42I89 company_nr join predicate used in a FULL OUTER join"},
    };
    for (const Case &c : cases) {
        // Success and error both end up as text in result, so one comparison also catches a
        // statement that is refused, or accepted, against expectation, and shows what came
        // instead.
        std::string result;
        try {
            SQLPreparedTree tree = SQLPrepareTree(c.text, c.mode);
            result = shape(fromTree(tree));
        } catch (const SQLException &e) {
            result = std::string(e.GetSQLState()) + " " + e.GetMessageText()->GetString();
        }
        EXPECT_EQ(result, c.result) << c.text;
    }
}

TEST_F(JoinPrepareTest, CompanyNumberJoinFeedsTheRightTableRowByRow) {
    SQLPreparedTree tree = SQLPrepareTree("SELECT o.ordno FROM pxcus010 c JOIN pxord400 o ON o._compnr = c.cusno", 0);
    const auto *join = dynamic_cast<const SQLVTCompnrJoin *>(fromTree(tree));
    ASSERT_NE(join, nullptr);
    // Fatal, because element 0 of both lists is read next.
    ASSERT_EQ(join->GetCompnrColumnIds().size(), 1u);
    // The number counts in the left child's row, where cusno is the first column. The parameter at
    // the same index receives that column's value.
    EXPECT_EQ(join->GetCompnrColumnIds()[0], 0);  // c.cusno
    SQLParameter *parameter = join->GetCompnrParameters()[0];
    EXPECT_EQ(parameter->GetType(), JSQL_INTEGER);
    const auto *orders =
        dynamic_cast<const SQLVTTable *>(dynamic_cast<const SQLVTMultiCompnrUnion *>(join->GetRight())->GetChild());
    ASSERT_NE(orders, nullptr);
    // Before execution the company is open, bound to the join's parameter ...
    tree.treeData->UnbindCompnrJoinParameters();
    // Evaluate answers from the parameter's present state, which is why it is unbound first. The
    // set then carries the parameter instead of a company. It is still not unrestricted: the
    // company is not known yet, which differs from all companies being allowed.
    SQLVTCompnrSet open = orders->GetCompnrSetExpr()->Evaluate();
    EXPECT_EQ(open.GetParameter(), parameter);
    EXPECT_FALSE(open.IsUnrestricted());
    // ... and each customer row names it.
    parameter->BindInteger(7);
    // The set has to be evaluated again after the binding. With 7 bound it holds company 7 and not
    // 8, so each new left row needs its own evaluation.
    SQLVTCompnrSet set = orders->GetCompnrSetExpr()->Evaluate();
    EXPECT_TRUE(set.Contains(7));
    EXPECT_FALSE(set.Contains(8));
}

// Report is a plain function with no state of its own, so what it collects has to live at
// namespace scope.
std::vector<std::string> reported;
// An entry is the kind followed by the name: kind 2 with pxord400 becomes "2 pxord400".
void Report(const char *name, int kind) { reported.push_back(std::to_string(kind) + " " + name); }

TEST_F(JoinPrepareTest, WhereUsedSeesEveryTableOfTheJoins) {
    // The list outlives a single test run, and entries left from an earlier one could satisfy the
    // checks below.
    reported.clear();
    SQLVTWhereUsedMgr whereUsed(Report);
    // The returned tree is dropped, since the reports are made while the statement is being
    // prepared.
    SQLPrepareTree(
        "SELECT o.ordno FROM pxord400 o JOIN pxcus010 c ON o.cusno = c.cusno, "
        "(SELECT cusno FROM pxcus010) x",
        0, &whereUsed);
    // Only presence counts, not position or number: pxcus010 stands in the join and again in the
    // derived table, and may be reported more than once.
    auto has = [](const std::string &entry) {
        for (const std::string &r : reported)
            if (r == entry) return true;
        return false;
    };
    EXPECT_TRUE(has("2 pxord400"));
    EXPECT_TRUE(has("2 pxcus010"));
}

}  // namespace
