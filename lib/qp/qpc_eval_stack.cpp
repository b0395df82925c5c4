// The evaluation stack: the path from the head of the condition list to the element being
// evaluated. A leaf that holds pushes its next element to evaluate; one that fails backtracks
// to the nearest element that can give another binding (a database view or a subquery with
// rows left, a company number not yet tried, the next alternative of an OR list).
#include <algorithm>
#include <cstring>

#include "al_1/kfx_errno.h"
#include "al_1/mal.h"
#include "qp_oper.h"
#include "qp_trace.h"
#include "qpc_eval.h"
#include "qpc_view_eval.h"
#include "qpc_view_eval_internal.h"
#include "qpc_view_messages.h"
#include "qpc_views.h"

namespace {

constexpr int kNoMemory = 501;
constexpr int kGrowth = 32;
// The capacity is stored in an int16_t field, so a larger one could not be recorded.
constexpr int kMaxCapacity = INT16_MAX;

// An element's child is an expression only when QPN_LEAF is set; otherwise it is the first element
// of a nested list. Going through this helper keeps the two from being cast into each other.
const QpExpr *leaf_expr(const QpExprNode *node) {
    return (node->flags & QPN_LEAF) ? static_cast<const QpExpr *>(node->child) : nullptr;
}

int oper_of(const QpExprNode *node) {
    const QpExpr *e = leaf_expr(node);
    return e != nullptr ? e->oper : 0;
}

bool rows_left(const DbView *view) {
    return view != nullptr && (view->result_state == DBV_MORE || view->result_state == DBV_LAST);
}

// The subquery of a subquery condition still has rows of its first database view.
bool subquery_rows_left(const QpExpr *e) {
    const auto *query = e->first != nullptr ? static_cast<const QpcQuery *>(e->first->val.ptr) : nullptr;
    return query != nullptr && query->views != nullptr && rows_left(query->views->db_views);
}

// A company-number condition has numbers left; a set at its end is rewound for the next round.
bool compnr_left(const QpExpr *e) {
    // Conditions whose second operand is missing or of another kind have no set and so no number
    // left.
    RDS *set = e->second != nullptr && e->second->kind == QP_COMPNR_OPER ? e->second->val.compnr->set : nullptr;
    if (set == nullptr) return false;
    if (!rds_get_eos(set)) return true;
    // The rewind happens in the same call that answers false, so asking has a side effect: the
    // next question about this condition finds the set at its start again.
    rds_start_get_seq(set);
    return false;
}

// A database-view condition whose view can give another row; *bad after an illegal operand.
bool db_view_left(const QpExpr *e, bool *bad) {
    if (e->first == nullptr || e->first->kind != QPC_DB_VIEW) {
        view_illegal_condition(949);
        *bad = true;
        return false;
    }
    const auto *view = static_cast<const DbView *>(e->first->val.ptr);
    if (rows_left(view)) return true;
    // A view without rows left can still go on when it drives the company numbers: the set of its
    // first table then decides, and only state 3 counts as having more.
    const QpcCompnrSet *set = (view->flags & DBV_COMPNR_DRIVER) && view->tables != nullptr && view->tables[0] != nullptr
                                  ? view->tables[0]->compnr_set
                                  : nullptr;
    return set != nullptr && set->state == 3;
}

// Pops the top; line names the inconsistency of popping below the base.
void pop(EvalView *view, int line) {
    if (view->stack_top == view->stack) {
        view_illegal_condition(line);
        return;
    }
    *--view->stack_top = nullptr;
}

// The first call sizes the array from the condition list, later ones add kGrowth entries: a list
// that needs 5 gets 5, then 37. Entries already on the path keep their positions.
int grow(EvalView *view, const QpExprNode *list) {
    int capacity = view->stack == nullptr ? std::max(calculate_stack_size(list), 1) : view->stack_cap + kGrowth;
    // The old array stays in place here, full or null, and qp_push refuses both.
    if (capacity > kMaxCapacity) return 0;  // qp_push reports the overflow
    auto *stack = static_cast<QpExprNode **>(
        mal_allocater(capacity * static_cast<long>(sizeof(QpExprNode *)), MAL_ID | MAL_ZERO, Qpc_top->eval_mal_id));
    if (stack == nullptr) {
        kfx_errno = kNoMemory;
        return -1;
    }
    // The depth has to be taken before the array is replaced, because stack_top points into the
    // old one. On the first call it is 0, and the copy from a null array is skipped.
    long used = view->stack_top - view->stack;
    if (used > 0) std::memcpy(stack, view->stack, used * sizeof(QpExprNode *));
    view->stack = stack;
    view->stack_top = stack + used;
    view->stack_cap = static_cast<int16_t>(capacity);
    return 0;
}

}  // namespace

