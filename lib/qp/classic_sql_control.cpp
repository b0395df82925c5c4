// Break, retry and the views of a handle: what stops or restarts an execution, and which
// driver sessions the open handles still use.
#include "al_1/kfx_errno.h"
#include "classic_sql.h"
#include "classic_sql_internal.h"
#include "qp_trace.h"
#include "qpc_dbviews.h"
#include "qpc_optimise.h"
#include "qpc_view_eval.h"
#include "qpc_view_messages.h"
#include "qpc_views.h"
#include "rds.h"
#include "vorp/vorp.h"
#include "vorp/vorp_format.h"

namespace {

constexpr int kQueryNotCorrect = 301;
constexpr int kVorpBreak = 4;
constexpr int kVorpRetry = 9;

bool closed(const DbView *view) { return view->send_state == DBV_CLOSE_QUEUED; }

// A view still in EV_NEW has nothing to rewind and is left alone. The others become ready again
// with a cleaned stack, and the delivered count starts over only where a row limit is measured
// against it.
void restart_eval_views(SqlId *id) {
    for (EvalView *e = id->eval_views; e != nullptr; e = e->next) {
        if (e->state == EV_NEW) continue;
        e->state = EV_READY;
        qp_clean_stack(e);
        if (e->row_limit != 0) e->delivered = 0;
    }
}

void break_views(SqlId *id) {
    for (DbView *v = id->db_views; v != nullptr; v = v->next_in_handle)
        if (v->view_id != 0 && !closed(v)) qpc_break_db_view(v, 0);
}

void clear_condition_marks(QpcQuery *top) {
    if (top->where != nullptr) cleanup_tree(top->where);
    if (top->retry.conds != nullptr) cleanup_tree(top->retry.conds);
}

// The views are built again, on their first build with the select items bound to them.
int rebuild_views(SqlId *id) {
    int built = build_db_views(id);
    if (built < 0) return -1;
    // Only a result of 0 leads to the binding of the select items; a positive one goes straight on
    // to the flushing.
    if (built == 0 && bind_select_parts(id) != 0) return -1;
    for (DbView *v = id->db_views; v != nullptr; v = v->next_in_handle)
        if (force_flushing(v) != 0) return -1;
    return 0;
}

}  // namespace

// Views without an id and views whose close is already queued are passed over, so a second call
// does not close a view twice. The views stay linked in the handle; a caller that wants the list
// gone clears db_views itself.
void close_handle_views(SqlId *id) {
    for (DbView *v = id->db_views; v != nullptr; v = v->next_in_handle)
        if (v->view_id != 0 && !closed(v)) qpc_close_db_view(v, nullptr, 0);
}

// Takes an execution down so far that build_db_views has to start from nothing, while the parsed
// query, its host variables and its select items remain. A query without views has nothing to take
// down.
void disable_query_for_retry(SqlId *id) {
    QpcQuery *top = id->top;
    if (top->views == nullptr) return;
    rds_reset_all(id->rds_list);
    close_handle_views(id);
    rds_close_all_non_const(&id->rds_list);
    clear_condition_marks(top);
    for (QpcQuery *q = top; q != nullptr; q = q->next) {
        re_init_tables(q);
        // Only the subqueries lose the pointer. The structure of the top query is emptied in place
        // below, so top->views stays non-null and select_execution later takes its re-execution
        // branch, without ordering the tables again.
        if (q != top) q->views = nullptr;
    }
    *top->views = QueryViews{};
    id->db_views = nullptr;
    id->eval_views = nullptr;
    // The entries must leave the list while eval_mal_id still holds the old id, because the
    // branches below may replace it.
    rds_drop_mal_id(&id->rds_list, id->eval_mal_id);
    // With a shared id a reset would also hit what the handle itself keeps under mal_id, so the
    // evaluation gets an id of its own. If none can be reserved, the shared id stays and nothing
    // is reset.
    if (id->eval_mal_id == id->mal_id) {
        MalId eval = mal_reserve_id(0, 4096, nullptr, "free_query: eval() linked to %d", static_cast<int>(id->mal_id));
        if (eval > 0) id->eval_mal_id = eval;
    } else {
        mal_reset_id(id->eval_mal_id);
    }
}

int classic_sql_break(SqlId *id) {
    if (qpc_operation_handle(id) == nullptr) return -1;
    if (id->state == SQLID_EXECUTED || id->state == SQLID_EVALUATING) rds_reset_all(id->rds_list);
    if (Qpc_debug & QP_TRACE_TIMES) qpc_times(id, "SqlBreak");
    bool logged = vorp_get_state(VORP_SQL) != 0;
    if (logged) vorp_sql_action_start(static_cast<unsigned>(id->qid), kVorpBreak, 0, 0);
    restart_eval_views(id);
    break_views(id);
    re_init_subqueries(id);
    id->state = SQLID_BROKEN;
    if (logged) vorp_sql_action_end(static_cast<unsigned>(id->qid), kVorpBreak);
    return 0;
}

// With a saved retry point the views are thrown away and built anew to resume there. Without one
// the execution is broken off and run again from its start with the company number it had.
int classic_sql_retry(SqlId *id) {
    if (qpc_operation_handle(id) == nullptr) return -1;
    qpc_reset_err();
    qpc_reset_errors();
    if (!(id->top->flags & QQ_WITH_RETRY)) {
        sql_error("Not a RetryPoint query\n");
        qpc_errno(kQueryNotCorrect);
        return qpc_fail_operation(id);
    }
    bool logged = vorp_get_state(VORP_SQL) != 0;
    if (logged) vorp_sql_action_start(static_cast<unsigned>(id->qid), kVorpRetry, 0, 0);
    int result;
    if (id->flags & SQLID_RETRY_SAVED) {
        disable_query_for_retry(id);
        // The next classic_sql_exec sees this bit and takes the views down again, as they were
        // built to resume at the retry point and not to deliver the full set.
        id->flags |= SQLID_FROM_RETRY;
        result = rebuild_views(id);
        id->flags &= ~SQLID_RETRY_SAVED;
    } else {
        classic_sql_break(id);
        // The break was an operation of its own, so the current handle is set again before the
        // rebuild.
        Qpc_top = id;
        re_exec_query(id, id->compnr);
        result = rebuild_views(id);
    }
    if (result == 0) {
        // In this state the next fetch works out a new deadline, as after a fresh execution.
        id->state = SQLID_EXECUTED;
        id->flags &= ~SQLID_FETCHED;
    }
    if (logged) vorp_sql_action_end(static_cast<unsigned>(id->qid), kVorpRetry);
    return result == 0 ? 0 : qpc_fail_operation(id);
}

int classic_qpc_session_used(_kfx_session *session) {
    if (session == nullptr) return 0;
    for (const SqlId *h = qpc_open_handles(); h != nullptr; h = h->next)
        for (const DbView *v = h->db_views; v != nullptr; v = v->next_in_handle)
            if (v->attachment != nullptr && v->attachment->session == session) return 1;
    return 0;
}
