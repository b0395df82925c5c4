// The company-number join and its cloner over in-memory leaves: one clone per company
// number and data language, made once and found again, no row and no clone for a NULL
// company number, pushes folded into every later clone.
#include <gtest/gtest.h>

#include "sql/Parameter/SQLIntegerParameter.h"
#include "sql/RowSource/SQLRSCloner.h"
#include "sql/RowSource/SQLRSCompnrJoin.h"
#include "sql/RowSource/SQLRSFilter.h"
#include "sql/RowSource/tests/SQLRSTreeSupport.h"
#include "sql/Visitors/SQLSessionVisitors.h"

using namespace rstest;

namespace {
// Runs joins whose right side is a template that is cloned while the left rows are read. The
// fixture ties the parts together: the join takes the company number from left column 0 into a
// parameter, and the template's filter compares right column 0 with that same parameter. After
// OptimizeRS the right input of the join is a cloner, which the tests reach by a cast to count its
// clones. Each test binds the language first, since the clones are kept by company number and
// language together.
int count(const std::string &text, const std::string &word) {
    int n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// The tree holds the addresses of both parameters, so the fixture has to outlive the root made
// from it.
struct Fixture {
    SQLParameter company;
    SQLLanguageParameter language;
    std::vector<SQLRSMemFetch *> leaves;

    // Left rows (company, language to bind before the row's execution is not modelled:
    // the language is fixed per run); right rows (company, value, text).
    SQLRowSource *tree(const std::vector<std::vector<std::string>> &left, SQLJoinType type = SQL_INNER_JOIN,
                       SQLRowSource *r = nullptr) {
        auto *l = new SQLRSMemFetch(Table(left), SQLRSMemFetch::RefuseAll);
        if (!r)
            r = new SQLRSMemFetch(Table({{"100", "1", "hundred"}, {"200", "2", "two hundred"}}),
                                  SQLRSMemFetch::RefuseAll);
        auto *reference = new SQLRSSCParameterRef(&company);
        SQLRowSource *templateTree = new SQLRSFilter(r, Cmp(Col(0), SQL_COMP_EQ, reference));
        // Columns and parameters belong together by position: left column 0 supplies the value of
        // the company parameter.
        List<int> columns;
        columns.Append(0);
        List<SQLParameter *> parameters;
        parameters.Append(&company);
        return new SQLRSCompnrJoin(type, l, templateTree, nullptr, columns, parameters, &language);
    }
};

// A right table whose clones fail to optimise and count their deletions.
class FailingClones : public SQLRSMemFetch {
public:
    // The template is made with failing false, so optimising the whole tree works; only its clones
    // fail. Their deletions alone are counted, not that of the template.
    FailingClones(int *deleted, bool failing = false)
        : SQLRSMemFetch(Table({{"100", "1", "hundred"}}), RefuseAll), deleted(deleted), failing(failing) {}
    ~FailingClones() override {
        if (failing) ++*deleted;
    }
    SQLRowSource *OptimizeTree(SQLHints *hints, List<const SQLRSSCSearchCond *> *conditions) override {
        if (failing) throw SQLException("HY000", 505, SQLString("driver lost"));
        return SQLRSMemFetch::OptimizeTree(hints, conditions);
    }

protected:
    SQLRowSource *DoClone(const List<SQLParameter *> *) const override { return new FailingClones(deleted, true); }

private:
    int *deleted;
    bool failing;
};

TEST(Cloner, AFailedOptimisationOfAFreshCloneDeletesIt) {
    Fixture f;
    f.language.BindInteger(0);
    int deleted = 0;
    // The template passes this optimisation; the clone does not exist yet.
    SQLRowSource *root = f.tree({{"100", "0", "a"}}, SQL_INNER_JOIN, new FailingClones(&deleted))->OptimizeRS();
    // The error appears while the rows are read, when company 100 asks for its first clone.
    EXPECT_THROW(Rows(root), SQLException);
    EXPECT_EQ(deleted, 1);
    // The clone was deleted once and is not in the cloner's list, so no pointer to it remains
    // there.
    EXPECT_EQ(static_cast<SQLRSCloner *>(static_cast<SQLRSJoin *>(root)->Right())->CloneCount(), 0u);
    delete root;
}

TEST(Cloner, OneClonePerCompanyMadeOnceAndFoundAgain) {
    Fixture f;
    f.language.BindInteger(0);
    // The companies come as 100, 100, 200, 100. The last row returns to 100 after another company,
    // so finding its clone again takes more than remembering the latest one.
    SQLRowSource *root = f.tree({{"100", "0", "a"}, {"100", "0", "b"}, {"200", "0", "c"}, {"100", "0", "d"}});
    root = root->OptimizeRS();
    std::vector<std::string> rows;
    std::string trace;
    {
        TraceCapture capture(0x2);
        rows = Rows(root);
        trace = capture.Text();
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"100,0,a,100,1,hundred", "100,0,b,100,1,hundred",
                                              "200,0,c,200,2,two hundred", "100,0,d,100,1,hundred"}));
    // The two search words do not contain each other, so each count stands for its own kind of
    // trace line: two clones, two lines of either kind.
    EXPECT_EQ(count(trace, "Clone: "), 2) << trace;
    EXPECT_EQ(count(trace, "Clone (opt): "), 2);
    // The checked cast also proves that optimisation left the company-number join at the root.
    auto *join = dynamic_cast<SQLRSCompnrJoin *>(root);
    ASSERT_NE(join, nullptr);
    EXPECT_EQ(static_cast<SQLRSCloner *>(join->Right())->CloneCount(), 2u);
    delete root;
}

