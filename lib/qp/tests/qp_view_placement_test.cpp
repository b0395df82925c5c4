// Where ORDER BY and GROUP BY are done, with their traces, and which columns the client's
// result set keeps, sorted or grouped.
#include "qp/qp_trace.h"
#include "qp/rds.h"
#include "qp_views_fixture.h"

namespace {

// Each test parses a query text and builds its views, then reads the sort and group decision back
// from the trace lines, the query's view flags or the sets themselves. The trace helper takes the
// steps one at a time, so that only the building of the views is captured, and it leaves the
// outcome in result_ and last_ for the checks after it. The other tests follow pointers from the
// handle to its views and to the client's result set.
class ViewPlacement : public QpViewsTest {
protected:
    // The placement traces of building the views.
    std::string traced(const std::string &text, int compnr) {
        // A parse failure comes back as text in place of a trace, so the caller's comparison
        // prints the reports. result_ and last_ then keep what the previous call left in them.
        SqlId *id = parse(text);
        if (id == nullptr) return "parse failed: " + reports();
        id->compnr = static_cast<int16_t>(compnr);
        Qpc_top = id;
        reorder_tables(id->top, id->matrix);
        Qpc_top = nullptr;
        int saved = Qpc_debug;
        // The trace is switched on only after the tables are reordered, and the old setting is put
        // back below so that later tests do not inherit it.
        Qpc_debug = QP_TRACE_TREE;
        testing::internal::CaptureStderr();
        result_ = build_db_views(id);
        std::string all = testing::internal::GetCapturedStderr();
        Qpc_debug = saved;
        last_ = id;
        std::string kept;
        // Cuts the output into lines, each with its newline. A last line without one runs to the
        // end of the text, and the position is then set to the size to end the loop.
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find('\n', at);
            std::string line = all.substr(at, end == std::string::npos ? std::string::npos : end - at + 1);
            // The match is case-sensitive: "OrderBy" and "GroupBy" lines pass through their "By",
            // and the other tree traces are dropped.
            if (line.find("By") != std::string::npos || line.find("subquery") != std::string::npos) kept += line;
            at = end == std::string::npos ? all.size() : end + 1;
        }
        return kept;
    }
    SqlId *last_ = nullptr;
};

TEST_F(ViewPlacement, OrderByAndGroupByTraces) {
    // Company 200 puts the two tables on different drivers and 100 on the same one, as the last
    // two cases show with one query. In the join o gives the first view, so it can sort by o.ordno
    // alone; adding x.name needs a later view too, and the sort moves to the client.
    const struct {
        const char *what, *text;
        int compnr;
        const char *trace;
        int query_flags;
    } cases[] = {
        {"every ORDER BY column in the first view",
         "select x.name, o.ordno from pxcus010 x, pxord400 o where x.cusno = o.cusno order by o.ordno", 200,
         "Try to eliminatie OrderBy:\n-> OrderBy done by db_view\n", QV_ORDER_BY_VIEW},
        {"an ORDER BY column of a later view",
         "select x.name, o.ordno from pxcus010 x, pxord400 o where x.cusno = o.cusno order by o.ordno, x.name", 200,
         "Try to eliminatie OrderBy:\n-> OrderBy at client level\n", QV_ORDER_BY_CLIENT},
        {"no ORDER BY", "select name from pxcus010", 100, "", QV_ORDER_BY_CLIENT},
        {"GROUP BY on one view", "select cusno, count(*) from pxord400 group by cusno order by cusno", 200,
         "Try to eliminatie GroupBy:\n-> GroupBy done by db_view\nTry to eliminatie OrderBy:\n"
         "-> OrderBy done by db_view\n",
         QV_GROUP_BY_DECIDED | QV_ORDER_BY_VIEW},
        {"GROUP BY over two views: the client groups and sorts",
         "select x.name, count(*) from pxcus010 x, pxord400 o where x.cusno = o.cusno group by x.name order by x.name",
         200, "Try to eliminatie GroupBy:\n-> GroupBy done at client level\n",
         QV_GROUP_BY_DECIDED | QV_ORDER_BY_CLIENT},
        {"a driver known per row sorts nothing",
         "select ordno from pxord400 where _compnr in (100, 200) order by ordno", 100, "", QV_ORDER_BY_CLIENT},
        {"a subquery on another driver",
         "select name from pxcus010 x where exists (select * from pxord400 o where o.cusno = x.cusno)", 200,
         "Check if subquery operates on same driver .. .. not ok\n", QV_ORDER_BY_CLIENT},
        {"a subquery on the same driver",
         "select name from pxcus010 x where exists (select * from pxord400 o where o.cusno = x.cusno)", 100,
         "Check if subquery operates on same driver .. .. ok\n", QV_ORDER_BY_CLIENT},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(traced(c.text, c.compnr), c.trace) << c.what;
        // A failed build has to end the test here, because the next check goes through the query's
        // views.
        ASSERT_EQ(result_, 0) << c.what << ": " << reports();
        // Compared whole, so a stray flag fails as well. QV_ORDER_BY_CLIENT is also expected for a
        // query without ORDER BY, so it does not by itself show that anything is sorted.
        EXPECT_EQ(last_->top->views->flags, c.query_flags) << c.what;
    }
}

