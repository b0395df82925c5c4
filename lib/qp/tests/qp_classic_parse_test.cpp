// Classic statements over the sample dictionary: the reports of the grammar's actions and
// of the select completion with their lines, the trees they build, the hints, the handle
// interface and where-used parsing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "dbc/dbc_layers.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_key_choice.h"
#include "qp/classic_sql.h"
#include "qp/qp_hints.h"
#include "qp/qp_list.h"
#include "qp/qp_oper.h"
#include "qp/rds.h"
#include "qp_dictionary_fixture.h"

namespace {

using QpClassicParseTest = QpDictionaryTest;

// One statement or condition with the text a test expects of it. The tables below use it for three
// kinds of expected text: the reports from outcome(), the select items from select_text() and the
// set rows from in_set().
struct Case {
    const char *text;
    // Reports are written as "line:message" and joined by a semicolon, in the order in which they
    // were made. In the select list and IN set tests this member holds the rendered tree instead.
    const char *reports;
};

TEST_F(QpClassicParseTest, ReportsOfTheActions) {
    // A case with two reports shows that checking goes on after the first one: the unknown table
    // pxnosuch is followed by a report for name, which then has no table to be found in.
    const Case cases[] = {
        {"select nosuch from pxcus010", "1:Unknown column 'nosuch'"},
        {"select name from pxnosuch", "1:Unknown table 'pxnosuch';1:Unknown column 'name'"},
        {"select cusno from pxcus010, pxord400",
         "1:Column 'cusno' not uniquely defined ('pxord400.cusno' and 'pxcus010.cusno')"},
        {"select x.nosuch from pxcus010 x", "1:Table 'x' has no column 'nosuch'"},
        {"select name\nfrom pxcus010\nwhere nosuch = 1", "3:Unknown column 'nosuch'"},
        {"select count(*)", "1:COUNT() requires argument or FROM clause"},
        {"select x.* :v from pxcus010 x", "1:'x.*' can not be bound to external variable"},
        {"select avg(ckey) from pxcus010", "1:Can not apply aggregate function to combined column 'ckey'"},
        {"select sum(name) from pxcus010", "1:Type incompatibility for SUM (type 9 expected [NUMBER])"},
        {"select name from pxcus010 group by cusno",
         "1:Illegal GROUP BY argument: cusno;1:Column 'name' is not used as group identifier"},
        {"select name from pxcus010 group by name, name", "1:Duplicate entry 'name' in GROUP BY"},
        {"select name, cusno from pxcus010 group by name", "1:Column 'cusno' is not used as group identifier"},
        {"select for update name from pxcus010 group by name", "1:FOR UPDATE not allowed in GROUP BY query."},
        {"select x.* , count(*) from pxcus010 x", "1:SELECT x.* prohibited in GROUP BY query"},
        {"select name from pxcus010 group by name having max(cusno) > 1", "1:Illegal column for HAVING: 'cusno'"},
        {"select name from pxcus010 order by 0", "1:Illegal ORDER BY <nr> argument: 0"},
        {"select name from pxcus010 order by 2", "1:Illegal ORDER BY <nr> argument: 2"},
        {"select name from pxcus010 order by cusno", "1:Illegal ORDER BY argument: cusno"},
        {"delete from pxcus010 where name like 'a'", "1:Operator LIKE not supported in UPDATE/DELETE statements."},
        {"select name from pxcus010 where name alike 'a' escape 'xy'", "1:Invalid escape sequence 'xy'"},
        {"select name from pxcus010 where cusno = date '2008-02-30'",
         "1:Date string '2008-02-30' does not represent a valid date"},
        {"select name from pxcus010 where cusno = date '2008/02/03'", "1:Invalid date string '2008/02/03'"},
        {"select name from pxcus010 where cusno = date '2008-02-03x'", "1:Invalid date string '2008-02-03x'"},
        {"select name from pxcus010 where cusno = date(2008, 13, 1)", "1:Illegal date format (Y:2008, M:13, D:1)"},
        {"select name from pxcus010 where cusno = date.to.num(2008, 2, 30)", "1:Illegal date format (2008, 2, 30)"},
        {"select name from pxcus010 where cusno = timestamp '2008-02-03 24:00:00'",
         "1:Timestamp string '2008-02-03 24:00:00' does not represent a valid timestamp"},
        {"select name from pxcus010 where cusno = timestamp '2200-01-01 00:00:00'",
         "1:Timestamp string '2200-01-01 00:00:00' does not represent a valid timestamp"},
        {"select name from pxcus010 where cusno = timestamp '2008-02-03'", "1:Invalid timestamp string '2008-02-03'"},
        {"select name from pxcus010 where cusno in ('a')",
         "1:Type incompatibility for set (type 34 expected [STRING])"},
        {"select name from pxcus010 where name in (1)", "1:Type incompatibility for set (type 33 expected [NUMBER])"},
        {"select ordno from pxord400 where cusno in (pxstatus.open)", "1:Invalid enum set elt: 'pxstatus.open'"},
        {"select ordno from pxord400 where status in (nosuch)", "1:Invalid set element: 'nosuch'"},
        {"select name from pxcus010 where cusno = (select ordno, cusno from pxord400)",
         "1:Syntax error: ',' not expected"},
        {"update pxcus010 set ckey = 1", "1:Combined columns are not supported in the SET clause"},
        {"update pxcus010 set nosuch = 1", "1:Unknown column 'nosuch'"},
        {"select name from pxcus010 hint use index 9 on pxcus010", "1:No index 9 on table 'pxcus010'"},
        {"select name from pxcus010 hint use index 1 on pxord400", "1:Table 'pxord400' not in query."},
        {"select name from pxcus010 hint use index 1, 2, 1, 2, 1 on pxcus010",
         "1:Only 4 index hints allowed per table"},
        {"select name from pxcus010 hint use index 1 on pxcus010 and use index 2 on pxcus010",
         "1:Multiple index hints specified on table pxcus010"},
        {"select name from pxcus010 hint buffer 0 rows", "1:Buffer size must be at least 1"},
        {"select name from pxcus010 hint buffer 1 rows and buffer 2 rows", "1:Buffer size already specified"},
        {"select name from pxcus010 hint array size 0", "1:Array size must be at least 1"},
        {"select name from pxcus010 hint array size 1 and array size 2", "1:Array size already specified"},
        {"select name from pxcus010 hint array fetching and no array fetching", "1:Array fetch mode already specified"},
        {"select name from pxcus010 hint all rows and first rows", "1:Row mode already specified"},
        {"select name from pxcus010 hint 'a' and 'b'", "1:String hint already specified"},
        {"select name from pxcus010 hint ordered and ordered", "1:Hint 'ordered' already specified"},
        {"select name from pxcus010 hint no hints and no hints", "1:Hint 'no hints' already specified"},
        {"select name from pxcus010 where cusno = 99999999999", "1:Integer constant '99999999999' out of range"},
        // A constant refers directly: the named table must be one of the query.
        {"select ordno from pxord400 where 3 refers to pxcus010", "1:Unknown table 'pxcus010'"},
        {"select name from pxcus010 where _compnr > 100", "1:Illegal operator > for companynr specification"},
        {"select name from pxcus010 where _compnr = {100}",
         "1:Illegal operand 'combined' for companynr specification;1:Type mismatch: combined and non-combined"},
        {"select name from pxcus010 x, pxord400 where x._compnr = pxord400._compnr",
         "1:Illegal usage of companynr specification"},
        // A table's company numbers: once per AND list, alike in every branch of an OR list.
        {"select name from pxcus010 where _compnr = 100 and cusno = 1 and _compnr = 200",
         "0:Multiple AND's for pxcus010._compnr not allowed"},
        {"select name from pxcus010 where _compnr = 100 or cusno = 1", "0:Incorrect usage of OR for pxcus010._compnr"},
        {"select name from pxcus010 where cusno = 1 and (_compnr = 100 or _compnr in (1, 2) and _compnr = 200)",
         "0:Multiple AND's for pxcus010._compnr not allowed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.reports, outcome(c.text));
        // Only a nonzero number is required here. The split between 301 and 302 is checked in
        // SyntaxAndOtherErrorsSetTheirNumbers.
        EXPECT_NE(0, kfx_errno);
    }
    // One use in each branch of the OR.
    EXPECT_EQ("ok",
              outcome("select name from pxcus010 where cusno = 1 and (_compnr = 100 or cusno = 2 and _compnr = 200)"));
}

// Accepted counterparts of the refused statements above. For example, 2008-02-29 passes as a leap
// day where 2008-02-30 is refused, and count(*) or max(cusno) may stand in HAVING where plain
// cusno may not. The subqueries also name pxcus010.cusno, a column of the enclosing query.
TEST_F(QpClassicParseTest, StatementsThatParse) {
    const char *cases[] = {
        "select ordno from pxord400 where status = pxstatus.open",
        "select ordno from pxord400 where status in (pxstatus.open, pxstatus.closed)",
        "select name from pxcus010 where cusno = timestamp '2008-02-03 10:00:00' and cusno = date '2008-02-29'",
        "select name, count(*) from pxcus010 group by name having count(*) > 1",
        "select name, max(cusno) from pxcus010 group by name having max(cusno) > 1",
        "select name from pxcus010 where cusno in (select ordno from pxord400 where cusno = pxcus010.cusno)",
        "select name from pxcus010 where exists (select ordno from pxord400 where cusno = pxcus010.cusno)",
        "select name from pxcus010 order by 1 desc, name",
        "select x.* from pxcus010 x order by ckey",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ("ok", outcome(text));
    }
}

// Select items as "name/flags(octal)/type/size".
std::string select_text(const QpcQuery *q) {
    // The items are rendered in list order, so a comparison with this text checks the order of the
    // expansion as well as the items themselves.
    std::string out;
    char buffer[96];
    for (const QpcSelPart *s = q->sel; s != nullptr; s = s->next) {
        // Octal keeps the flag bits readable in the expected strings: 20410 is 410 with one more
        // bit, as on the _compnr items. An item without a name, such as count(*), prints as "-",
        // giving "-/512/3/4" for it.
        snprintf(buffer, sizeof buffer, "%s/%o/%d/%d", s->name != nullptr ? s->name : "-", s->flags, s->type, s->size);
        out += (out.empty() ? "" : " ") + std::string(buffer);
    }
    return out;
}

// Checks the list after parsing, when the stars and table names have been replaced by items. Type
// and size are part of the text, so a column resolved to the wrong table shows up even when its
// name is right.
TEST_F(QpClassicParseTest, SelectListsAreExpandedAndResolved) {
    const Case cases[] = {
        // The newest table first, each followed by its _compnr item; the all-tables item last.
        {"select * from pxord400, pxcus010",
         "amount/410/5/8 code/410/6/4 cusno/410/3/4 name/410/6/10 _compnr/20410/2/2 cusno/410/3/4 ordno/410/3/4 "
         "status/410/11/1 _compnr/20410/2/2 pxcus010/420/0/50 pxord400/420/0/15 -/130/0/0"},
        // Written column items come before the expanded ones, which carry the prefix.
        {"select x.*, name from pxcus010 x",
         "name/510/6/10 x.amount/410/5/8 x.code/410/6/4 x.cusno/410/3/4 x.name/410/6/10 x._compnr/20410/2/2 "
         "x/520/0/50"},
        {"select sum(cusno), min(name), avg(amount), count(*) from pxcus010",
         "cusno/516/3/4 name/513/6/10 amount/515/5/8 -/512/3/4"},
        {"select pxord400 from pxord400",
         "cusno/410/3/4 ordno/410/3/4 status/410/11/1 _compnr/20410/2/2 pxord400/520/0/15"},
        // FOR UPDATE tables are expanded too; the written name is not repeated; _dlock items last.
        {"select for update name from pxord400 x, pxcus010",
         "name/510/6/10 amount/410/5/8 code/410/6/4 cusno/410/3/4 _compnr/20410/2/2 x.cusno/410/3/4 "
         "x.ordno/410/3/4 x.status/410/11/1 x._compnr/20410/2/2 pxcus010/420/0/50 x/420/0/15 _dlock/10410/3/4 "
         "x._dlock/10410/3/4"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SqlId *id = parse(c.text);
        // A failed parse must end the test here, because id->top is read next. The reports are
        // added to the failure message to show why the statement was refused.
        ASSERT_NE(nullptr, id) << reports();
        EXPECT_EQ(c.reports, select_text(id->top));
    }
}

// The written count(*) must be reused and a missing one added, so each of the four statements ends
// with exactly one count. The second statement would give 2 if the hidden count were added without
// looking for a written one.
TEST_F(QpClassicParseTest, AverageWithoutCountGetsAHiddenCount) {
    // An average in HAVING alone needs the count as much as one in the select list.
    for (const char *text : {"select avg(amount) from pxcus010", "select avg(amount), count(*) from pxcus010",
                             "select name, sum(amount) from pxcus010 group by name having avg(amount) > 1",
                             "select name, max(amount) from pxcus010 group by name having avg(amount) > count(*)"}) {
        SCOPED_TRACE(text);
        SqlId *id = parse(text);
        ASSERT_NE(nullptr, id) << reports();
        int counts = 0;
        // The aggregates hang on the first table of the query, whether they come from the select
        // list or from HAVING. The comparison adds 1 for a count and 0 for any other function.
        for (const QpcHaving *h = id->top->tables->aggrs; h != nullptr; h = h->next) counts += h->func == QSEL_COUNT;
        EXPECT_EQ(1, counts);
    }
}

// The IN set of the first condition: its row size and rows as text.
std::string in_set(SqlId *id) {
    // The first node of the condition must be a leaf, since its child is read as an expression
    // without a test of the flags. The callers pass statements with a single IN condition.
    const QpExpr *e = static_cast<const QpExpr *>(id->top->where->child);
    // A condition without a set gives a text that cannot match any expected row list, so the
    // comparison fails instead of reading the wrong kind of value.
    if (e->second == nullptr || e->second->kind != QP_SET) return "no set";
    RDS *set = e->second->val.set;
    std::string out = std::to_string(set->row_len) + ":";
    std::vector<unsigned char> row(set->row_len);
    // The sequential read must be started before the first row is fetched. rds_get_seq then
    // returns 0 for each row it delivers, and another result ends the loop.
    rds_start_get_seq(set);
    while (rds_get_seq(set, row.data()) == 0) {
        out += "[";
        // Bytes outside printable ASCII are written as decimal numbers in angle brackets, so the
        // integer 1 in four bytes becomes <0><0><0><1>. The unsigned type keeps bytes above 127
        // from turning negative.
        for (unsigned char c : row)
            out += c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : "<" + std::to_string(c) + ">";
        out += "]";
    }
    return out;
}

// Values are brought to the size of the column, 4 bytes for both code and cusno. 'a' is padded
// with blanks and kept once though written twice, 'abcd  ' loses its trailing blanks, and 'abcde'
// is left out because it does not fit. With 'abcdef' alone the set is empty but still has its row
// length, "4:". The value 1.9 is stored as 1, and the rows come back in ascending order, 1 before
// 2.
TEST_F(QpClassicParseTest, InSetsHoldPaddedValuesOnce) {
    const Case cases[] = {
        {"select name from pxcus010 where code in ('a', 'bc', 'a')", "4:[a   ][bc  ]"},
        {"select name from pxcus010 where code in ('abcd  ', 'abcde', 'x')", "4:[abcd][x   ]"},
        {"select name from pxcus010 where code not in ('abcdef')", "4:"},
        {"select name from pxcus010 where cusno in (2, 1.9)", "4:[<0><0><0><1>][<0><0><0><2>]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SqlId *id = parse(c.text);
        ASSERT_NE(nullptr, id) << reports();
        EXPECT_EQ(c.reports, in_set(id));
    }
}

// Each condition must be linked both ways: from the expression to the table and from the operand
// back to its condition node. The statement with 100 on the left checks that the operands are
// exchanged, as the table is expected as first operand in every case.
TEST_F(QpClassicParseTest, CompanyNumberConditionsEnterTheTableSet) {
    // Each branch of an OR names the company numbers once.
    for (const char *text : {"select name from pxcus010 where _compnr = 100 or 100 = _compnr",
                             "select name from pxcus010 where _compnr in (100, 200) or _compnr = :c"}) {
        SCOPED_TRACE(text);
        SqlId *id = parse(text);
        ASSERT_NE(nullptr, id) << reports();
        QpcTable *table = id->top->tables;
        const QpExprNode *list = id->top->where;
        // The top node is either a leaf, which starts the list itself, or a group whose child is
        // the first node of the list. An OR may arrive in the second form, so the list is entered
        // one level down.
        if (!(list->flags & QPN_LEAF)) list = static_cast<const QpExprNode *>(list->child);
        for (const QpExprNode *n = list; n != nullptr; n = n->next) {
            // The child of a node is an expression only when the leaf flag is set, so this must
            // hold before the cast below.
            ASSERT_TRUE(n->flags & QPN_LEAF);
            const auto *e = static_cast<const QpExpr *>(n->child);
            EXPECT_EQ(OP_COMPNR, e->oper);
            ASSERT_EQ(QPC_COMPNR_TBL, e->first->kind);
            EXPECT_EQ(table, e->first->val.table);
            ASSERT_EQ(QP_COMPNR_OPER, e->second->kind);
            // The operand has to point at the very node that holds it, not merely at an equal
            // condition.
            EXPECT_EQ(n, e->second->val.compnr->condition);
        }
        ASSERT_NE(nullptr, table->compnr_set);
        ASSERT_NE(nullptr, table->compnr_set->entries);
        // Both branches must have entered the set, hence at least two entries. The test does not
        // look at their order or contents.
        ASSERT_NE(nullptr, table->compnr_set->entries->next);
        EXPECT_EQ(QTBL_COMPNR_BY_COND | QTBL_COMPNR_ADDED, table->flags & (QTBL_COMPNR_BY_COND | QTBL_COMPNR_ADDED));
    }
}

// count(*) has no argument, yet it must be tied to a real column of the table. For pxcus010 that
// is Refcntu, for pxord400 it is ordno. The column names are compared with their table prefix.
TEST_F(QpClassicParseTest, CountUsesTheDummyColumn) {
    SqlId *id = parse("select count(*) from pxcus010");
    ASSERT_NE(nullptr, id) << reports();
    const auto *count = static_cast<const QpcHaving *>(id->top->sel->column);
    ASSERT_NE(nullptr, count->col);
    EXPECT_STREQ("pxcus010.Refcntu", count->col->column->name);
    id = parse("select count(*) from pxord400");
    ASSERT_NE(nullptr, id) << reports();
    count = static_cast<const QpcHaving *>(id->top->sel->column);
    ASSERT_NE(nullptr, count->col);
    EXPECT_STREQ("pxord400.ordno", count->col->column->name);
}

// A braced list of one table's columns that serve an index compares through that index; any
// other list stays a list of values.
TEST_F(QpClassicParseTest, BracedListsOfKeyColumnsNameTheirIndex) {
    // This local type hides the Case of the namespace within this test. It describes the left
    // operand and, for an index comparison, the key that was chosen.
    struct Case {
        const char *where;
        int kind;  // of the left operand
        // These three are compared only when kind is QPC_COMB_COL; the rows for plain lists fill
        // them with zeros. In {code, name} the middle column of index 2, cusno, is missing, so
        // parts is 1 and the mode partial, while {code, cusno} gives 2 parts and a prefix.
        int index, mode, parts;
    } cases[] = {
        // index 1: cusno, unique; index 2: code, cusno, name with duplicates
        {"{code, cusno, name} = {'a', 1, 'b'}", QPC_COMB_COL, 2, KFX_KEY_DUPLICATES, 3},
        {"{code, cusno} = {'a', 1}", QPC_COMB_COL, 2, KFX_KEY_PREFIX, 2},
        {"{cusno, name} = {1, 'b'}", QPC_COMB_COL, 1, KFX_KEY_UNIQUE, 2},
        {"{code, name} = {'a', 'b'}", QPC_COMB_COL, 2, KFX_KEY_PARTIAL, 1},
        {"{name, code} = {'a', 'b'}", QPC_COMBINED, 0, 0, 0},
        {"{cusno, 1} = {1, 1}", QPC_COMBINED, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SqlId *id = parse(std::string("select name from pxcus010 where ") + c.where);
        ASSERT_NE(nullptr, id) << c.where << reports();
        const auto *e = static_cast<const QpExpr *>(id->top->where->child);
        ASSERT_EQ(c.kind, e->first->kind) << c.where;
        // Only the left operand becomes an index column. The values on the right stay a braced
        // list in every case, whichever index was chosen.
        EXPECT_EQ(QPC_COMBINED, e->second->kind) << c.where;
        // A list that stayed a list of values has no combined column, so the key members below
        // must not be read from it.
        if (c.kind != QPC_COMB_COL) continue;
        const QpcCol *key = e->first->val.comb_col->column->val.col;
        // The key stands for an index and not for a single dictionary column, so its column
        // pointer is null and index_nr identifies it.
        EXPECT_EQ(nullptr, key->column) << c.where;
        EXPECT_EQ(c.index, key->index_nr) << c.where;
        EXPECT_EQ(c.mode, key->access_mode) << c.where;
        EXPECT_EQ(c.parts, key->eq_parts) << c.where;
        EXPECT_NE(nullptr, e->first->val.comb_col->children) << c.where;
    }
    // A braced list of key columns as the first bound keeps INRANGE.
    SqlId *id = parse("select name from pxcus010 where {code, cusno} inrange {code, cusno} and {'z', 9}");
    ASSERT_NE(nullptr, id) << reports();
    EXPECT_EQ(OP_INRANGE, static_cast<const QpExpr *>(id->top->where->child)->oper);
}

// One statement carries three kinds of hint, to check that they are collected in a single hints
// record of the query and do not replace each other.
TEST_F(QpClassicParseTest, HintsAreKeptPerQuery) {
    SqlId *id = parse("select name from pxcus010 hint use index 1, 2 on pxcus010 and ordered and buffer 7 rows");
    ASSERT_NE(nullptr, id) << reports();
    const auto *h = static_cast<const QpHints *>(id->top->hints);
    ASSERT_NE(nullptr, h);
    // Each kind of hint is one bit, at the position given by its HINT_ number. Comparing the whole
    // mask also proves that no other kind was marked.
    EXPECT_EQ((1 << HINT_INDEX) | (1 << HINT_ORDERED) | (1 << HINT_RDS_FULL), h->kinds);
    ASSERT_NE(nullptr, h->index_hints);
    // firstList sets the position from which nextList goes on, so the order of the two calls
    // matters. Indexes 1 and 2 on the same table share one entry with a count of 2, which is why
    // nextList finds nothing more.
    const auto *index = static_cast<const QpIndexHint *>(firstList(h->index_hints));
    ASSERT_NE(nullptr, index);
    EXPECT_EQ(2, index->count);
    EXPECT_EQ(1, index->index[0]);
    EXPECT_EQ(2, index->index[1]);
    EXPECT_EQ(0, index->direction);
    EXPECT_EQ(nullptr, nextList(h->index_hints));
    EXPECT_EQ(7, h->rds_full);
    // This is the boundary of the string hint: 1023 characters are accepted, and the same text
    // with one more is refused.
    const std::string kept(1023, 'h');
    EXPECT_EQ("ok", outcome("select name from pxcus010 hint '" + kept + "'"));
    EXPECT_EQ("1:String hint too long, max. 1024", outcome("select name from pxcus010 hint '" + kept + "h'"));
}

// NOT is worked into the tree instead of being kept as a node. By De Morgan's rule not (a or b or
// c) becomes not a and not b and not c, so the three OR branches must come out as a flat AND list,
// with LIKE, BETWEEN and IN each replaced by its negative operator.
TEST_F(QpClassicParseTest, NegationSwapsConnectorsAndOperators) {
    SqlId *id = parse("select name from pxcus010 where not (name like 'a' or cusno between 1 and 2 or code in ('x'))");
    ASSERT_NE(nullptr, id) << reports();
    std::vector<int> opers;
    for (const QpExprNode *n = id->top->where; n != nullptr; n = n->next) {
        // The exact comparison shows that no OR connector and no nested group is left.
        EXPECT_EQ(QPN_AND | QPN_LEAF, n->flags);
        opers.push_back(static_cast<const QpExpr *>(n->child)->oper);
    }
    EXPECT_EQ((std::vector<int>{OP_NOT_LIKE, OP_NOT_BETWEEN, OP_NOT_IN}), opers);
}

// A syntax error sets 302, while a column that cannot be resolved sets 301.
TEST_F(QpClassicParseTest, SyntaxAndOtherErrorsSetTheirNumbers) {
    int before = 0;
    SqlId *id = parse("select name from pxcus010");
    ASSERT_NE(nullptr, id);
    before = id->qid;
    EXPECT_EQ(nullptr, parse("select name name from pxcus010"));
    EXPECT_EQ(302, kfx_errno);
    EXPECT_EQ(nullptr, parse("select nosuch from pxcus010"));
    EXPECT_EQ(301, kfx_errno);
    id = parse("select name from pxcus010");
    ASSERT_NE(nullptr, id);
    // A failed parse uses up a query id too. After the first statement come two failures and one
    // success, so the id is three higher and not one.
    EXPECT_EQ(before + 3, id->qid);
}

// The quiet flag silences the reports of the parse only: the statement still fails with a null
// handle.
TEST_F(QpClassicParseTest, QuietParseReportsNothing) {
    EXPECT_EQ(nullptr, parse("select nosuch from pxcus010", CLASSIC_PARSE_QUIET));
    EXPECT_EQ("", reports());
    SqlId *id = parse("select name from pxcus010", CLASSIC_PARSE_QUIET);
    ASSERT_NE(nullptr, id);
    // Later calls on a handle that was parsed quietly do report. A value of 0 is refused, since 1
    // is the smallest allowed.
    EXPECT_EQ(-1, classic_sql_set_rds_full(id, 0));
    EXPECT_EQ("0:RDS_FULL should be at least 1", reports());
}

TEST_F(QpClassicParseTest, HandleIsValidOnlyWhileOpen) {
    SqlId *id = parse("select name from pxcus010");
    ASSERT_NE(nullptr, id);
    // The test closes the handle itself, so it is taken out of the fixture's list first.
    handles_.clear();
    EXPECT_EQ(1, classic_sql_action_type(id));
    EXPECT_EQ(0, classic_sql_close(id));
    // The list is emptied here so that the count below covers just the two calls made on the
    // closed handle.
    qp_test::reported().clear();
    EXPECT_EQ(-1, classic_sql_action_type(id));
    EXPECT_EQ(-1, classic_sql_close(id));
    ASSERT_EQ(2u, qp_test::reported().size());
    // Only the beginning of the message is compared; what follows the parenthesis is left open.
    EXPECT_NE(std::string::npos, qp_test::reported()[0].find("Undefined SqlId ("));
    EXPECT_EQ(-1, classic_sql_action_type(nullptr));
}

// A variable takes its type from the column it is compared with: n is numeric through cusno and s
// is a string through name. The failing calls must return -1 with a report and leave the earlier
// value in place.
TEST_F(QpClassicParseTest, BindingChecksTheVariableType) {
    SqlId *id = parse("select name :out from pxcus010 where cusno = :n and name = :s");
    ASSERT_NE(nullptr, id) << reports();
    long number = 5;
    EXPECT_EQ(0, classic_sql_bind_input(id, "n", CLASSIC_BIND_LONG, 0, &number));
    // The length limits the copy: 3 of the 6 characters are taken, which gives "abc" below.
    EXPECT_EQ(0, classic_sql_bind_input(id, "s", CLASSIC_BIND_STRING, 3, "abcdef"));
    // A name that does not occur in the statement is accepted without a report.
    EXPECT_EQ(0, classic_sql_bind_input(id, "unused", CLASSIC_BIND_LONG, 0, &number));
    EXPECT_EQ(-1, classic_sql_bind_input(id, "n", CLASSIC_BIND_STRING, 1, "x"));
    EXPECT_EQ("0:Illegal type assigned to n, expected [NUMBER]", reports());
    qp_test::reported().clear();
    EXPECT_EQ(-1, classic_sql_bind_input(id, "s", 9, 0, &number));
    EXPECT_EQ("0:Type 9 not implemented in fill_where_var", reports());
    // The value is read after the refused bind with type 9, so "abc" also proves that the refusal
    // did not disturb it.
    for (const QpcHostvar *v = id->hostvars; v != nullptr; v = v->next)
        if (strcmp(v->name, "s") == 0) {
            EXPECT_STREQ("abc", v->value.val.str);
        }
    // A 4-byte integer is read as one; a long outside 32 bits is refused, never cut.
    qp_test::reported().clear();
    // The second element is there to expose a read that is too wide. Eight bytes taken from a
    // little-endian machine would give 7 plus 2 to the power 32, that is 4294967303, instead of 7.
    int32_t small[2] = {7, 1};
    EXPECT_EQ(0, classic_sql_bind_input(id, "n", CLASSIC_BIND_LONG, sizeof small[0], &small[0]));
    for (const QpcHostvar *v = id->hostvars; v != nullptr; v = v->next)
        if (strcmp(v->name, "n") == 0) {
            EXPECT_EQ(7, v->value.val.lng);
        }
    // 2 to the power 40 is 1099511627776. Its low 32 bits are all zero, so a cut value would pass
    // unnoticed as 0. The shift needs a long of 64 bits.
    long large = 1L << 40;
    EXPECT_EQ(-1, classic_sql_bind_input(id, "n", CLASSIC_BIND_LONG, 0, &large));
    EXPECT_EQ("0:Integer constant '1099511627776' out of range", reports());
    qp_test::reported().clear();
    int marker = 0;
    EXPECT_EQ(0, classic_sql_sel_bind(id, "out", &marker));
    // The select item keeps the address itself, so the caller's variable has to outlive its use by
    // the query.
    EXPECT_EQ(&marker, id->top->sel->ext_var);
    EXPECT_EQ(0, classic_sql_set_timeout(id, 9));
    EXPECT_EQ(0, classic_sql_query_with_rpoint(id));
    EXPECT_EQ(0, classic_sql_set_rds_full(id, 3));
}

TEST_F(QpClassicParseTest, OperationsWithoutClassicForm) {
    SqlId *id = parse("select name from pxcus010");
    ASSERT_NE(nullptr, id);
    char *name = nullptr;
    // The values in a braced initializer are evaluated from left to right, so the first report
    // belongs to classic_sql_get_stmt_id. Each of the six calls must return -1 and add one report
    // of its own.
    const int results[] = {classic_sql_get_stmt_id(id),
                           classic_sql_skip_rows(id, 1),
                           classic_sql_get_num_parameters(id),
                           classic_sql_get_num_resultcols(id),
                           classic_sql_get_parameter_name(id, 1, &name),
                           classic_sql_get_select_target(id, 1, &name)};
    for (int r : results) EXPECT_EQ(-1, r);
    EXPECT_EQ(215, kfx_errno);
    EXPECT_EQ(6u, qp_test::reported().size());
    EXPECT_EQ("0:Function sql_get_stmt_id is not implemented in 7.1 mode", qp_test::reported()[0]);
}

// The recorder is a plain function without a context argument, so it reaches its list through this
// static. The list lives on between tests and has to be cleared before use.
std::vector<std::string> &used() {
    static std::vector<std::string> all;
    return all;
}
// The kind is put in front of the name as a digit: 2 goes with tables and 3 with columns in the
// expected list.
void record_used(const char *name, int kind) { used().push_back(std::to_string(kind) + name); }

TEST_F(QpClassicParseTest, WhereUsedRecordsFollowTheText) {
    // The callback is stored under a general function type, hence the cast. The call returns the
    // previous callback, which is put back at the end so that other tests do not record into this
    // list.
    QpcFunc previous = classic_sql_init_func(SQL_WHERE_USED, reinterpret_cast<QpcFunc>(record_used));
    used().clear();
    SqlId *id = parse("select name :out from pxcus010 where cusno = :in and code = :1", CLASSIC_PARSE_WHERE_USED);
    ASSERT_NE(nullptr, id) << reports();
    // The length is given because the text contains zero bytes, at which a plain literal would
    // end. A record is two leading bytes, the name length, the name and a zero, so "out" takes 7
    // bytes and "in" takes 6. One more zero follows, 14 in all. The variable :1 adds no record.
    const std::string expected("\x01\0\x03out\0\x02\0\x02in\0\0", 14);
    // Only the front of the buffer is compared, since it may be longer than the list.
    EXPECT_EQ(expected, buffer_.substr(0, expected.size()));
    EXPECT_EQ((std::vector<std::string>{"2pxcus010", "3pxcus010.name", "3pxcus010.cusno", "3pxcus010.code"}), used());
    // Short names cost more as records than in the text: the list does not fit.
    std::string many = "select name from pxcus010 where cusno = 0";
    // Each variable adds 3 characters to the text, as in "+:a", but its record takes 5 bytes. The
    // text grows to 41 + 26 * 3 = 119 characters, while the records need 26 * 5 = 130 bytes.
    for (char c = 'a'; c <= 'z'; ++c) many += std::string("+:") + c;
    EXPECT_EQ(nullptr, parse(many, CLASSIC_PARSE_WHERE_USED));
    EXPECT_EQ(301, kfx_errno);
    classic_sql_init_func(SQL_WHERE_USED, previous);
}

// A profile id is 0 until it is set. Setting 0 selects the query's own id, and another value such
// as 77 is taken as given. The call returns the id now in force, and each handle keeps its own.
TEST_F(QpClassicParseTest, TheProfileIdIsGivenOrTheQuerysOwn) {
    SqlId *first = parse("select name from pxcus010");
    SqlId *second = parse("select name from pxcus010");
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(0, classic_sql_get_prof_qid(second));
    EXPECT_EQ(second->qid, classic_sql_set_prof_qid(second, 0));
    EXPECT_NE(first->qid, second->qid);
    EXPECT_EQ(77, classic_sql_set_prof_qid(first, 77));
    EXPECT_EQ(77, classic_sql_get_prof_qid(first));
    // Setting the id of the first handle must not change that of the second.
    EXPECT_EQ(second->qid, classic_sql_get_prof_qid(second));
    EXPECT_EQ(-1, classic_sql_get_prof_qid(nullptr));
}

// The kept text has lost the trailing blanks of the statement.
TEST_F(QpClassicParseTest, KeptTextAndInitFunc) {
    SqlId *id = parse("select name from pxcus010   ");
    ASSERT_NE(nullptr, id);
    ASSERT_NE(nullptr, classic_sql_get_statement_text(id));
    EXPECT_STREQ("select name from pxcus010", classic_sql_get_statement_text(id));
    // An unknown function code is written to the standard error stream and not to the list of
    // reports, so the stream is captured around the call.
    testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, classic_sql_init_func(2, nullptr));
    EXPECT_EQ("Unknown function code 2 in classic_sql_init_func\n", testing::internal::GetCapturedStderr());
}

}  // namespace

namespace {

// The trace resource and Qpc_debug are global, so the test sets both before each call and restores
// the resource at the end.
TEST(QpcDebugTest, TraceResourceWithoutTheIgnoredBit) {
    classic_qpc_install();
    EXPECT_EQ(&init_qpc_debug, dbc_layers.init_qpc_debug);
    const int saved = kfx_info.resources.kq_sql_trace;
    // Bit 0x100 is the one that is ignored: 0x103 without it is 0x03, which is both the number
    // printed and the value expected in Qpc_debug.
    kfx_info.resources.kq_sql_trace = 0x103;
    Qpc_debug = 0;
    testing::internal::CaptureStderr();
    // The first call goes through the layer table, to show that the installed entry works; the
    // second one below calls the function directly.
    dbc_layers.init_qpc_debug();
    EXPECT_EQ("Tracing on: KQ_SQL_TRACE = 03\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(3, Qpc_debug);
    Qpc_debug = 0;
    // -1 means no tracing and must be told apart from a mask, although all its bits are set.
    // Nothing may be printed, and Qpc_debug has to stay 0.
    kfx_info.resources.kq_sql_trace = -1;
    testing::internal::CaptureStderr();
    init_qpc_debug();
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(0, Qpc_debug);
    kfx_info.resources.kq_sql_trace = saved;
}

}  // namespace
