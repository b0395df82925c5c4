// The views of a query: level by level the next table to read picks its driver, that
// driver's tables of the level (and of the levels after it) become one database view, and
// what no view can run stays with the evaluation view.
#include <vector>

#include "al_1/kfx_errno.h"
#include "qp_trace.h"
#include "qpc_conditions.h"
#include "qpc_drivers.h"
#include "qpc_dump.h"
#include "qpc_optimise.h"
#include "qpc_view_build.h"
#include "qpc_view_messages.h"

namespace {

// Plans a statement in rounds. build_db_views makes the handle current, has drivers assigned to
// the tables and decides whether existing views can stay. tables_for_view then repeatedly asks for
// the next table, collects the tables its driver can take along, gathers the conditions that fit
// and makes a database view of them. Conditions that cannot go to a driver are collected in the
// query's evaluation view, which finish_eval closes with an end node before the top view is made.
constexpr int kNoMemory = 501;
constexpr int kTraceExpressionTree = 0x800;

// Counts tables carrying neither view mark, over the queries that is_subquery accepts for this
// one. tables_for_view compares the count before and after a round to see whether anything was
// placed.
int tables_without_view(QpcQuery *query) {
    int n = 0;
    for (const QpcQuery *q = Qpc_top->top; q != nullptr; q = q->next)
        if (is_subquery(query, q))
            for (const QpcTable *t = q->tables; t != nullptr; t = t->next)
                n += (t->flags & (QTBL_IN_EARLIER_VIEW | QTBL_IN_CURRENT_VIEW)) == 0;
    return n;
}

// Sizes the table array in tables_for_view; a handle without a matrix is taken to have one table.
int handle_tables() { return Qpc_top->matrix != nullptr ? Qpc_top->matrix->n : 1; }

int handle_views() {
    int n = 0;
    for (const DbView *v = Qpc_top->db_views; v != nullptr; v = v->next_in_handle) ++n;
    return n;
}

// The query's views record must exist already, because the new view is stored in it as well as at
// the front of the handle's list.
EvalView *new_eval_view(QpcQuery *query) {
    auto *eval = static_cast<EvalView *>(view_alloc(sizeof(EvalView)));
    if (eval == nullptr) return nullptr;
    eval->state = EV_NEW;
    eval->next = Qpc_top->eval_views;
    Qpc_top->eval_views = eval;
    query->views->eval = eval;
    return eval;
}

// Conditions whose subqueries are on other drivers: the subqueries get views of their own
// and the conditions go to the client.
int release_to_client(QpcTable **tables, QpExprNode **conditions, EvalView *eval) {
    // The tables lose their mark first and so count as unplaced again. Both arrays are read up to
    // a null entry.
    for (int i = 0; tables[i] != nullptr; ++i) tables[i]->flags &= ~QTBL_IN_CURRENT_VIEW;
    for (int i = 0; conditions[i] != nullptr; ++i)
        if (make_subq_in_expr(conditions[i], nullptr) != 0 || append_eval_condition(eval, conditions[i]) != 0)
            return -1;
    return 0;
}

int finish_eval(QpcQuery *query, EvalView *eval, DbView *last, int kind) {
    // No database view may have been made at all, in which case last is null.
    if (last != nullptr) last->flags |= DBV_LAST_OF_QUERY;
    QpExprNode *end = make_ENDQ_expr();
    if (end == nullptr) {
        kfx_errno = kNoMemory;
        return -1;
    }
    // The end node goes behind the last condition, and complete_tree runs only once the list is
    // whole.
    QpExprNode **tail = &eval->conditions;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = end;
    complete_tree(eval->conditions, nullptr);
    DbView *views = query->views->db_views;
    bool one_view = views != nullptr && views->next == nullptr;
    if (kind != QPC_VIEW_TOP && one_view) views->flags |= DBV_ONLY_OF_SUBQUERY;
    bool grouped = false;
    for (const DbView *v = views; v != nullptr; v = v->next) grouped = grouped || (v->flags & DBV_GROUPED);
    // handle_views counts the views of the whole handle, so a subquery with a view of its own
    // rules this out.
    bool single = kind == QPC_VIEW_TOP && (query->flags & QQ_PREPARED_SET) && handle_views() == 1;
    if (make_top_view(query, (query->views->flags & QV_ORDER_BY_VIEW) != 0, grouped, single, kind) != 0) return -1;
    if (Qpc_debug & kTraceExpressionTree) {
        qpdump(0, "Expression Tree (QID : %ld):\n", static_cast<long>(Qpc_top->qid));
        dump_list(eval->conditions, nullptr, 0, 1);
        qpdump(0, "-- End of Tree --\n");
    }
    return 0;
}

// Views are built again from scratch: the drivers forget the old ones and the tree loses
// the marks they left.
void drop_views(SqlId *id) {
    // Views are closed while the handle's list still leads to them; those without an attachment or
    // an id are passed over.
    for (DbView *v = id->db_views; v != nullptr; v = v->next_in_handle)
        if (v->attachment != nullptr && v->view_id != 0) qpc_close_db_view(v, nullptr, 0);
    for (QpcQuery *q = id->top; q != nullptr; q = q->next) {
        re_init_tables(q);
        // The top query keeps its record, which is emptied in place below, because build_db_views
        // writes through it again. Subqueries start without one.
        if (q->views != nullptr && q != id->top) q->views = nullptr;
    }
    if (QpExprNode *conditions = optimiser_conditions(id->top)) cleanup_tree(conditions);
    *id->top->views = QueryViews{};
    id->db_views = nullptr;
    id->eval_views = nullptr;
}

}  // namespace

