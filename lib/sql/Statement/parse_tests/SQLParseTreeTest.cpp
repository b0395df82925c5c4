// The logged tree of parsed statements: node shapes, precedence and the builders' forms.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Logger/SQLLogger.h"
#include "sql/Logger/tests/SQLTraceCapture.h"
#include "sql/Schema/tests/SQLDictionaryDouble.h"
#include "sql/Statement/SQLParse.h"
#include "sql/VTNode/SQLVTCompnrSet.h"
#include "sql/VTNode/SQLVTNode.h"
#include "sql/VTNode/SQLVTTable.h"
#include "sql/VTNode/SQLVTreeData.h"

namespace {
// Compares the logged form of parsed statements with expected text. The fixture puts table t into
// a dictionary, and tree() parses a statement, logs its node tree and returns the captured trace.
// Fixed shapes are compared whole, with kTableT indented to the depth where the table appears; the
// other cases look for a fragment or for the order of two node names. A change to a node's log
// format therefore shows up here as well as a change to the tree.
const SQLDDColumn colA{"a", 1, 4, 1, 0, 0, nullptr};
const SQLDDColumn colB{"b", 6, 10, 1, 0, 4, nullptr};
const SQLDDColumn *const cols[] = {&colB, &colA};
const SQLDDTable tableT{"t", cols, 2, {nullptr, nullptr}, nullptr};

// Supplies the dictionary with table t alone, which is all these statements refer to.
class TreeTest : public testing::Test {
protected:
    TreeTest() { dictionary.Table(tableT); }
    // The trace of the statement's tree, table ids and set numbers counted from 0.
    std::string tree(const char *text, int mode = 0) {
        // Both counters are static and go on counting from one parse to the next; kTableT expects
        // "Id: 0" and set 0, so without the reset the result would depend on the statements parsed
        // before.
        SQLVTTable::_idCounter = 0;
        SQLVTCompnrSetVariable::_sSetNo = 0;
        SQLVTreeData data;
        std::unique_ptr<SQLVTNode> root(SQLParse(text, mode, &data));
        // Logs while root still owns the tree. A syntax error is not caught here, so it fails the
        // test that passed the text.
        return SQLCapturedTrace(SQLLogger::Tree::Vt, [&] { root->Log(); });
    }
    SQLDictionaryDouble dictionary;
};

// The schema part differs from cols: a comes before b, and rcd_utc is there although cols does not
// list it.
const char *const kTableT = R"(VTTable(
   Id: 0
   TableName: t
   Alias: NULL
   ForUpdate: False
   Company_nr set: {0-999}*
   Company_nr set expression: 0:{0-999}*
   Schema: Schema(
      0: ColumnDescriptor("a",JSQL_INTEGER,length=4,depth=1)
      1: ColumnDescriptor("b",JSQL_STRING,length=10,depth=1)
      2: ColumnDescriptor("rcd_utc",JSQL_TIMESTAMP,length=4,depth=1)
   )
)
)";

// Indents every line of text by levels steps of three blanks.
std::string indented(const std::string &text, int levels) {
    // Two levels give six blanks.
    std::string out, pad(3 * levels, ' ');
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // The + 1 keeps the newline with its line, so the last line of text is expected to end in
        // one too, as in kTableT.
        out += pad + text.substr(start, end - start + 1);
        start = end + 1;
    }
    return out;
}
}  // namespace

TEST_F(TreeTest, DeleteLogsTableAndMissingCondition) {
    EXPECT_EQ(tree("DELETE FROM t"),
              "VTDelete(\n   Table: \n" + indented(kTableT, 2) + "   SearchCond: \n      NULL\n)\n");
}

