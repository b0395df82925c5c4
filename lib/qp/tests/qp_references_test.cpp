// Reference predicates: along the dictionary's references (one condition per step, the
// referred table added and depending), or directly against an index of a table of the query.
#include <gtest/gtest.h>

#include <string>

#include "qp/qp_oper.h"
#include "qp/qpc_matrix.h"
#include "qp/qpc_tree.h"
#include "qp_dictionary_fixture.h"

namespace {

// pxord400.cusno refers to pxcus010.cusno ("1rc": check kind 2).
class QpReferencesTest : public QpDictionaryTest {
protected:
    // Turns an operand into text, recursively for combined ones. An operand kind without a form of
    // its own gives "?" and its number, which is how the host variable shows up as "?43".
    static std::string operand(const QpOperand *op) {
        switch (op->kind) {
            case QPC_COL:
                // The dictionary name has the form "table.column", so the part after the dot is
                // joined to the name of the table in the query instead. This makes an added table
                // visible as "pxord400#1" where the dictionary name would say "pxord400".
                return std::string(op->val.col->table->name) + "." + (strchr(op->val.col->column->name, '.') + 1);
            case QP_LONG:
                return std::to_string(op->val.lng);
            case QP_STRING:
                return std::string("'") + op->val.str + "'";
            case QPC_COMBINED:
            case QPC_COMB_COL: {
                std::string out = "{";
                // Both kinds print alike but keep their elements in different places: a list of
                // their own or the children of a combined column.
                const QpOperandList *list = op->kind == QPC_COMBINED ? op->val.list : op->val.comb_col->children;
                for (const QpOperandList *l = list; l != nullptr; l = l->next)
                    out += operand(l->operand) + (l->next ? ", " : "");
                return out + "}";
            }
            default:
                return "?" + std::to_string(op->kind);
        }
    }
    // The text with the process-wide "#%d" counter counted from 1 at its first use.
    static std::string renumbered(const std::string &text) {
        // The counter goes on from statement to statement, so its values depend on what ran
        // before. The first number found becomes 1 and the others keep their distance from it: "#7
        // ... #8" turns into "#1 ... #2".
        std::string out;
        long first = -1;
        for (size_t i = 0; i < text.size(); ++i) {
            out += text[i];
            // Everything is copied first, the '#' included. The loop goes on to the number only if
            // a digit follows.
            if (text[i] != '#' || i + 1 >= text.size() || !isdigit(static_cast<unsigned char>(text[i + 1]))) continue;
            size_t used = 0;
            long n = std::stol(text.substr(i + 1), &used);
            if (first < 0) first = n;
            out += std::to_string(n - first + 1);
            // used is the count of digits read, so i lands on the last digit and the loop's own
            // step moves past it.
            i += used;
        }
        return out;
    }
    // The top query's conditions as text, or the reports.
    std::string conditions(const std::string &statement) {
        SqlId *id = parse(statement);
        // A refused statement gives its reports in place of conditions, which lets one table of
        // cases hold both outcomes.
        if (id == nullptr) return reports();
        std::string out;
        const QpExprNode *list = id->top->where;
        // A single condition is the leaf itself, whereas several hang as a list below a node that
        // is not a leaf.
        if (!(list->flags & QPN_LEAF)) list = static_cast<const QpExprNode *>(list->child);
        for (const QpExprNode *n = list; n != nullptr; n = n->next) {
            // Each node of the list is taken as a leaf with two operands and printed with AND
            // whatever its connector, so the helper suits flat conjunctions and not nested or OR
            // conditions.
            const auto *e = static_cast<const QpExpr *>(n->child);
            out +=
                (out.empty() ? "" : " AND ") + operand(e->first) + " " + oper_name(e->oper) + " " + operand(e->second);
        }
        return out;
    }
};

// The referred column stands on the left in each outcome. A plain reference along the dictionary
// becomes an ordinary "=", while an unref option, the referred by form and the direct form become
// a REF operator whose name shows the action in parentheses.
TEST_F(QpReferencesTest, ConditionsOfEachForm) {
    struct Case {
        const char *statement;
        const char *outcome;
    } cases[] = {
        // Along the dictionary: the referred table's key compared with the referring operand.
        {"select ordno from pxord400 where cusno refers to pxcus010", "pxcus010.cusno = pxord400.cusno"},
        {"select ordno from pxord400 where cusno refers to pxcus010 unref clear",
         "pxcus010.cusno REF (clear) pxord400.cusno"},
        {"select ordno from pxord400 where pxcus010 referred by cusno", "pxcus010.cusno REF (clrunref) pxord400.cusno"},
        {"select ordno from pxord400 where pxord400 refers to pxcus010", "pxcus010.cusno = pxord400.cusno"},
        {"select ordno from pxord400 where :c from pxord400.cusno refers to pxcus010", "pxcus010.cusno = ?43"},
        // Directly, against an index of a table of the query.
        {"select name from pxcus010 where 5 refers to pxcus010.cusno", "pxcus010.cusno REF (setunref) {5}"},
        {"select name from pxcus010 where {5} refers to pxcus010.cusno unref skip", "pxcus010.cusno REF (skip) {5}"},
        // Without a column the table's first index.
        {"select name from pxcus010 where 5 refers to pxcus010", "{pxcus010.cusno} REF (setunref) {5}"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.outcome, conditions(c.statement)) << c.statement;
}

TEST_F(QpReferencesTest, RefusedReferences) {
    // One column and ten more make a path of eleven, which is beyond the number of steps allowed.
    std::string eleven = "cusno";
    for (int i = 0; i < 10; ++i) eleven += ", cusno";
    struct Case {
        std::string statement;
        const char *reports;
    } cases[] = {
        {"select name from pxcus010 where 5 refers to pxcus010.nothere", "1:Table 'pxcus010' has no column 'nothere'"},
        {"select name from pxcus010 where 'a' refers to pxcus010.name", "1:REFERENCE allowed for index only"},
        {"select name from pxcus010 where 'a' refers to pxcus010.cusno", "1:Type incompatibility in REFERENCE"},
        {"select ordno from pxord400 where cusno from pxord400.nothere refers to pxcus010",
         "1:Unknown column 'pxord400.nothere'"},
        {"select ordno from pxord400 where cusno refers to pxcus010 path pxord400.nothere",
         "1:Unknown column 'pxord400.nothere' in PATH option"},
        {"select ordno from pxord400 where pxord400 refers to pxcus010 path pxord400.cusno",
         "1:Column required for PATH option"},
        {"select ordno from pxord400 where ordno from pxord400.ordno refers to pxcus010",
         "1:Unknown reference from 'pxord400.ordno' to 'pxcus010'"},
        {"select ordno from pxord400 where cusno refers to pxcus010 path " + eleven,
         "1:Too many steps in reference from 'pxord400.cusno' to 'pxcus010'"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.reports, conditions(c.statement)) << c.statement;
}

// Order lines refer to orders, orders to customers: a route of two steps (through the PATH
// column) goes through an intermediate table of orders.
TEST_F(QpReferencesTest, ARouteOfTwoStepsGoesThroughAnIntermediateTable) {
    // The reference is described at both ends: ordno of the new table names pxord400.ordno here,
    // and the dump of pxord400 below gains an R section naming pxlin500.ordno. Both dumps must be
    // written before the statement is parsed, as that is when the tables are looked up.
    dump("dpxlin500", dd_test::column("pxlin500.linno", "pxnum") +
                          dd_test::column("pxlin500.ordno", "pxnum",
                                          dd_test::a("REFR", "pxord400.ordno") + dd_test::a("REMM", "1rc")) +
                          "I\n" + dd_test::a("I", "1") + dd_test::a("A", "1") + dd_test::a("K  F", "pxlin500.linno"));
    dump("dpxord400", dd_test::pxord400() + "R\n" + dd_test::a("REFC", "pxlin500.ordno   1rc"));
    const std::string text =
        conditions("select linno from pxlin500 where ordno refers to pxcus010 path pxord400.cusno");
    // The conditions run from the referred table back to the referring one, so the last step of
    // the route comes first. The intermediate table appears in both and links them.
    EXPECT_EQ("pxcus010.cusno = pxord400#1.cusno AND pxord400#1.ordno = pxlin500.ordno", text);
}

// The chain of five tables pxcha010 .. pxche010, all loaded. Routes of more
// than three steps per segment are refused as too long, not as unknown.
TEST_F(QpReferencesTest, RoutesAlongAChainWithinThreeSteps) {
    write_chain_dumps();
    // Loading the tables first makes the whole chain known, so that the refusals below come from
    // the length of the route alone.
    for (char c = 'a'; c <= 'e'; ++c) ASSERT_NE(nullptr, ddtable(dd_test::chain_table(c).c_str()));
    struct Case {
        const char *statement;
        const char *outcome;
    } cases[] = {
        {"select ano from pxcha010 where bno refers to pxchb010", "pxchb010.bno = pxcha010.bno"},
        {"select ano from pxcha010 where bno refers to pxchc010",
         "pxchc010.cno = pxchb010#1.cno AND pxchb010#1.bno = pxcha010.bno"},
        {"select ano from pxcha010 where bno refers to pxchd010",
         "pxchd010.dno = pxchc010#1.dno AND pxchc010#1.cno = pxchb010#2.cno AND pxchb010#2.bno = pxcha010.bno"},
        {"select ano from pxcha010 where bno refers to pxche010",
         "1:Too many steps in reference from 'pxcha010.bno' to 'pxche010'"},
        {"select ano from pxcha010 where pxcha010 refers to pxche010",
         "1:Too many steps in reference from 'pxcha010' to 'pxche010'"},
        {"select ano from pxcha010 where ano from pxcha010.bno refers to pxche010",
         "1:Too many steps in reference from 'pxcha010.bno' to 'pxche010'"},
        // The limit holds per segment: four steps in two segments are a route.
        {"select ano from pxcha010 where bno refers to pxche010 path pxchd010.eno",
         "pxche010.eno = pxchd010#1.eno AND pxchd010#1.dno = pxchc010#2.dno AND pxchc010#2.cno = pxchb010#3.cno AND "
         "pxchb010#3.bno = pxcha010.bno"},
        {"select ano from pxcha010 where ano from pxcha010.ano refers to pxche010",
         "1:Unknown reference from 'pxcha010.ano' to 'pxche010'"},
    };
    // From pxcha010 the tables b, c, d and e are 1, 2, 3 and 4 steps away, so e is refused without
    // a path. Through pxchd010.eno the route splits into three steps and one, and its three
    // intermediate tables are numbered 1 to 3 after renumbering.
    for (const Case &c : cases) EXPECT_EQ(c.outcome, renumbered(conditions(c.statement))) << c.statement;
}

TEST_F(QpReferencesTest, TheReferringTableDependsOnTheReferredOne) {
    SqlId *id = parse("select ordno from pxord400 where cusno refers to pxcus010");
    ASSERT_NE(nullptr, id) << reports();
    // The statement names only pxord400. The referred table was added by the predicate and stands
    // at the head of the chain, before the table that was written.
    QpcTable *customers = id->top->tables, *orders = customers->next;
    ASSERT_STREQ("pxcus010", customers->name);
    EXPECT_TRUE(customers->flags & QTBL_IN_REF);
    ASSERT_NE(nullptr, customers->ref_column);
    // The added table remembers the column that refers to it, not its own key.
    EXPECT_STREQ("pxord400.cusno", customers->ref_column->name);
    ASSERT_NE(nullptr, id->matrix);
    const int n = id->matrix->n;
    // The row is the dependent table and the column the one it depends on. With two tables the
    // orders have number 1 and the customers 0, so cell 2 is set and cell 1, the opposite
    // direction, must stay 0.
    EXPECT_EQ(DEP_REFERENCE, id->matrix->cells[orders->order * n + customers->order]);
    EXPECT_EQ(0, id->matrix->cells[customers->order * n + orders->order]);
}

}  // namespace
