// REFERS TO predicates prepared from whole statements: the order of the tables, the outer
// joins on the referenced keys with their renumbered columns, constant and Skip references,
// PATH tables, the dictionary's reference modes and the errors.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>

#include "sql/Logger/tests/SQLTraceCapture.h"
#include "sql/Statement/tests/SQLPrepareTreeFixture.h"
#include "sql/PTNode/SQLPTTable.h"
#include "sql/VTNode/SQLVTConstLeftOuterJoin.h"
#include "sql/VTNode/SQLVTMappingFlags.h"
#include "sql/VTNode/SQLVTMultiJoin.h"
#include "sql/VTNode/SQLVTScope.h"
#include "sql/VTNode/SQLVTreeData.h"
#include "sql/VTSC/SQLVTSCColumnRef.h"
#include "sql/VTSC/SQLVTSCIdentifier.h"
#include "sql/VTSC/SQLVTSCRowValueConstr.h"
#include "sql/VTNode/SQLVTJoin.h"
#include "sql/VTNode/SQLVTProject.h"
#include "sql/VTNode/SQLVTRefersJoinTree.h"
#include "sql/VTNode/SQLVTRelationalNodes.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTWhereUsedMgr.h"
#include "sql/VTSC/SQLVTSCSearchCond.h"

namespace {

using RefersPrepareTest = PrepareTreeTest;

// The column references of a condition's trace: "0,4 0,1 ..." (level,column).
std::string columnRefs(const SQLVTSCSearchCond *condition) {
    const std::string trace = SQLCapturedTrace(0x40, [&] { condition->Log(); });
    static const std::regex ref("ColumnRef\\((\\d+),(\\d+)\\)");
    std::string out;
    for (std::sregex_iterator it(trace.begin(), trace.end(), ref), end; it != end; ++it)
        out += std::string(out.empty() ? "" : " ") + (*it)[1].str() + "," + (*it)[2].str();
    return out;
}

// "J<type>(left,right[:refs])", "K(child:refs)" for a constant outer join, "F(child:refs)"
// for a filter, "T:name" for a table.
std::string shape(const SQLVTNode *node) {
    if (const auto *join = dynamic_cast<const SQLVTJoin *>(node))
        return "J" + std::to_string(join->GetJoinType()) + "(" + shape(join->GetLeft()) + "," +
               shape(join->GetRight()) + (join->GetCondition() ? ":" + columnRefs(join->GetCondition()) : "") + ")";
    if (const auto *constant = dynamic_cast<const SQLVTConstLeftOuterJoin *>(node))
        return "K(" + shape(constant->GetChild()) + ":" + columnRefs(constant->GetCondition()) + ")";
    if (const auto *filter = dynamic_cast<const SQLVTFilter *>(node)) return "F(" + shape(filter->GetChild()) + ")";
    if (const auto *leaf = dynamic_cast<const SQLVTMultiCompnrUnion *>(node)) {
        const auto *table = dynamic_cast<const SQLVTTable *>(leaf->GetChild());
        return table ? std::string("T:") + table->GetExposedName() : "T?";
    }
    return "?";
}

std::string fromShape(const SQLPreparedTree &tree) {
    const auto *project = dynamic_cast<const SQLVTProject *>(tree.root.get());
    return project ? shape(project->GetChild()) : "?";
}

// pxcus010 has 6 columns with its company number (cusno first), pxord400 5 (ordno, cusno,
// status, rcd_utc); a reference joins on the referenced table's key 1 (pxcus010.cusno, pxord400.ordno).
TEST_F(RefersPrepareTest, JoinTrees) {
    struct Case {
        const char *text;
        const char *tree;
        const char *columns;
    } cases[] = {
        // o is placed first, c's columns move behind o's: o.cusno is 1, c.cusno 4.
        {"SELECT o.ordno, c.name FROM pxcus010 c, pxord400 o WHERE o.cusno REFERS TO c", "J1(T:o,T:c:0,1 0,5)",
         "ordno:1/1 name:2/1"},
        {"SELECT o.ordno, c.name FROM pxord400 o, pxcus010 c WHERE o.cusno REFERS TO c", "J1(T:o,T:c:0,1 0,5)",
         "ordno:1/1 name:2/1"},
        {"SELECT c.name FROM pxcus010 c, pxord400 o WHERE o.cusno REFERS TO c AND o.status = 1",
         "F(J1(T:o,T:c:0,1 0,5))", "name:2/1"},
        // Two references from o to c are one join on both comparisons.
        {"SELECT c.name FROM pxcus010 c, pxord400 o WHERE o.cusno REFERS TO c AND o.ordno REFERS TO c",
         "J1(T:o,T:c:0,0 0,5 0,1 0,5)", "name:2/1"},
        // The referencing row is compared on the key's leading elements only.
        {"SELECT c.name FROM pxcus010 c, pxord400 o WHERE {o.cusno, o.ordno} REFERS TO c", "J1(T:o,T:c:0,1 0,5)",
         "name:2/1"},
        {"SELECT c.name FROM pxcus010 c WHERE 42 REFERS TO c", "K(T:c:0,0)", "name:2/1"},
        {"SELECT o.ordno FROM pxcus010 c, pxord400 o WHERE ? REFERS TO o", "J0(T:c,K(T:o:0,0))", "ordno:1/1"},
        {"SELECT c.name FROM pxcus010 c, pxord400 o WHERE o.cusno REFERS TO c UNREF SKIP", "F(J0(T:c,T:o))",
         "name:2/1"},
        {"SELECT c.name FROM pxcus010 c, pxord400 o WHERE o.cusno REFERS TO c UNREF CLEAR", "J1(T:o,T:c:0,1 0,5)",
         "name:2/1"},
        {"SELECT c.name FROM pxcus010 c, pxord400 o WHERE o.cusno REFERS TO c.cusno", "J1(T:o,T:c:0,1 0,5)",
         "name:2/1"},
        // A PATH table is joined hidden between the constant and the target.
        {"SELECT c.name FROM pxcus010 c WHERE 5 REFERS TO c PATH pxord400.cusno", "J1(K(T:pxord400:0,0),T:c:0,1 0,5)",
         "name:2/1"},
        {"SELECT * FROM pxcus010 c WHERE 5 REFERS TO c PATH pxord400.cusno", "J1(K(T:pxord400:0,0),T:c:0,1 0,5)",
         "cusno:1/1 name:2/1 code:2/1 amount:4/1 _compnr:1/1"},
    };
    for (const Case &c : cases) {
        try {
            SQLPreparedTree tree = SQLPrepareTree(c.text, 0);
            EXPECT_EQ(fromShape(tree), c.tree) << c.text;
            EXPECT_EQ(columns(tree), c.columns) << c.text;
        } catch (const SQLException &e) {
            ADD_FAILURE() << c.text << ": " << e.GetSQLState() << " " << e.GetMessageText()->GetString();
        }
    }
}

// Prepare-mode bit 0x2 takes the tables from the select list and the REFERS TO targets.
TEST_F(RefersPrepareTest, TablesTakenFromTheSelectList) {
    SQLPreparedTree tree =
        SQLPrepareTree("SELECT pxord400.ordno, pxcus010.name WHERE pxord400.cusno REFERS TO pxcus010", 0x2);
    EXPECT_EQ(fromShape(tree), "J1(T:pxord400,T:pxcus010:0,1 0,5)");
    EXPECT_EQ(columns(tree), "ordno:1/1 name:2/1");
}

TEST_F(RefersPrepareTest, Errors) {
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"SELECT c.name FROM pxcus010 c, pxord400 o, pxord400 p WHERE o.cusno REFERS TO c AND p.cusno REFERS TO c",
         "42I18 Table 'c' is referred to by different tables"},
        {"SELECT c.name FROM pxcus010 c, pxord400 o WHERE o.cusno REFERS TO c AND c.cusno REFERS TO o",
         "42I17 Cycle in REFERS TO predicates"},
        {"SELECT c.name FROM pxcus010 c WHERE c.cusno REFERS TO c", "42I17 Cycle in REFERS TO predicates"},
        {"SELECT c.name FROM pxcus010 c, pxord400 o WHERE {o.cusno, 1} REFERS TO c",
         "42I12 Combined reference operand must contain only constants or only columns"},
        {"SELECT c.name FROM pxcus010 c, pxord400 o WHERE {1, o.cusno} REFERS TO c",
         "42I12 Combined reference operand must contain only constants or only columns"},
        {"SELECT c.name FROM pxcus010 c, pxord400 o, pxord400 p WHERE {o.cusno, p.ordno} REFERS TO c",
         "42I13 Columns in combined reference operand cannot be of different tables."},
        {"SELECT c.name FROM pxcus010 c, pxord400 o WHERE o.cusno REFERS TO x", "42I04 Unknown table 'x'"},
        {"SELECT c.name FROM pxcus010 c, pxord400 o WHERE o.cusno REFERS TO c.nothing",
         "42I03 Unknown column 'c.nothing'"},
        {"SELECT c.name FROM pxcus010 c WHERE 1 FROM cusno REFERS TO c",
         "42I70 Invalid reference FROM clause element 'cusno'"},
        {"SELECT c.name FROM pxcus010 c, pxord400 o WHERE o.cusno FROM pxord400.cusno REFERS TO c",
         "42I70 Reference FROM clause 'pxord400.cusno' used with non-constant reference"},
        {"SELECT c.name FROM pxcus010 c WHERE 1 FROM nosuch.cusno REFERS TO c",
         "42I04 Unknown table 'nosuch' in reference FROM clause"},
        {"SELECT c.name FROM pxcus010 c WHERE 1 FROM pxord400.nothing REFERS TO c",
         "42I03 Unknown column 'nothing' in reference FROM clause"},
        {"SELECT c.name FROM pxcus010 c WHERE 1 REFERS TO c PATH nosuch.cusno", "42I04 Unknown table 'nosuch'"},
        {"SELECT c.name FROM pxcus010 c WHERE 1 REFERS TO c PATH pxord400.nothing",
         "42I03 Unknown column 'pxord400.nothing'"},
        {"SELECT c.name FROM pxcus010 c, pxord400 o WHERE o.cusno REFERS TO c AND o.name = 'a'",
         "42I03 Unknown column 'o.name'"},
    };
    for (const Case &c : cases) EXPECT_EQ(failure(c.text), c.error) << c.text;
    EXPECT_EQ(
        failure("SELECT c.name FROM pxcus010 c JOIN pxord400 o ON o.ordno = 1 WHERE o.cusno REFERS TO c").substr(0, 5),
        "QP999");
}

