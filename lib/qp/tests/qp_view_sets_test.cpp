// The sets and row buffers of the views, the select items bound to the columns their values
// arrive in, and a column value of a set as an operand.
#include "qp/rds.h"
#include "qp_views_fixture.h"

namespace {

// Each test builds a query and checks how its views are wired: which column of a set holds a
// value, where in the row buffer it lies and which view supplies it. Most checks compare
// addresses, because the views share column descriptions by pointer. In the two-table join o is
// the outer view and x the inner one, which takes o.cusno as input; the handle's list starts at
// the inner view. The operand test needs no views and fills a row by hand.
class ViewSets : public QpViewsTest {};

TEST_F(ViewSets, ResultAndInputSetsFollowTheColumns) {
    SqlId *id = build("select x.name, o.ordno from pxcus010 x, pxord400 o where x.cusno = o.cusno", 200);
    ASSERT_NE(id, nullptr) << reports();
    DbView *inner = id->db_views, *outer = inner->next_in_handle;
    // The summary pins the column order that the indexes below rely on: o gives cusno and then
    // ordno, and x gives name and then the row number.
    ASSERT_EQ(views(id), "[o] 0x409 conds=0 out=o.cusno,o.ordno | [x] 0x468 conds=1 in=o(o.cusno) out=x.name,RowNr");
    // The outer view: two 4-byte numbers, reduced, its row buffer behind the columns.
    ASSERT_NE(outer->result, nullptr);
    EXPECT_EQ(outer->result->flags & RDS_KIND_MASK, RDS_REDUCED);
    EXPECT_EQ(outer->result->nr_cols, 2);
    EXPECT_EQ(outer->input, nullptr);
    EXPECT_EQ(outer->outcols[1].rds_index, 1);
    // A column's value points into the view's row buffer at the offset of its set column, so a row
    // placed there is seen through the column without a copy.
    EXPECT_EQ(outer->outcols[1].value, outer->row + outer->result->cols[1].offset);
    // The inner view: the name and the row number; its input the supplying row's number and
    // the join column.
    const RDS *result = inner->result;
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->cols[0].type, RDS_VSTR);
    EXPECT_EQ(result->cols[0].len, 10);
    EXPECT_EQ(result->cols[1].type, RDS_LNG);
    EXPECT_EQ(inner->outcols[1].func, DBV_ROWNR);
    // The name takes the first 10 bytes of the row, so the row number starts at byte 10.
    EXPECT_EQ(inner->outcols[1].value, inner->row + 10);
    const QpcInputGroup *g = inner->input_groups;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->next, nullptr);
    EXPECT_EQ(g->supplier, outer);
    // Position 0 of the input set holds the supplier's row number, which moves the join column to
    // position 1 although it is entry 0 of the group. rownr_outcol is the matching place on the
    // output side, outcols[1].
    EXPECT_EQ(g->rownr_index, 0);
    EXPECT_EQ(g->rownr_outcol, 1);
    ASSERT_EQ(g->count, 1);
    EXPECT_EQ(g->entries[0].rds_index, 1);
    EXPECT_EQ(g->entries[0].running_index, 0);
    EXPECT_EQ(g->entries[0].supplier, &outer->outcols[0]);
    ASSERT_NE(inner->input, nullptr);
    EXPECT_EQ(inner->input->nr_cols, 2);
    EXPECT_EQ(inner->input->cols[0].type, RDS_LNG);
    EXPECT_EQ(inner->input->cols[1].type, RDS_LNG);
    // The row number in front is a 4-byte integer, so the join column starts at 4.
    EXPECT_EQ(inner->input->cols[1].offset, 4);
}

TEST_F(ViewSets, HostVariablesAndSubqueryViewsAreListedInFirstUse) {
    SqlId *id = build("select name from pxcus010 where name = :m and cusno = :n and code = :m", 100);
    ASSERT_NE(id, nullptr) << reports();
    const DbView *v = id->db_views;
    ASSERT_NE(v->hostvars, nullptr);
    // m is used twice and n once, but each is listed once: m, n and a null pointer as the end.
    EXPECT_STREQ(v->hostvars[0]->name, "m");
    EXPECT_STREQ(v->hostvars[1]->name, "n");
    EXPECT_EQ(v->hostvars[2], nullptr);
    // Without a subquery the list itself is null, not an empty list, so it has to be tested before
    // it is indexed.
    EXPECT_EQ(v->subquery_views, nullptr);

    id = build("select name from pxcus010 where cusno in (select cusno from pxord400)", 200);
    ASSERT_NE(id, nullptr) << reports();
    v = id->db_views;
    ASSERT_NE(v->subquery_views, nullptr);
    // The entry is the evaluation view of the subquery, which is the query after the top one in
    // the handle.
    EXPECT_EQ(v->subquery_views[0], id->top->next->views->eval);
    EXPECT_EQ(v->subquery_views[1], nullptr);
}