TEST_F(ViewPlacement, TheViewThatSortsCarriesTheOrderByItems) {
    SqlId *id = build("select cusno, count(*) from pxord400 group by cusno order by cusno", 200);
    ASSERT_NE(id, nullptr) << reports();
    const DbView *v = id->db_views;
    ASSERT_NE(v->order_by, nullptr);
    // The list holds pointers to the query's own items, not copies, and ends with a null pointer.
    EXPECT_EQ(v->order_by[0], id->top->order_by);
    EXPECT_EQ(v->order_by[1], nullptr);
    ASSERT_NE(v->group_by, nullptr);
    EXPECT_EQ(v->group_by[0], id->top->group_by);
    EXPECT_EQ(v->group_by[1], nullptr);
}

// The client's result set: sorted by the ORDER BY items' columns, or grouped by the columns
// without a function with the aggregates over the rest.
TEST_F(ViewPlacement, TheClientsResultSetSortsAndGroups) {
    SqlId *id = build(
        "select x.name, o.ordno from pxcus010 x, pxord400 o where x.cusno = o.cusno order by o.ordno desc, x.name",
        200);
    ASSERT_NE(id, nullptr) << reports();
    const EvalView *e = id->top->views->eval;
    ASSERT_NE(e->result, nullptr);
    EXPECT_EQ(e->result->flags & (RDS_FIXED | RDS_INDEXED | RDS_STATUS), RDS_FIXED | RDS_INDEXED | RDS_STATUS);
    ASSERT_NE(e->result->order, nullptr);
    // Entries are result column numbers from 1, a minus sign means descending and 0 ends the list,
    // so the whole order reads -2, 1, 0.
    EXPECT_EQ(e->result->order[0], -2);  // o.ordno, the second result column, descending
    EXPECT_EQ(e->result->order[1], 1);
    EXPECT_EQ(e->result->order[2], 0);
    EXPECT_EQ(e->cols[1].source, &id->db_views->next_in_handle->outcols[1]);

    id = build(
        "select x.name, count(*), sum(x.amount) from pxcus010 x, pxord400 o where x.cusno = o.cusno group by x.name",
        200);
    ASSERT_NE(id, nullptr) << reports();
    e = id->top->views->eval;
    EXPECT_EQ(eval(id->top), "0x84 [DBView,DBView,EndQ] cols=7(o.ordno),x.name,4(x.amount)");
    ASSERT_NE(e->result, nullptr);
    ASSERT_NE(e->result->group, nullptr);
    // The set's columns are not in select order: the count comes first, x.name second and the sum
    // third. The group column is therefore 2, counted from 1, with 0 as the end.
    EXPECT_EQ(e->result->group->group_cols[0], 2);
    EXPECT_EQ(e->result->group->group_cols[1], 0);
    ASSERT_EQ(e->result->group->nr_aggr, 2);
    EXPECT_EQ(e->result->group->aggr[0].func, RDS_COUNT);
    EXPECT_EQ(e->result->group->aggr[1].func, RDS_SUM_DBL);
    EXPECT_EQ(e->cols[2].type, RDS_DBL);
    EXPECT_EQ(e->cols[2].length, 8);
}

}  // namespace
