// One database view: the tables taken for it, the conditions that run there, what it takes
// from earlier views, the columns it returns and its sets; the evaluation view gets the
// condition that reads it.
#include <vector>

#include "qp_oper.h"
#include "qpc_optimise.h"
#include "qpc_view_build.h"
#include "rds.h"

namespace {

// Builds one database view in a fixed order: the view is allocated and linked, its inputs are
// collected, GROUP BY is placed, the output columns are built and the sets opened. A ViewBuild
// carries the collected lists between these steps. Near the end the evaluation view gets a
// condition that reads the new view, appended so that its nested loop follows the order in which
// views were made. A null return means a step failed; the view may already be linked into the
// lists by then.
constexpr int32_t kDriverPerCompnr = QTBL_DRIVERS_PER_COMPNR | QTBL_COMPNR_BY_EXPR;

DbView *new_view(QpcQuery *query, QpcTable *const *tables, int ntables) {
    auto *view = static_cast<DbView *>(view_alloc(sizeof(DbView)));
    if (view == nullptr || (view->tables = view_array<QpcTable *>(ntables)) == nullptr) return nullptr;
    view->result_state = DBV_READY;
    view->send_state = DBV_SENT_NOTHING;
    view->compnr = Qpc_top->compnr;
    view->rows_per_fetch = Qpc_top->rds_full;
    view->flags = DBV_COMPNR_PENDING | DBV_SELECT;
    if (depending_db_view(query)) view->flags |= DBV_HAS_INPUT;
    view->query = query;
    view->next = query->views->db_views;
    query->views->db_views = view;
    view->next_in_handle = Qpc_top->db_views;
    Qpc_top->db_views = view;
    for (int i = 0; i < ntables; ++i) view->tables[i] = tables[i];
    if (query->sel != nullptr && (query->sel->flags & QSEL_AGGR_MASK) == QSEL_EXISTS_ITEM) view->flags |= DBV_EXISTENCE;
    if (tables[0]->flags & kDriverPerCompnr) view->flags |= DBV_COMPNR_DRIVER;
    return view;
}

// Columns from earlier views are taken only with DBV_HAS_INPUT set. An empty collection leaves its
// pointer in the view null, so null is an error only when there was something to copy.
int take_inputs(ViewBuild &build) {
    DbView *view = build.view;
    if (view_incols(build) != 0) return -1;
    if ((view->flags & DBV_HAS_INPUT) && incols_by_view(build) != 0) return -1;
    if (!build.hostvars.empty() && (view->hostvars = view_null_terminated(build.hostvars)) == nullptr) return -1;
    if (!build.subquery_views.empty() && (view->subquery_views = view_null_terminated(build.subquery_views)) == nullptr)
        return -1;
    return 0;
}

}  // namespace

DbView *make_db_view(QpcQuery *query, QpcTable *const *tables, int ntables, QpExprNode *const *conditions,
                     int nconditions, EvalView *eval) {
    DbView *view = new_view(query, tables, ntables);
    if (view == nullptr) return nullptr;
    if (nconditions > 0) {
        if ((view->conditions = view_array<QpExprNode *>(nconditions)) == nullptr) return nullptr;
        for (int i = 0; i < nconditions; ++i) view->conditions[i] = conditions[i];
    }
    ViewBuild build;
    build.view = view;
    build.query = query;
    if (take_inputs(build) != 0) return nullptr;
    // The placement of GROUP BY decides which aggregates the view's columns carry.
    bool first = view->next == nullptr;
    // New views go to the front of the query's list, so having no next view means this is the
    // first one; just that one is considered for GROUP BY and ORDER BY.
    int grouped = first ? groupby_in_view(query, view) : 0;
    if (build_outcols(build) != 0) return nullptr;
    for (int i = 0; i < ntables; ++i) {
        // From here the tables count as read earlier, so a later assignable() call accepts
        // conditions on them without reporting the current view.
        tables[i]->flags = (tables[i]->flags & ~QTBL_IN_CURRENT_VIEW) | QTBL_IN_EARLIER_VIEW;
        tables[i]->view = view;
    }
    if (rds_open_for_db_view(view) != 0) return nullptr;
    if ((view->flags & DBV_COMPNR_DRIVER) && find_compnr_specs(build) != 0) return nullptr;
    if (append_eval_operand_condition(eval, QPC_DB_VIEW, view, OP_DBVIEW) != 0) return nullptr;
    if (first) orderby_in_view(query, view, grouped);
    return view;
}