// Estimates the deepest path. Leaves of a list stay on the stack together, so they add up; a
// nested list and what follows it are alternatives, so the larger counts. Three leaves give 3; a
// nested list of two leaves followed by three leaves gives 1 + max(2, 3) = 4.
int calculate_stack_size(const QpExprNode *node) {
    if (node == nullptr) return 0;
    if (node->flags & QPN_LEAF) return 1 + calculate_stack_size(node->next);
    int child = calculate_stack_size(static_cast<const QpExprNode *>(node->child));
    if (node->next == nullptr) return 1 + child;
    return 1 + std::max(child, calculate_stack_size(node->next));
}

// Makes no room itself: push_next calls grow first, so a full array here means that the capacity
// limit was reached.
int qp_push(EvalView *view, QpExprNode *node) {
    if (view->stack == nullptr || view->stack_top < view->stack || view->stack_top >= view->stack + view->stack_cap) {
        sql_error("Stack overflow [QueryId = %ld]", static_cast<long>(Qpc_top->qid));
        return -1;
    }
    *view->stack_top++ = node;
    return 0;
}

// Moves the path forward to the next leaf. Gives 0 when a leaf was pushed and waits for
// evaluation, 1 when the conditions hold as a whole and a result is ready, and -1 on failure.
int push_next(EvalView *view, QpExprNode *node) {
    for (;;) {
        // Tested on every turn, since each turn down into a nested list uses one more entry.
        if (view->stack == nullptr || view->stack_top - view->stack >= view->stack_cap)
            if (grow(view, view->conditions) != 0) return -1;
        // The end of a list is no end of the conditions: an enclosing AND list may go on, which
        // ran_update_stack finds out.
        if (node == nullptr) {
            int r = ran_update_stack(view);
            if (r == 1) map_view_to_view(view);
            return r;
        }
        if (node->flags & QPN_LEAF) {
            const QpExpr *e = leaf_expr(node);
            if (e->oper == QP_END_Q) {
                map_view_to_view(view);
                // Prepares the next fetch by popping to an element that can go on. Its answer is
                // not needed here because the current result stands; exhaustion is kept in the
                // view's state.
                fts_update_stack(view);
                return 1;
            }
            // The reset belongs to entering the condition from the element before it. When
            // try_other comes back to a view that is still on the stack, no reset happens and the
            // view continues with its next row.
            if (e->oper == OP_DBVIEW && e->first != nullptr && e->first->kind == QPC_DB_VIEW &&
                qpc_reset_db_view(static_cast<DbView *>(e->first->val.ptr)) != 0)
                return -1;
            return qp_push(view, node);
        }
        // Nested elements stay on the stack below their leaves, so that the backtracking can find
        // their next alternative.
        if (qp_push(view, node) != 0) return -1;
        node = static_cast<QpExprNode *>(node->child);
    }
}

