// UNION and ORDER BY over it, prepared from whole statements: the union's descriptors, its
// errors, the sort keys above it and the where-used callback.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sql/Logger/tests/SQLTraceCapture.h"
#include "sql/Statement/tests/SQLPrepareTreeFixture.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/SQLVTSort.h"
#include "sql/VTNode/SQLVTWhereUsedMgr.h"
#include "sql/VTNode/tests/SQLVTSampleTablesFixture.h"

using UnionPrepareTest = SampleTablesPrepareTest;

namespace {

// Prepares UNION statements, with and without ORDER BY, and inspects what the preparation leaves
// behind. Tables of cases compare result columns through columns() or error texts through
// failure(), while the other tests look into the tree itself, where the union is the root or, with
// an ORDER BY, the child of a sort. The sort keys are read as resolved specifications, from which
// the final sort specifications are created. The where-used test collects its callback's reports
// in a vector that it clears before each statement.
std::vector<std::string> reported;
void Report(const char *name, int kind) { reported.push_back(std::to_string(kind) + " " + name); }

// Prepare mode that reads multi-language columns in the data language only.
constexpr int kOneLanguage = 0x200;

// An expected entry such as "id:1/1" is name, type number and array depth. Types 1 and 4 combine
// to 4 in either order of the branches, and 2 with 512 gives 512. A differing name leaves the part
// before the colon empty. Title under UNION ALL has depth 2, in line with the two data languages
// the fixture loads. In a chain the result of the first UNION meets the third branch, so id, id
// and price end as ":4/1".
TEST_F(UnionPrepareTest, DescriptorsAreDerivedAcrossBranches) {
    struct Case {
        const char *text;
        const char *columns;  // name:type/depth
        int mode = 0;
    } cases[] = {
        {"SELECT id, label FROM pxuni100 UNION ALL SELECT id, label FROM pxuni100", "id:1/1 label:2/1"},
        // Names come from the first branch only when both branches agree.
        {"SELECT id FROM pxuni100 UNION SELECT price FROM pxuni100", ":4/1"},
        {"SELECT price AS p FROM pxuni100 UNION SELECT id AS p FROM pxuni100", "p:4/1"},
        {"SELECT label FROM pxuni100 UNION ALL SELECT title FROM pxuni100", ":512/1"},
        {"SELECT title FROM pxuni100 UNION ALL SELECT title FROM pxuni100", "title:512/2"},
        // Without ALL a multi-language column is read in one language in both branches.
        {"SELECT title FROM pxuni100 UNION SELECT title FROM pxuni100", "title:2/1"},
        {"SELECT title FROM pxuni100 UNION ALL SELECT title FROM pxuni100", "title:2/1", kOneLanguage},
        {"SELECT tags FROM pxuni100 UNION ALL SELECT tags FROM pxuni100", "tags:2/3"},
        {"SELECT doc FROM pxuni100 UNION ALL SELECT doc FROM pxuni100", "doc:1024/1"},
        {"SELECT born, stamp FROM pxuni100 UNION SELECT born, stamp FROM pxuni100", "born:8/1 stamp:16/1"},
        {"SELECT id FROM pxuni100 UNION SELECT id FROM pxuni100 UNION ALL SELECT price FROM pxuni100", ":4/1"},
        {"SELECT id FROM pxuni100 UNION SELECT id FROM pxuni100 UNION ALL SELECT id FROM pxuni100", "id:1/1"},
    };
    for (const Case &c : cases) {
        // The try block is inside the loop, so a statement that is refused unexpectedly is
        // reported with its text and the remaining cases still run.
        try {
            SQLPreparedTree tree = SQLPrepareTree(c.text, c.mode);
            EXPECT_EQ(columns(tree), c.columns) << c.text;
        } catch (const SQLException &e) {
            ADD_FAILURE() << c.text << ": " << e.GetSQLState() << " " << e.GetMessageText()->GetString();
        }
    }
}

TEST_F(UnionPrepareTest, LengthNullabilityAndTargetsOfTheUnion) {
    // The three columns probe different things: label against title the length, id against id + 1
    // the nullability, and the aliases a and b the name.
    SQLPreparedTree tree = SQLPrepareTree(
        "SELECT label, id, id AS a FROM pxuni100 UNION ALL SELECT title, id + 1, id AS b FROM pxuni100", 0);
    ASSERT_NE(dynamic_cast<SQLVTUnion *>(tree.root.get()), nullptr);
    // An ASSERT, because the lines below index columns 0 to 2.
    ASSERT_EQ(tree.NrResultColumns(), 3);
    // The longer side's length: a code of 4 against a name of 10.
    EXPECT_EQ(tree.GetResultColumn(0)->length, 10u);
    EXPECT_EQ(tree.GetResultColumn(0)->nullable, TV_FALSE);
    // A computed value may be null, so the union's column may be.
    EXPECT_EQ(tree.GetResultColumn(1)->nullable, TV_UNKNOWN);
    // The aliases a and b disagree, so the union's own column has no name, while the select target
    // checked below still gives "a".
    EXPECT_STREQ(tree.GetResultColumn(2)->name, "");
    // The client is told the first branch's select targets.
    const char *name = nullptr;
    // Starts as true so that the check for false below proves that the call wrote it.
    Bool derived = true;
    tree.treeData->GetSelectTarget(2, &name, &derived);
    EXPECT_STREQ(name, "a");
    EXPECT_FALSE(derived);
}

// Column numbers in the messages count from 1: label against id is the second pair, hence column
// 2. Tags and label are both type 2, but their depths 3 and 1 differ, so the array error is given.
// Title and tags have types that would combine, and fail on depth as well.
TEST_F(UnionPrepareTest, UnionErrors) {
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"SELECT id, label FROM pxuni100 UNION SELECT id FROM pxuni100",
         "42I71 Queries in UNION have different number of result columns"},
        {"SELECT born FROM pxuni100 UNION ALL SELECT stamp FROM pxuni100",
         "42T21 Incompatible types for UNION column 1"},
        {"SELECT id, label FROM pxuni100 UNION SELECT id, id FROM pxuni100",
         "42T21 Incompatible types for UNION column 2"},
        {"SELECT id FROM pxuni100 UNION SELECT id FROM pxuni100 UNION SELECT label FROM pxuni100",
         "42T21 Incompatible types for UNION column 1"},
        {"SELECT tags FROM pxuni100 UNION ALL SELECT label FROM pxuni100",
         "42T22 Incompatible array depth for UNION column 1"},
        {"SELECT title FROM pxuni100 UNION ALL SELECT tags FROM pxuni100",
         "42T22 Incompatible array depth for UNION column 1"},
        // Removing duplicates compares whole rows, which a BLOB cannot take part in.
        {"SELECT doc FROM pxuni100 UNION SELECT doc FROM pxuni100", "42I94 Unsupported use of BLOB column 'doc'"},
        {"SELECT id FROM pxuni100 UNION SELECT id :x FROM pxuni100", "42I73 Unexpected select target 'x'"},
        {"SELECT id FROM pxuni100 UNION SELECT id FROM pxuni100 HINT USE INDEX 1 ON pxuni100",
         "42I76 Index hint specified on UNION query"},
        {"SELECT id FROM pxuni100 UNION SELECT id FROM pxuni100 ORDER BY 1 WITH RETRY",
         "42I74 A RETRY clause cannot be used in a UNION query"},
    };
    for (const Case &c : cases) EXPECT_EQ(failure(c.text), c.error) << c.text;
}