char *text(const char *s) { return std::strcpy(new char[std::strlen(s) + 1], s); }

SQLVTSCIdentifier *identifier(const char *name) { return new SQLVTSCIdentifier(new SQLVTSCIdentifier::String(name)); }

// FROM pxcus010 c, pxord400 o WHERE o.cusno REFERS TO c with mode, resolved with flags;
// answers "nullspec key-id key-columns" of c's first column in the FROM list's level.
std::string referencedColumn(SQLUnrefMode mode, int flags) {
    SQLVTreeData treeData;
    SQLVTScope scope;
    auto *multiJoin = new SQLVTMultiJoin;
    std::unique_ptr<SQLVTNode> guard(multiJoin);
    multiJoin->AddTableReference(new SQLPTTable(new SQLVTTable(text("pxcus010"), text("c"), false), false), false);
    multiJoin->AddTableReference(new SQLPTTable(new SQLVTTable(text("pxord400"), text("o"), false), false), false);
    auto *refers = new pSQLVTSCRefersArray(10);
    refers->Insert(new SQLVTSCRefers(new SQLVTSCImplicitRowValueConstr(identifier("o.cusno")), nullptr, identifier("c"),
                                     nullptr, mode));
    multiJoin->SetReferences(refers);
    guard.release();
    std::unique_ptr<SQLVTNode> tree(multiJoin->MapColumnNamesToIds(&scope, &treeData, flags, nullptr));
    SQLVTColumnInfo info;
    scope.GetColumnInfoByPos(5, &info);  // c.cusno, behind o's five columns
    std::string out = std::to_string(info.nullSpec);
    if (info.key.Get()) {
        out += " key " + std::to_string(info.key->GetId());
        SQLVTSCRowValueConstr *row = info.key->GetRow();
        for (Bool more = row->First(); more; more = row->Next())
            out += " " + std::to_string(static_cast<SQLVTSCColumnRef *>(row->GetCurrent())->GetColumn());
    }
    return out;
}

