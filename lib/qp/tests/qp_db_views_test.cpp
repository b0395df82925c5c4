// Which tables go to which database view, the conditions each runs, what it takes from
// earlier views and returns, and what stays with the client.
#include "qp_views_fixture.h"

namespace {

// Builds classic statements over the sample dictionary and compares short text summaries of the
// result with golden strings. For each case the summaries cover the database views of the handle,
// the evaluation list of the top query and, where the case asks for it, the evaluation list of the
// subquery with the kind of its result. The company number of a case goes into the build and
// decides the split: the plain join on cusno gives one [o,x] view with 100, but with 200 an [o]
// view that feeds an [x] view.
struct ViewCase {
    const char *what;
    const char *text;
    int compnr;
    // Views are separated by " | ". Each shows its tables in brackets, its flags, the number of
    // conditions it runs, after in= what it takes from an earlier view, and after out= what it
    // returns. In "[x] 0x468 conds=1 in=o(o.cusno) out=x.name,RowNr" the view of x takes o.cusno
    // from the view of o.
    const char *views;
    // Flags, then the elements of the evaluation list in order. A cols= part follows in the cases
    // where the client has to sort or group: ordering by o.ordno alone gives 0x5 without it, and
    // adding x.name gives 0x44 with cols=x.name,o.ordno.
    const char *eval;
    const char *sub = "";  // the subquery's evaluation view and the kind of its result operand
};

class DbViews : public QpViewsTest {};

TEST_F(DbViews, TablesConditionsAndColumnsPerView) {
    const ViewCase cases[] = {
        {"one table: one view, rows pass straight", "select name from pxcus010", 100,
         "[pxcus010] 0x428 conds=0 out=pxcus010.name", "0x5 [DBView,EndQ]"},
        {"a join on one driver: one view with both tables and the join",
         "select x.name, o.ordno from pxcus010 x, pxord400 o where x.cusno = o.cusno", 100,
         "[o,x] 0x428 conds=1 out=x.name,o.ordno", "0x5 [DBView,EndQ]"},
        {"a join on two drivers: the second view takes the join column and returns the row number",
         "select x.name, o.ordno from pxcus010 x, pxord400 o where x.cusno = o.cusno", 200,
         "[o] 0x409 conds=0 out=o.cusno,o.ordno | [x] 0x468 conds=1 in=o(o.cusno) out=x.name,RowNr",
         "0x5 [DBView,DBView,EndQ]"},
        {"no join between two drivers: the second view still takes the first one's row, by a stand-in column",
         "select x.name, o.status from pxcus010 x, pxord400 o where x.cusno = 5", 200,
         "[o] 0x409 conds=0 out=o.status | [x] 0x468 conds=1 in=o(o.status) out=x.name,RowNr",
         "0x5 [DBView,DBView,EndQ]"},
        {"order by the first view's table: that view sorts",
         "select x.name, o.ordno from pxcus010 x, pxord400 o where x.cusno = o.cusno order by o.ordno", 200,
         "[o] 0x409 conds=0 out=o.cusno,o.ordno | [x] 0x468 conds=1 in=o(o.cusno) out=x.name,RowNr",
         "0x5 [DBView,DBView,EndQ]"},
        {"order by the second view's table: the client sorts",
         "select x.name, o.ordno from pxcus010 x, pxord400 o where x.cusno = o.cusno order by o.ordno, x.name", 200,
         "[o] 0x409 conds=0 out=o.cusno,o.ordno | [x] 0x468 conds=1 in=o(o.cusno) out=x.name,RowNr",
         "0x44 [DBView,DBView,EndQ] cols=x.name,o.ordno"},
        {"order by the only ordered table: it is read first and its view sorts",
         "select x.name, o.ordno from pxcus010 x, pxord400 o where x.cusno = o.cusno order by x.name", 200,
         "[x] 0x409 conds=0 out=x.cusno,x.name | [o] 0x468 conds=1 in=x(x.cusno) out=o.ordno,RowNr",
         "0x5 [DBView,DBView,EndQ]"},
        {"group by over two drivers: the client groups",
         "select x.name, count(*) from pxcus010 x, pxord400 o where x.cusno = o.cusno group by x.name", 200,
         "[o] 0x409 conds=0 out=o.cusno,o.ordno | [x] 0x468 conds=1 in=o(o.cusno) out=x.name,RowNr",
         "0x84 [DBView,DBView,EndQ] cols=7(o.ordno),x.name"},
        {"group by on one view: the view groups", "select cusno, count(*) from pxord400 group by cusno", 200,
         "[pxord400] 0x42a conds=0 out=pxord400.cusno,7(pxord400.ordno)", "0x5 [DBView,EndQ]"},
        {"an uncorrelated IN on another driver: a subquery view, the IN in the outer view",
         "select name from pxcus010 where cusno in (select cusno from pxord400)", 200,
         "[pxord400] 0x528 conds=0 out=pxord400.cusno | [pxcus010] 0x428 conds=1 out=pxcus010.name",
         "0x5 [QpcSubQueryExpr,DBView,EndQ]", "0x102 [DBView,EndQ] cols=pxord400.cusno QpSet"},
        {"a correlated EXISTS on one driver: the subquery runs in the view",
         "select name from pxcus010 x where exists (select * from pxord400 o where o.cusno = x.cusno)", 100,
         "[x,o] 0x428 conds=1 out=x.name", "0x5 [DBView,EndQ]"},
        {"a correlated EXISTS on another driver: a subquery view fed by the outer one",
         "select name from pxcus010 x where exists (select * from pxord400 o where o.cusno = x.cusno)", 200,
         "[x] 0x429 conds=0 out=x.cusno,x.name | [o] 0x5e8 conds=1 in=x(x.cusno) out=10(o.ordno),RowNr",
         "0x5 [DBView,QpcSubQueryExpr,EXISTS,EndQ]", "0x8101 [DBView,EndQ] cols=10(o.ordno) QpLong"},
        {"an EXISTS of its own driver's tables only: the subquery gets views, the client tests it",
         "select name from pxcus010 where exists (select * from pxord400 where ordno = 5)", 200,
         "[pxcus010] 0x428 conds=0 out=pxcus010.name | [pxord400] 0x5e8 conds=1 out=10(pxord400.ordno)",
         "0x5 [DBView,EXISTS,EndQ]", "0x101 [DBView,EndQ] cols=10(pxord400.ordno) QpLong"},
        {"companies on two drivers: the driver is known per row",
         "select ordno from pxord400 where _compnr in (100, 200)", 100, "[pxord400] 0x628 conds=1 out=pxord400.ordno",
         "0x5 [DBView,EndQ]"},
        {"a host variable", "select name from pxcus010 where cusno = :n", 100,
         "[pxcus010] 0x428 conds=1 out=pxcus010.name", "0x5 [DBView,EndQ]"},
    };
    for (const ViewCase &c : cases) {
        SqlId *id = build(c.text, c.compnr);
        // A failed build ends the whole test, because the lines below read through id; the cases
        // after it do not run. The comparisons that follow let the loop go on.
        ASSERT_NE(id, nullptr) << c.what << ": " << reports();
        EXPECT_EQ(views(id), c.views) << c.what;
        EXPECT_EQ(eval(id->top), c.eval) << c.what;
        // The default empty text ends the case here. Only a statement with a subquery may go
        // further, since the next lines follow its pointers without a check.
        if (*c.sub == '\0') continue;
        // The subquery is found as the query after the top one, so a case with sub text needs its
        // subquery in that place.
        const QpcQuery *sub = id->top->next;
        const QpOperand *result = sub->views->eval->result_operand;
        // The kind is appended after one blank: "0x102 [DBView,EndQ] cols=pxord400.cusno" and
        // "QpSet" give the text of the uncorrelated IN.
        EXPECT_EQ(eval(sub) + " " + oper_name(result->kind), c.sub) << c.what;
        // The IN case yields a set, and its operand must point to the same set as the evaluation
        // view's result, not to an equal one. The EXISTS cases yield a QpLong and skip this check.
        if (result->kind == QP_SET) {
            EXPECT_EQ(result->val.set, sub->views->eval->result) << c.what;
        }
    }
}

}  // namespace