TEST_F(UnionPrepareTest, OrderByOverAUnion) {
    // An empty error means that the statement must prepare without one.
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"SELECT id, label FROM pxuni100 UNION SELECT id, label FROM pxuni100 ORDER BY label DESC, 1", ""},
        // The branches name the column differently, so it has no name to sort by.
        {"SELECT id FROM pxuni100 UNION SELECT price FROM pxuni100 ORDER BY id",
         "42I23 ORDER BY column 'id' is not in SELECT clause"},
        {"SELECT id FROM pxuni100 UNION SELECT price FROM pxuni100 ORDER BY 2",
         "42I22 The ORDER BY number 2 is an invalid number. It must be between 1 and 1"},
        {"SELECT doc FROM pxuni100 UNION ALL SELECT doc FROM pxuni100 ORDER BY doc",
         "42I94 Unsupported use of BLOB column 'doc'"},
        {"SELECT tags FROM pxuni100 UNION ALL SELECT tags FROM pxuni100 ORDER BY 1",
         "42I47 Order by on array column not allowed"},
    };
    for (const Case &c : cases) EXPECT_EQ(failure(c.text), c.error) << c.text;

    // The accepted statement from the table is prepared once more, this time to look at its sort
    // node.
    SQLPreparedTree tree =
        SQLPrepareTree("SELECT id, label FROM pxuni100 UNION SELECT id, label FROM pxuni100 ORDER BY label DESC, 1", 0);
    auto *sort = dynamic_cast<SQLVTSort *>(tree.root.get());
    ASSERT_NE(sort, nullptr);
    ASSERT_NE(dynamic_cast<const SQLVTUnion *>(sort->GetChild()), nullptr);
    // Over a union the keys are found in the resolved specifications only; the unresolved list is
    // null.
    EXPECT_EQ(sort->GetSortSpecs(), nullptr);
    ASSERT_EQ(sort->GetResolvedSpecs().size(), 2u);
    // The keys keep the order of the ORDER BY, and columns count from 0: label DESC becomes column
    // 1 descending, and the ORDER BY number 1 becomes column 0 ascending.
    const SQLSortSpec first = sort->GetResolvedSpecs()[0].CreateSortSpec();
    const SQLSortSpec second = sort->GetResolvedSpecs()[1].CreateSortSpec();
    EXPECT_EQ(first.GetColumn(), 1);
    EXPECT_TRUE(first.IsDescending());
    // A key that is not multi-language has language -1, which differs from the real language
    // numbers 0 and 1 used further down.
    EXPECT_EQ(first.GetLanguage(), -1);
    EXPECT_EQ(second.GetColumn(), 0);
    EXPECT_FALSE(second.IsDescending());
    EXPECT_EQ(columns(tree), "id:1/1 label:2/1");

    // A key named twice stays twice: the sort row source keeps the first.
    SQLPreparedTree twice =
        SQLPrepareTree("SELECT id FROM pxuni100 UNION SELECT id FROM pxuni100 ORDER BY id DESC, 1", 0);
    auto *sortTwice = dynamic_cast<SQLVTSort *>(twice.root.get());
    ASSERT_NE(sortTwice, nullptr);
    // The name id and the number 1 both mean column 0, and neither is dropped here. The size is
    // asserted because both entries are indexed next.
    ASSERT_EQ(sortTwice->GetResolvedSpecs().size(), 2u);
    EXPECT_EQ(sortTwice->GetResolvedSpecs()[0].column, 0);
    EXPECT_EQ(sortTwice->GetResolvedSpecs()[1].column, 0);
}