// Evaluates the top until a result is complete or the path is used up. Gives 0 for a result, 1
// when the stack is empty and -1 on failure; as an empty stack ends the search, the first element
// must be pushed before the first call.
int get_next_result(EvalView *view) {
    if (view->conditions == nullptr) {
        view_illegal_condition(789);
        return -1;
    }
    for (;;) {
        if (view->stack == nullptr || view->stack_top == view->stack) return 1;
        QpExprNode *top = view->stack_top[-1];
        int r;
        if (top->flags & QPN_LEAF) {
            int holds = evaluate_expr(top);
            if (holds < 0) return -1;
            // Despite the variable's name, 0 means that the condition holds and a positive value
            // that it fails.
            r = holds == 0 ? push_next(view, top->next_eval) : try_other(view);
        } else {
            r = push_next(view, static_cast<QpExprNode *>(top->child));
        }
        // push_next's 1 for a complete result becomes the caller's 0, while 0 means that another
        // element waits on top.
        if (r != 0) return r == 1 ? 0 : -1;
    }
}

int intern_fetch(EvalView *view) { return get_next_result(view); }

// Backtracks after a failed leaf. A return of 0 leaves either an element to evaluate on top or an
// empty stack, which get_next_result turns into its end.
int try_other(EvalView *view) {
    while (view->stack_top != nullptr && view->stack_top > view->stack) {
        QpExprNode *top = view->stack_top[-1];
        if (const QpExpr *e = leaf_expr(top)) {
            bool bad = false;
            switch (e->oper) {
                case OP_DBVIEW:
                    // The leaf stays on top, so the loop in get_next_result evaluates it again for
                    // its next row.
                    if (db_view_left(e, &bad)) return 0;
                    if (bad) return 0;
                    break;
                case OP_SUBQUERY_EXPR:
                    if (subquery_rows_left(e)) return 0;
                    break;
                case OP_COMPNR:
                    if (compnr_left(e)) return 0;
                    break;
                default:
                    break;
            }
        }
        // The failed alternative is popped before its successor is pushed, so only one alternative
        // of an OR list is on the path at a time.
        if ((top->flags & QPN_OR) && top->next != nullptr) {
            pop(view, 1025);
            return push_next(view, top->next);
        }
        pop(view, 1030);
    }
    return 0;
}

// Unlike try_other it evaluates no further alternative and keeps a database view without asking
// for rows; the next evaluation of the view settles that. An emptied stack marks the view
// exhausted.
int fts_update_stack(EvalView *view) {
    while (view->stack_top != nullptr && view->stack_top > view->stack) {
        const QpExprNode *top = view->stack_top[-1];
        if (const QpExpr *e = leaf_expr(top)) {
            if (e->oper == OP_DBVIEW) return 0;
            if (e->oper == OP_SUBQUERY_EXPR && subquery_rows_left(e)) return 0;
            if (e->oper == OP_COMPNR && compnr_left(e)) return 0;
        }
        pop(view, 1303);
    }
    view->state = EV_EXHAUSTED;
    return 1;
}

// Climbs after a list has ended with all its conditions holding. Finished elements are popped
// until a nested AND element has a successor, from which push_next continues; an emptied stack
// means that nothing is left to check, hence 1.
int ran_update_stack(EvalView *view) {
    while (view->stack_top != nullptr && view->stack_top > view->stack) {
        QpExprNode *top = view->stack_top[-1];
        // A search element ends the climb and stays on the stack.
        if (oper_of(top) == OP_SEARCH) return 1;
        if (!(top->flags & QPN_LEAF) && (top->flags & QPN_AND) && top->next != nullptr) {
            pop(view, 1330);
            return push_next(view, top->next);
        }
        pop(view, 1334);
    }
    return 1;
}

// Keeps the array and its capacity for the next execution; only the entries and the top are reset.
void qp_clean_stack(EvalView *view) {
    if (view->stack == nullptr) return;
    std::fill(view->stack, view->stack + view->stack_cap, nullptr);
    view->stack_top = view->stack;
}