TEST_F(ViewSets, SelectItemsAreBoundWhereTheirValuesArrive) {
    SqlId *id = build("select x.name, o.ordno from pxcus010 x, pxord400 o where x.cusno = o.cusno", 200);
    ASSERT_NE(id, nullptr) << reports();
    DbView *inner = id->db_views, *outer = inner->next_in_handle;
    const QpcSelPart *name = id->top->sel, *ordno = name->next;
    // Nothing is sorted by the client here, so each item is bound straight to the output column of
    // the view that reads its table. out_col counts the select items from 1.
    EXPECT_EQ(name->bound, &inner->outcols[0]);
    EXPECT_EQ(name->out_col, 1);
    EXPECT_EQ(ordno->bound, &outer->outcols[1]);
    EXPECT_EQ(ordno->out_col, 2);

    id = build("select x.name, o.ordno from pxcus010 x, pxord400 o where x.cusno = o.cusno order by o.ordno, x.name",
               200);
    ASSERT_NE(id, nullptr) << reports();
    const EvalView *e = id->top->views->eval;
    // With a client sort the same items are bound to the columns of the evaluation view instead,
    // since the rows are handed out from its sorted set.
    EXPECT_EQ(id->top->sel->bound, &e->cols[0]);
    EXPECT_EQ(id->top->sel->next->bound, &e->cols[1]);
    EXPECT_EQ(e->cols[0].value, e->row + e->result->cols[0].offset);
}

TEST_F(ViewSets, ColumnValuesBecomeOperands) {
    // The offsets follow from the lengths: 2 bytes, 8 at offset 2, 4 at 10 and 9 at 14, which
    // makes the row length of 23 passed below.
    const RdsCol cols[] = {
        {RDS_SHT, 0, 0, 2, 0, 1}, {RDS_DBL, 0, 0, 8, 2, 1}, {RDS_STR, 0, 0, 4, 10, 1}, {RDS_VRAW, 0, 0, 9, 14, 1}};
    Qpc_top = parse("select name from pxcus010");
    RDS *set = rds_open(0, 23, 4, cols, Qpc_top->eval_mal_id, RDS_FIXED, &Qpc_top->rds_list);
    ASSERT_NE(set, nullptr);
    // The two-byte integer is stored high byte first: 0xfffe is -2.
    unsigned char row[23] = {0xff, 0xfe};
    double_to_rdscol(set, 1, row, 2.5);
    std::memcpy(row + 10, "ab  ", 4);
    QpOperand op{};
    ASSERT_EQ(rdscol_to_operand(&op, set, 0, row), 0);
    EXPECT_EQ(op.kind, QP_LONG);
    EXPECT_EQ(op.val.lng, -2);
    QpOperand real{};
    ASSERT_EQ(rdscol_to_operand(&real, set, 1, row), 0);
    ASSERT_EQ(real.kind, QP_DOUBLE);
    EXPECT_EQ(real.val.dbl->value, 2.5);
    EXPECT_EQ(real.val.dbl->diga, 255);
    EXPECT_EQ(real.val.dbl->rnd, 1);
    const QpDoubleRec *record = real.val.dbl;
    double_to_rdscol(set, 1, row, -1.0);
    ASSERT_EQ(rdscol_to_operand(&real, set, 1, row), 0);
    // A second conversion into the same operand writes into the record it already has, so a
    // pointer kept from the first one now reads -1.0 and no longer 2.5.
    EXPECT_EQ(real.val.dbl, record);  // made once per operand
    EXPECT_EQ(real.val.dbl->value, -1.0);
    QpOperand text{};
    ASSERT_EQ(rdscol_to_operand(&text, set, 2, row), 0);
    ASSERT_EQ(text.kind, QP_STRING);
    // The column has no terminator and its padding counts: both blanks stay in the operand's text.
    EXPECT_STREQ(text.val.str, "ab  ");
    char buffer[10];
    QpOperand raw{};
    ASSERT_EQ(rdscol_to_qpccol(&raw, set, 3, row, buffer), 0);
    EXPECT_EQ(raw.kind, QP_STRING);
    // The operand points at the caller's buffer, which therefore has to outlive it.
    EXPECT_EQ(raw.val.str, buffer);
    // The set has columns 0 to 3, so index 4 is refused.
    EXPECT_EQ(rdscol_to_operand(&op, set, 4, row), -1);
    EXPECT_EQ(rdstype_to_qptype(RDS_VRAW), QP_STRING);
    Qpc_top = nullptr;
}

}  // namespace

namespace {

// A company number that another view's column gives: the column is an input of the view,
// listed as holding company numbers, and the driver is known per row.
TEST_F(ViewSets, CompanyNumbersFromAnEarlierViewAreListed) {
    SqlId *id = build("select x.name, o.ordno from pxcus010 x, pxord400 o where o._compnr = x.cusno", 100);
    ASSERT_NE(id, nullptr) << reports();
    EXPECT_EQ(views(id), "[x] 0x409 conds=0 out=x.cusno,x.name | [o] 0x668 conds=1 in=x(x.cusno) out=o.ordno,RowNr");
    const DbView *o = id->db_views;
    ASSERT_NE(o->compnr_cols, nullptr);
    // The list shares the column pointer of the input entry, so both lead to the same column.
    EXPECT_EQ(o->compnr_cols[0], o->input_groups->entries[0].col);
    EXPECT_EQ(o->compnr_cols[1], nullptr);
}

}  // namespace