// Under a clear/unref node the modes keep their meaning: the referenced table's columns
// carry how a missing row treats them, and a ClearUnref reference keeps the referencing
// columns (renumbered with their table) in a key.
TEST_F(RefersPrepareTest, ClearUnrefModesGiveNullSpecsAndKeys) {
    struct Case {
        SQLUnrefMode mode;
        int flags;
        const char *column;
    } cases[] = {
        {SQL_UNREF_CLEARUNREF, SQL_MAP_CLEAR_UNREF, "3 key 0 1"},
        {SQL_UNREF_AUTO, SQL_MAP_CLEAR_UNREF, "3 key 0 1"},  // the dictionary's mode
        {SQL_UNREF_SETUNREF, SQL_MAP_CLEAR_UNREF, "2"},
        {SQL_UNREF_CLEAR, SQL_MAP_CLEAR_UNREF, "1"},
        {SQL_UNREF_SKIP, SQL_MAP_CLEAR_UNREF, "0"},
        {SQL_UNREF_CLEARUNREF, 0, "0"},
        {SQL_UNREF_AUTO, 0, "0"},
    };
    for (const Case &c : cases) EXPECT_EQ(referencedColumn(c.mode, c.flags), c.column) << c.mode << " " << c.flags;
}

std::vector<std::string> reported;
void Report(const char *name, int kind) { reported.push_back(std::to_string(kind) + " " + name); }

TEST_F(RefersPrepareTest, WhereUsedSeesPathAndFromClauseColumns) {
    reported.clear();
    SQLVTWhereUsedMgr whereUsed(Report);
    SQLPrepareTree(
        "SELECT c.name FROM pxcus010 c WHERE 1 FROM pxord400.cusno REFERS TO c.cusno "
        "PATH pxord400.status",
        0, &whereUsed);
    std::string all;
    for (const std::string &r : reported) all += r + ";";
    EXPECT_NE(all.find("2 pxcus010;"), std::string::npos) << all;
    EXPECT_NE(all.find("2 pxord400;"), std::string::npos) << all;
    EXPECT_NE(all.find("3 pxord400.cusno;"), std::string::npos) << all;
    EXPECT_NE(all.find("3 pxord400.status;"), std::string::npos) << all;
    EXPECT_NE(all.find("3 pxcus010.cusno;"), std::string::npos) << all;
}

}  // namespace