TEST_F(TreeTest, NativeAggregateAtTheTopGetsCountAboveZero) {
    // The filter sits between the projection and the group. An aggregate without GROUP BY yields
    // one row even for an empty table, and COUNT(*) > 0 removes that row.
    const std::string expected = std::string("VTProject(\n") +
                                 "   VTSelectItem(SetFuncSpec(SUM(Identifier(a))),NULL,NULL)\n"
                                 "   Child:\n"
                                 "      VTFilter(\n"
                                 "         SearchCond: \n"
                                 "            Comparison(\n"
                                 "               ( SetFuncSpec(COUNT(*)) )\n"
                                 "               >\n"
                                 "               ( IntegerConst(0) )\n"
                                 "            )\n"
                                 "            \n"
                                 "         Child: \n"
                                 "            VTGroup(\n"
                                 "               GroupSpec:\n"
                                 "               Child:\n"
                                 "                  VTMultiJoin(\n"
                                 "                     ForUpdate: False\n"
                                 "                     TableReferences:\n"
                                 "                        PTTable(\n"
                                 "                           IsHidden: False\n"
                                 "                           Correlation name: t\n" +
                                 indented(kTableT, 9) +
                                 "                        )\n"
                                 "                  )\n"
                                 "            )\n"
                                 "      )\n"
                                 ")\n";
    EXPECT_EQ(tree("SELECT SUM(a) FROM t"), expected);
    // In ANSI mode no count is added, so COUNT(*) must not appear at all.
    EXPECT_EQ(tree("SELECT SUM(a) FROM t", 0x10).find("COUNT(*)"), std::string::npos);
    // Looks for the closing " )" that only the comparison prints. The select item itself logs
    // "COUNT(*))," and would match a plain search for COUNT(*).
    EXPECT_EQ(tree("SELECT COUNT(*) FROM t").find("COUNT(*)) )"), std::string::npos);
}

TEST_F(TreeTest, PrecedenceAndBuilderForms) {
    struct Case {
        const char *text;
        const char *fragment;
    };
    // Some forms are less obvious: in x(1, 2; 3) the 2 becomes an index and 1 and 3 the substring
    // bounds, while x(1) stays undecided as SubstrOrIndexing. In the c'' string \x41 gives A and
    // \n just n. The odd digit of x'4A5' is filled up to 4A50. -2147483648 is a RealConst because
    // its digits alone exceed the integer range before the sign applies.
    const Case cases[] = {
        {"SELECT 1 + 2 * 3 FROM t", "Add(IntegerConst(1),Multiply(IntegerConst(2),IntegerConst(3)))"},
        {"SELECT a & b || d FROM t", "Concatenate(Concatenate(Identifier(a),Identifier(b)),Identifier(d))"},
        {"SELECT x(1, 2; 3) FROM t", "Substr(Indexing(Identifier(x),IntegerConst(2)),IntegerConst(1),IntegerConst(3))"},
        {"SELECT x(1; 3) FROM t", "Substr(Identifier(x),IntegerConst(1),IntegerConst(3))"},
        {"SELECT x(1) FROM t", "SubstrOrIndexing(Identifier(x),IntegerConst(1))"},
        {"SELECT - 5, -2147483648 FROM t", "IntegerConst(-5)"},
        {"SELECT -2147483648 FROM t", "RealConst(-2147483648.000000)"},
        {"SELECT 'it''s' FROM t", "StringConst(it's)"},
        {"SELECT c'a\\x41\\n' FROM t", "StringConst(aAn)"},
        {"SELECT x'4A5' FROM t", "RawConst(4A50)"},
        {"SELECT a FROM t WHERE a = 1 OR b = 2 AND a = 3", "Or(\n"},
        {"SELECT UPPER(b) FROM t", "UPPER(Identifier(b))"},
        {"SELECT T.A AS X FROM t", "VTSelectItem(t.a,\"x\",NULL)"},
        {"SELECT a :host FROM t", "VTSelectItem(a,NULL,:host)"},
        {"SELECT * FROM t ORDER BY a DESC, 2", "SortSpec(2, ASCENDING)"},
    };
    // All rows run in ANSI mode, since "||" and the UPPER keyword are not recognised in the native
    // one.
    for (const Case &c : cases)
        EXPECT_NE(tree(c.text, 0x10).find(c.fragment), std::string::npos) << c.text << "\n" << tree(c.text, 0x10);
    const std::string grouped = tree("SELECT a FROM t WHERE a = 1 OR b = 2 AND a = 3");
    // A node logs its name before its children, so Or standing first means that it encloses the
    // And.
    EXPECT_LT(grouped.find("Or("), grouped.find("And("));
    const std::string negated = tree("SELECT a FROM t WHERE NOT a = 1 AND b = 2");
    // NOT binds to the first comparison alone; were it applied to the whole condition, Not would
    // come first.
    EXPECT_LT(negated.find("And("), negated.find("Not("));
}
