// The rows of an evaluation view: a streamed top query hands out each result row as the walk
// of its condition list finds it; subqueries and top queries the client finishes first build
// their whole result (a value, a set or the sorted and grouped rows) and then hand it out.
#include <sys/times.h>
#include <unistd.h>

#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/mal.h"
#include "qp_oper.h"
#include "qp_trace.h"
#include "qpc_view_eval.h"
#include "qpc_view_eval_internal.h"
#include "qpc_view_messages.h"
#include "qpc_views.h"
#include "rds.h"

namespace {

// Hands out the rows of an evaluation view one call at a time. get_next_from_view sends a streamed
// view straight to the walk of its condition list; any other kind goes to next_buffered, whose
// first call collects the whole result through build_total_view, with store for a row and finish
// at the end. The state field steers this: new and ready views start a walk, running ones go on,
// exhausted ones answer 1 at once. re_init_subquery_views puts a view back to ready, so the next
// call walks the list again.
constexpr int kNoMemory = 501;

int kind_of(const EvalView *view) { return view->flags & EV_KIND_MASK; }
bool grouped(const EvalView *view) { return (view->flags & EV_CLIENT_GROUPS) != 0; }
bool limit_reached(const EvalView *view) { return view->row_limit != 0 && view->delivered >= view->row_limit; }
unsigned char *row_of(EvalView *view) { return reinterpret_cast<unsigned char *>(view->row); }

void too_many_rows() { sql_error("Subquery should return just 1 result"); }

// Starts the walk of a view in state 1 or 2; 1 when the list made a row at once.
int start(EvalView *view) {
    if (view->state == EV_NEW) view->state = EV_READY;
    int r = 0;
    if (view->state == EV_READY) {
        qp_clean_stack(view);
        r = push_next(view, view->conditions);
        if (r < 0) return -1;
        // push_next can itself mark the view exhausted; that mark must survive, or the next call
        // would go on walking a finished list.
        if (view->state != EV_EXHAUSTED) view->state = EV_RUNNING;
    }
    return r;
}

// Stores one result row by kind; 0 or -1.
int store(EvalView *view, RDS *target, int stored, std::vector<unsigned char> &scratch) {
    RDS *set = view->result;
    switch (kind_of(view)) {
        case EV_TOP:
            qpc_to_rds_format(view, set, row_of(view));
            if (grouped(view)) return rds_put_group(set, row_of(view), 0);
            if (view->flags & EV_CLIENT_SORTS) return rds_put_order(set, row_of(view));
            return rds_put_seq(set, row_of(view));
        case EV_SUBQUERY:
            if (grouped(view)) {
                qpc_to_rds_format(view, set, row_of(view));
                if (rds_put_group(set, row_of(view), 0) != 0) return -1;
                // Rows of one group fall together, so the number of groups is checked and not the
                // number of rows: ten rows in one group pass, a second group is the error.
                if (set->tot_entry > 1) {
                    too_many_rows();
                    return -1;
                }
                return 0;
            }
            // stored already counts this row, so the second row raises the error before it can
            // overwrite the value.
            if (stored > 1) {
                too_many_rows();
                return -1;
            }
            return set != nullptr ? rdscol_to_operand(view->result_operand, set, 0, row_of(view)) : 0;
        case EV_IN_SUBQUERY:
            if (set != nullptr) {
                qpc_to_rds_format(view, set, row_of(view));
                return grouped(view) ? rds_put_group(set, row_of(view), 0) : rds_put_unique_value(set, row_of(view));
            }
            // Without a set of its own the view writes in the target's row layout; zeroing the
            // scratch row each time keeps bytes of the previous value out of the next.
            scratch.assign(target->row_len, 0);
            qpc_to_rds_format(view, target, scratch.data());
            return rds_put_unique_value(target, scratch.data());
        default:
            QP_ILLEGAL_CONDITION();
            return -1;
    }
}

// Every row of a grouped or buffered IN subquery's set, first column, into its value set.
int copy_to_target(EvalView *view, RDS *target) {
    RDS *set = view->result;
    std::vector<unsigned char> from(set->row_len), to(target->row_len, 0);
    rds_start_get_seq(set);
    for (int r; (r = rds_get_seq(set, from.data())) != 1;) {
        if (r < 0 || rdscol_to_rdscol(set, from.data(), 0, target, to.data(), 0) != 0) return -1;
        target->cols[0].state = RDS_VALUE;
        if (rds_put_unique_value(target, to.data()) != 0) return -1;
    }
    return 0;
}

int finish(EvalView *view, RDS *target, int stored) {
    RDS *set = view->result;
    switch (kind_of(view)) {
        case EV_TOP:
            return grouped(view) ? final_view_result(view) : 0;
        case EV_SUBQUERY:
            // Ungrouped, the value already went into the result operand in store(), so just its
            // existence is reported.
            if (!grouped(view)) return stored > 0 ? 0 : 1;
            // A count over no rows is 0 here as in a top query.
            if (final_view_result(view) != 0) return -1;
            return set->tot_entry == 0 ? 1 : 0;
        case EV_IN_SUBQUERY:
            if (set != nullptr && set != target) {
                if (grouped(view) && final_view_result(view) != 0) return -1;
                if (copy_to_target(view, target) != 0) return -1;
            }
            if (target->tot_entry == 0) return 1;
            rds_start_get_seq(target);
            return 0;
        default:
            QP_ILLEGAL_CONDITION();
            return -1;
    }
}

// Collects the whole result: 0 with rows (or a value), 1 without, -1 on an error.
int build_total_view(EvalView *view) {
    int r = start(view);
    if (r < 0) return -1;
    // Set whatever start() left, exhausted included: from here the answers of get_next_result
    // decide when the collection ends.
    view->state = EV_RUNNING;
    RDS *target = nullptr;
    if (kind_of(view) == EV_IN_SUBQUERY) {
        target = view->result_operand != nullptr && view->result_operand->kind == QP_SET ? view->result_operand->val.set
                                                                                         : nullptr;
        if (target == nullptr) {
            QP_ILLEGAL_CONDITION();
            return -1;
        }
        // When both are the same set, the reset of the result below empties it.
        if (target != view->result) rds_reset(target, 1);
    }
    if (view->result != nullptr) rds_reset(view->result, 1);
    if (view->row == nullptr && view->result != nullptr) {
        QP_ILLEGAL_CONDITION();
        return -1;
    }
    std::vector<unsigned char> scratch;
    int stored = 0;
    // A list that made its row at once hands it over first.
    for (r = r == 1 ? 0 : get_next_result(view); r == 0; r = get_next_result(view)) {
        ++stored;
        if (store(view, target, stored, scratch) != 0) return -1;
        // The limit can cut the collection short just where rows are kept in the order found.
        // Sorting or grouping needs all rows first; there the limit is applied when rows are
        // handed out.
        bool sequential = kind_of(view) == EV_TOP && !grouped(view) && !(view->flags & EV_CLIENT_SORTS);
        if (sequential && view->row_limit != 0 && stored >= view->row_limit) break;
    }
    if (r < 0) return -1;
    if (view->result != nullptr) rds_start_get_seq(view->result);
    return finish(view, target, stored);
}

void set_null(QpOperand *operand) {
    if (operand != nullptr) operand->kind = QP_NULL_VALUE;
}

int next_buffered(EvalView *view) {
    if (view->state != EV_RUNNING) {
        int built = build_total_view(view);
        if (built < 0) return -1;
        view->state = EV_RUNNING;
        // A value subquery over no rows is not an end: its operand turns null and the caller gets
        // 0, as for a value.
        if (kind_of(view) == EV_SUBQUERY) {
            if (built == 1) {
                set_null(view->result_operand);
                return 0;
            }
        } else if (built == 1) {
            view->state = EV_EXHAUSTED;
            return 1;
        }
    }
    switch (kind_of(view)) {
        case EV_SUBQUERY:
            if (grouped(view)) {
                // Rewinding on each call gives the same single row again, so the value can be read
                // repeatedly.
                rds_start_get_seq(view->result);
                if (rds_get_seq(view->result, row_of(view)) != 0) return -1;
                return rdscol_to_operand(view->result_operand, view->result, 0, row_of(view));
            }
            return 0;
        case EV_IN_SUBQUERY: {
            if (limit_reached(view)) return 1;
            ++view->delivered;
            RDS *set = view->result_operand->val.set;
            std::vector<unsigned char> scratch(set->row_len);
            int r = rds_get_seq(set, scratch.data());
            if (r == 1) view->state = EV_EXHAUSTED;
            return r;
        }
        default: {
            // With a limit of 3, calls one to three raise delivered to 3 and the fourth ends here
            // without reading.
            if (limit_reached(view)) {
                view->state = EV_EXHAUSTED;
                return 1;
            }
            ++view->delivered;
            int r = rds_get_seq(view->result, row_of(view));
            if (r == 1) view->state = EV_EXHAUSTED;
            return r;
        }
    }
}

// Goes down nested lists and resets each database view found in a leaf, so that the next walk does
// not go on in rows of the old one.
void restart_db_views(QpExprNode *list) {
    for (QpExprNode *n = list; n != nullptr; n = n->next) {
        if (!(n->flags & QPN_LEAF)) {
            restart_db_views(static_cast<QpExprNode *>(n->child));
            continue;
        }
        const auto *e = static_cast<const QpExpr *>(n->child);
        // The driver is told when it still holds rows of the round that ends.
        if (e->oper == OP_DBVIEW && e->first != nullptr && e->first->kind == QPC_DB_VIEW)
            qpc_reset_db_view(static_cast<DbView *>(e->first->val.ptr));
    }
}

// Elapsed real time in clock ticks from an arbitrary start, so just the difference between two
// calls means something.
long ticks() {
    struct tms t {};
    return static_cast<long>(times(&t));
}

}  // namespace