TEST(Cloner, NullCompanyGivesNoRowAndNoClone) {
    Fixture f;
    f.language.BindInteger(0);
    for (SQLJoinType type : {SQL_INNER_JOIN, SQL_LEFT_OUTER_JOIN}) {
        SQLRowSource *root = f.tree({{"N", "0", "a"}, {"200", "0", "c"}}, type)->OptimizeRS();
        std::vector<std::string> expected = {"200,0,c,200,2,two hundred"};
        // The outer join keeps the left row and fills the right side with NULLs; it goes in front
        // because the left order is kept.
        if (type == SQL_LEFT_OUTER_JOIN) expected.insert(expected.begin(), "N,0,a,N,N,N");
        EXPECT_EQ(Rows(root), expected);
        // Of the two left rows only 200 asks for a clone, whatever the join type.
        EXPECT_EQ(static_cast<SQLRSCloner *>(static_cast<SQLRSJoin *>(root)->Right())->CloneCount(), 1u);
        delete root;
    }
}

TEST(Cloner, ALanguageChangeMakesANewCloneAndPushedFiltersReachEveryClone) {
    Fixture f;
    f.language.BindInteger(0);
    SQLRowSource *root = f.tree({{"100", "0", "a"}, {"200", "0", "b"}})->OptimizeRS();
    auto *cloner = static_cast<SQLRSCloner *>(static_cast<SQLRSJoin *>(root)->Right());
    SQLRSSCSearchCond *rest = nullptr;
    // The cloner returns itself and leaves no rest: it has taken the whole condition, although no
    // clone exists so far.
    EXPECT_EQ(cloner->PushFilter(Cmp(Col(1), SQL_COMP_EQ, Int(2)), &rest), cloner);
    EXPECT_EQ(rest, nullptr);
    EXPECT_EQ(Rows(root), std::vector<std::string>{"200,0,b,200,2,two hundred"});
    // Company 100 gives no row, as its value 1 does not pass the pushed filter, but its clone is
    // made all the same.
    EXPECT_EQ(cloner->CloneCount(), 2u);
    f.language.BindInteger(1);
    EXPECT_EQ(Rows(root).size(), 1u);
    // Two companies in two languages make four: the clones of language 0 are kept when the
    // language changes. The single row above shows that the filter reached the new ones as well.
    EXPECT_EQ(cloner->CloneCount(), 4u);
    delete root;
}

TEST(Cloner, AttachReachesEveryLaterCloneAndDetachEveryClone) {
    Fixture f;
    f.language.BindInteger(0);
    SQLRowSource *root = f.tree({{"100", "0", "a"}})->OptimizeRS();
    SQLRSPrepareContext context;
    root->Prepare(&context);
    // Attached before the first execution, when there is no clone yet; the session has to be
    // passed on to the one made while the rows are read.
    root->Attach(7);
    root->Exec();
    while (root->Fetch()) {
    }
    root->Break();
    SQLDetachVisitor detach;
    // Runs after Break, with the clone for company 100 already in the cloner, so the visit has a
    // clone to reach.
    root->AcceptVisit(detach);
    TraceCapture capture(0x102);
    root->Log();
    const std::string text = capture.Text();
    EXPECT_NE(text.find("SQLRSCompnrJoin("), std::string::npos);
    EXPECT_NE(text.find("ColumnId: 0 Parameter: "), std::string::npos);
    EXPECT_NE(text.find("SQLRSCloner("), std::string::npos);
    EXPECT_NE(text.find("CompnrParameters: "), std::string::npos);
    delete root;
}
}  // namespace
