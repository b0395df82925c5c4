// What the select list's result columns are made of: columns of the query's own rows passed
// through by number, everything else evaluated as an expression; how a column passed through
// gets its descriptor in the execution tree, and the stop on an item of no known kind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/RowSource/SQLRSProject.h"
#include "sql/VTNode/SQLVTProject.h"
#include "sql/VTNode/SQLVTSingleChild.h"
#include "sql/VTNode/tests/SQLVTMemFetchFixture.h"
#include "sql/VTNode/tests/SQLVTSampleTablesFixture.h"
#include "sql/Visitors/SQLRSLookupColDescsVisitor.h"

namespace {

// The select list at or below root.
const SQLVTProject *projectOf(const SQLVTNode *root) {
    for (const SQLVTNode *node = root; node;) {
        if (auto *project = dynamic_cast<const SQLVTProject *>(node)) return project;
        auto *single = dynamic_cast<const SQLVTSingleChild *>(node);
        node = single ? single->GetChild() : nullptr;
    }
    return nullptr;
}

// Per result column, hidden ones included: "cN" for the child's column N passed through,
// "e" for an expression.
std::string kinds(const char *text, int mode) {
    SQLPreparedTree tree = SQLPrepareTree(text, mode);
    const SQLVTProject *project = projectOf(tree.root.get());
    if (!project) return "no select list";
    std::string out;
    const SQLVTProjectItems &items = project->GetProjectItems();
    for (int i = 0; i < items.NrItems(); ++i) {
        const SQLVTProjectItem &item = items.GetItem(i);
        out += i ? " " : "";
        out += item.kind == SQL_PI_COLUMN ? "c" + std::to_string(item.column) : "e";
    }
    return out;
}

using ProjectItemKinds = SampleTablesPrepareTest;

TEST_F(ProjectItemKinds, OwnColumnsArePassedThroughAndTheRestEvaluated) {
    const struct {
        const char *text;
        int mode;
        const char *kinds;
    } cases[] = {
        {"SELECT name, cusno FROM pxcus010", 0, "c1 c0"},
        {"SELECT cusno + 1, name AS n FROM pxcus010", 0, "e c1"},
        // The company number is read from the company the table is read in.
        {"SELECT _compnr, ordno FROM pxord400", 0, "e c0"},
        {"SELECT * FROM pxord400", 0x10, "c0 c1 c2 e"},
        // The columns a table locked FOR UPDATE adds are passed through as well.
        {"SELECT cusno FROM pxord400 FOR UPDATE", 0, "c1 c0 c1 c2 e"},
        // Each member of a combined column is a column of its own.
        {"SELECT ckey FROM pxcus010", 0, "c2 c0"},
        // A multi-language column is passed through whole, or read in the data language.
        {"SELECT title FROM pxuni100", 0, "c3"},
        {"SELECT title FROM pxuni100", 0x200, "e"},
        // A derived table's computed column is a column of the rows below.
        {"SELECT * FROM (SELECT cusno + 1 FROM pxcus010) d", 0, "c0"},
        // A column of an enclosing query is a value of the subquery's rows, not one of them.
        {"SELECT (SELECT o.cusno FROM pxcus010) FROM pxord400 o", 0, "e"},
        // The key column of a clear/unref key that is not selected comes along hidden (the
        // orders come first, with their row time stamp and company number).
        {"SELECT c.name FROM pxcus010 c, pxord400 o WHERE o.cusno REFERS TO c UNREF CLEARUNREF", 4, "c6 c1"},
    };
    for (const auto &c : cases) {
        try {
            EXPECT_EQ(kinds(c.text, c.mode), c.kinds) << c.text;
        } catch (const SQLException &e) {
            ADD_FAILURE() << c.text << ": " << e.GetSQLState() << " " << e.GetMessageText()->GetString();
        }
    }
}

class ProjectCreateRS : public MemFetchPrepareTest {
protected:
    // The prepared query over the in-memory rows, read in company 7.
    SQLPreparedTree prepared(const char *text) {
        SQLPreparedTree tree = SQLPrepareTree(text, 0x3D0);
        tree.treeData->GetDefaultCompnrParameter()->BindInteger(7);
        tree.treeData->CalculateMinimalTableCompnrSets();
        return tree;
    }
    // "name:type/depth nullability" of each expression of the projection at root, asked of
    // the expressions: the projection keeps the descriptors it is first asked for.
    static std::string listedOf(SQLRowSource *root) {
        auto *projection = dynamic_cast<SQLRSProject *>(root);
        if (!projection) return "no projection";
        std::string out;
        SQLRSSCValueExprRefPtrList *list = projection->GetList();
        for (Bool more = list->First(); more; more = list->Next()) {
            const SQLColumnDescriptor d = list->GetCurrent()->GetColumnDescriptor();
            out += std::string(out.empty() ? "" : " ") + d.name + ":" + std::to_string(d.type) + "/" +
                   std::to_string(d.depth) + " " + std::to_string(d.nullable);
        }
        return out;
    }
};

// Until the descriptor lookup that follows the tree's creation, a column passed through
// knows only its number; an expression's column reference carries the column's descriptor.
TEST_F(ProjectCreateRS, PassedColumnsTakeTheDescriptorsOfTheRowsBelow) {
    SQLPreparedTree tree = prepared("SELECT name, cusno + 1 FROM pxcus010");
    std::unique_ptr<SQLRowSource> rows(tree.root->CreateRS(&context));
    EXPECT_EQ(listedOf(rows.get()), "<incomplete>:0/1 4 :1/1 1");
    SQLRSLookupColDescsVisitor lookup;
    rows->AcceptVisit(lookup);
    EXPECT_EQ(listedOf(rows.get()), "b:1/1 2 :1/1 2");
    EXPECT_STREQ(rows->GetColumnDescriptor(0)->name, "b");
    EXPECT_EQ(rows->GetColumnDescriptor(0)->type, JSQL_INTEGER);
    EXPECT_EQ(rstest::Rows(rows.get()), (std::vector<std::string>{"10,2", "20,3", "30,4"}));
    // What the client is told stays the select list's own.
    EXPECT_EQ(columns(tree), "name:2/1 :1/1");
}

// An item of no known kind is an internal impossibility, in the trace and in the tree.
TEST_F(ProjectCreateRS, AnItemOfNoKnownKindStopsTheEngine) {
    SQLPreparedTree tree = prepared("SELECT cusno FROM pxcus010");
    auto *project = dynamic_cast<SQLVTProject *>(tree.root.get());
    ASSERT_NE(project, nullptr);
    project->AddProjectItem(SQLVTProjectItem{static_cast<SQLVTProjectItemKind>(7), 0, nullptr},
                            *project->GetColumnDescriptor(0));
    EXPECT_DEATH(project->CreateRS(&context), "Unknown project item type: 7");
    EXPECT_DEATH(
        {
            SQLRuntime::ClientResources().kelo_sql_trace = SQLLogger::Tree::Vt;
            SQLLogger logger;
            SQLLogger::SetInstance(&logger);
            project->Log();
        },
        "Unknown project item type: 7");
}

}  // namespace