void qp_init_view(EvalView *view) {
    *view = EvalView{};
    view->state = EV_NEW;
}

EvalView *get_new_view(EvalView **list) {
    auto *view = static_cast<EvalView *>(mal_allocater(sizeof(EvalView), MAL_ID | MAL_ZERO, Qpc_top->eval_mal_id));
    if (view == nullptr) {
        kfx_errno = kNoMemory;
        return nullptr;
    }
    qp_init_view(view);
    // Linked after qp_init_view, which clears the whole structure and would wipe next.
    view->next = *list;
    *list = view;
    return view;
}

int get_next_from_view(EvalView *view) {
    if (view->state == EV_EXHAUSTED) return 1;
    if (kind_of(view) != EV_STREAMED) return next_buffered(view);
    int r = start(view);
    if (r < 0) return -1;
    if (limit_reached(view)) {
        view->state = EV_EXHAUSTED;
        return 1;
    }
    ++view->delivered;
    // start() already made this row; walking on would skip it.
    if (r == 1) return 0;
    r = get_next_result(view);
    if (r == 1) view->state = EV_EXHAUSTED;
    return r;
}

int get_next_for_fetch(SqlId *id) {
    EvalView *view = id->top != nullptr && id->top->views != nullptr ? id->top->views->eval : nullptr;
    if (view == nullptr) {
        QP_ILLEGAL_CONDITION();
        return -1;
    }
    bool timed = (Qpc_debug & QP_TRACE_TIMES) && id->timing != nullptr;
    long before = timed ? ticks() : 0;
    int r = get_next_from_view(view);
    if (timed) {
        auto spent = static_cast<int32_t>(ticks() - before);
        SqlIdTiming *t = id->timing;
        t->total_time += spent;
        if (r == 0) {
            // Just the call that gives the first row sets first_row; total_time above also takes
            // in calls that end or fail.
            if (t->rows++ == 0) t->first_row = spent;
            if (spent > t->max_time) t->max_time = spent;
        }
    }
    if (r == 0 && view->result != nullptr) fill_outcol_flags(view->cols, view->ncols, view->result);
    return r;
}

void re_init_subquery_views(EvalView *view) {
    view->state = EV_READY;
    qp_clean_stack(view);
    // A subquery marked EV_CORRELATED_SINGLE walks its list again without its database view being
    // reset here.
    if (!(view->flags & EV_CORRELATED_SINGLE)) restart_db_views(view->conditions);
}

void re_init_subqueries(SqlId *id) {
    // Just levels marked QQ_OWN_COLUMN lose the correlated mark; the others keep theirs.
    for (QpcQuery *q = id->top; q != nullptr; q = q->next)
        if (q->flags & QQ_OWN_COLUMN) q->flags &= ~QQ_CORRELATED;
}