int tables_for_view(QpcQuery *query, int kind) {
    EvalView *eval = new_eval_view(query);
    if (eval == nullptr) return -1;
    eval->flags = 0;
    QpExprNode *conditions = view_conditions_of(query);
    // A list headed by an OR is converted first, since the rounds below walk the conditions one by
    // one through next.
    if (conditions != nullptr && (conditions->flags & QPN_OR) && make_AND_level(conditions, 1) == nullptr) {
        kfx_errno = kNoMemory;
        return -1;
    }
    int capacity = handle_tables();
    std::vector<QpcTable *> tables(capacity + 1);
    std::vector<QpExprNode *> taken(capacity + 64);
    int level = 1;
    DbView *last = nullptr;
    if (expr_without_tables(query, eval) != 0) return -1;
    for (QpcTable *next; (next = get_next_driver(level, query)) != nullptr;) {
        int before = tables_without_view(query);
        // The next search starts at the level of the table just found.
        level = next->order;
        QpExprNode *handed_back = nullptr;
        int n = tables_for_driver(next->driver, level, tables.data(), query, &handed_back);
        if (handed_back != nullptr) {
            // The driver handed a condition back, so its subqueries are dealt with and no view is
            // made for this table in this round.
            if (make_subq_in_expr(handed_back, eval) != 0) return -1;
        } else if (n == 0) {
            break;
        } else {
            int nconditions = 0;
            for (const QpExprNode *c = view_conditions_of(query); c != nullptr; c = c->next) ++nconditions;
            // There is room for every listed condition and the null that ends them: 3 conditions
            // need 4 entries.
            taken.resize(nconditions + 1);
            nconditions = expr_per_view(query, taken.data());
            if (nconditions > 0 && subquery_special(query, tables.data())) {
                if (release_to_client(tables.data(), taken.data(), eval) != 0) return -1;
            } else if ((last = make_db_view(query, tables.data(), n, taken.data(), nconditions, eval)) == nullptr) {
                return -1;
            }
        }
        if (expr_without_tables(query, eval) != 0) return -1;
        // If 3 tables were unplaced before the round and 3 still are, the loop stops. finish_eval
        // still runs on what has been built.
        if (tables_without_view(query) == before) {
            // Nothing could be placed: a table would be offered again and again.
            QP_ILLEGAL_CONDITION();
            break;
        }
    }
    return finish_eval(query, eval, last, kind);
}

int build_db_views(SqlId *id) {
    // The helpers work on Qpc_top, so the caller's handle is put back at the single exit, after
    // failures too. The result is 0 for newly built views, 1 when the existing ones were kept and
    // -1 on failure.
    SqlId *saved = Qpc_top;
    Qpc_top = id;
    QpcQuery *top = id->top;
    int result = 0;
    if (top->views != nullptr) {
        int changed = get_driver_for_tables();
        // Existing views are kept only if no driver changed and an evaluation view is there;
        // otherwise they are dropped and built anew.
        if (changed < 0)
            result = -1;
        else if (changed == 0 && top->views->eval != nullptr)
            result = 1;
        else
            drop_views(id);
    } else if ((top->views = static_cast<QueryViews *>(qpc_alloc(sizeof(QueryViews)))) == nullptr) {
        kfx_errno = kNoMemory;
        result = -1;
    } else if (get_driver_for_tables() < 0) {
        result = -1;
    }
    // Result 1 skips the build, leaving the kept views untouched.
    if (result == 0 && tables_for_view(top, QPC_VIEW_TOP) != 0) result = -1;
    Qpc_top = saved;
    return result;
}