TEST_F(UnionPrepareTest, MultiLanguageKeySortsInTheLanguageOfTheExecution) {
    SQLPreparedTree tree =
        SQLPrepareTree("SELECT title FROM pxuni100 UNION ALL SELECT title FROM pxuni100 ORDER BY title", 0);
    auto *sort = dynamic_cast<SQLVTSort *>(tree.root.get());
    ASSERT_NE(sort, nullptr);
    SQLLanguageParameter *language = tree.treeData->GetDefaultDataLanguageParameter();
    EXPECT_TRUE(language->GetUsageIndicator());
    ASSERT_EQ(sort->GetResolvedSpecs().size(), 1u);
    // The specification points at the language parameter itself and holds no number. That is why
    // values bound after the preparation still take effect.
    EXPECT_EQ(sort->GetResolvedSpecs()[0].language, language);
    language->BindInteger(1);
    EXPECT_EQ(sort->GetResolvedSpecs()[0].CreateSortSpec().GetLanguage(), 1);
    // A second binding on the same tree shows that the language is read anew whenever a sort
    // specification is created.
    language->BindInteger(0);
    EXPECT_EQ(sort->GetResolvedSpecs()[0].CreateSortSpec().GetLanguage(), 0);
    // The trace names the parameter and not the value bound to it, even though 0 is bound by now.
    const std::string trace = SQLCapturedTrace(SQLLogger::Tree::Vt, [&] { sort->Log(); });
    EXPECT_NE(trace.find("SortSpec(0, language: Parameter("), std::string::npos) << trace;
}

TEST_F(UnionPrepareTest, WhereUsedCallbackOverUnionAndOrderBy) {
    reported.clear();
    SQLVTWhereUsedMgr whereUsed(Report);
    SQLPrepareTree("SELECT id FROM pxuni100 UNION SELECT cusno FROM pxcus010 ORDER BY 1", 0, &whereUsed);
    // Reports come branch by branch, with the table before its column. ORDER BY 1 adds no entry,
    // as it only points at a column already reported.
    EXPECT_EQ(reported, (std::vector<std::string>{"2 pxuni100", "3 pxuni100.id", "2 pxcus010", "3 pxcus010.cusno"}));

    // A combined sort key is reported under its own name once its members are sorted on.
    reported.clear();
    SQLPreparedTree tree = SQLPrepareTree("SELECT ckey, name FROM pxcus010 ORDER BY ckey", 0, &whereUsed);
    // Calling back() on an empty vector is undefined, so this has to stop the test first.
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), "3 pxcus010.ckey");
    auto *sort = dynamic_cast<SQLVTSort *>(tree.root.get());
    ASSERT_NE(sort, nullptr);
    // The single key ckey is replaced by two, on result columns 0 and 1.
    ASSERT_EQ(sort->GetResolvedSpecs().size(), 2u);
    EXPECT_EQ(sort->GetResolvedSpecs()[0].column, 0);
    EXPECT_EQ(sort->GetResolvedSpecs()[1].column, 1);
}

}  // namespace
