// The body of a view message: the queued breaks and closes of the attachment, then what the
// view's send state still owes the driver, then the action; and the exchange itself.
#include "al_1/kfx_errno.h"
#include "dbc/dbc_commu_format.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_server.h"
#include "hal/hal.h"
#include "qp_oper.h"
#include "qp_trace.h"
#include "qpc_view_messages.h"
#include "qpc_view_stream.h"
#include "rds.h"

namespace {

// A driver that keeps asking for dictionaries it was sent is not answered again.
constexpr int kDdRoundsMax = 3;

// Writes the code, the count and the queued numbers. The count is reset only after every write
// succeeded, so a failure leaves the queue intact; an empty queue writes nothing.
int put_queue(Stream *s, int code, int32_t *queue, int32_t *count) {
    if (*count == 0) return 0;
    if (dbv_put_code(s, code) != 0 || dbv_put_bu4(s, static_cast<uint32_t>(*count)) != 0) return -1;
    for (int i = 0; i < *count; ++i)
        if (dbv_put_bu4(s, static_cast<uint32_t>(queue[i])) != 0) return -1;
    *count = 0;
    return 0;
}

// Counts the views along the handle's own chain, and gives 0 when there is no current handle.
int database_views_of_handle() {
    int n = 0;
    for (const DbView *v = Qpc_top != nullptr ? Qpc_top->db_views : nullptr; v != nullptr; v = v->next_in_handle) ++n;
    return n;
}

}  // namespace

// The mark is sent only for an outermost query with QQ_PREPARED_SET whose view is the sole
// database view of the handle. In other cases nothing is written and 0 is returned, so the message
// continues without it.
int dbv_send_prepared(DbView *view, Stream *stream) {
    const QpcQuery *q = view->query;
    if (q == nullptr || !(q->flags & QQ_PREPARED_SET) || q->parent != nullptr || database_views_of_handle() != 1)
        return 0;
    return dbv_put_code(stream, DBV_SEND_PREPARED);
}

// DBV_SEND_ROWS is a one-time request, cleared once the number is written. With zero rows nothing
// is sent and the flag stays set.
int dbv_send_nr_rows(DbView *view, Stream *stream) {
    if (view->rows == 0 || !(view->flags & DBV_SEND_ROWS)) return 0;
    if (dbv_put_code(stream, DBV_SEND_NR_ROWS) != 0 || dbv_put_bu4(stream, static_cast<uint32_t>(view->rows)) != 0)
        return -1;
    view->flags &= ~DBV_SEND_ROWS;
    return 0;
}

// The pending flag is cleared only after the number was written, so it goes out once for each time
// the flag is set.
int dbv_send_compnr(DbView *view, Stream *stream) {
    if (!(view->flags & DBV_COMPNR_PENDING)) return 0;
    if (dbv_put_code(stream, DBV_SEND_COMPNR) != 0 || dbv_put_bu2(stream, view->compnr) != 0) return -1;
    view->flags &= ~DBV_COMPNR_PENDING;
    return 0;
}

int dbv_send_hostvars(DbView *view, Stream *stream) {
    int changed = 0;
    for (int i = 0; view->hostvars != nullptr && view->hostvars[i] != nullptr; ++i)
        if (view->hostvars[i]->bind_flags & QHV_CHANGED) ++changed;
    if (changed == 0) return 0;
    if (dbv_put_code(stream, DBV_SEND_HVARS) != 0 || dbv_put_bu1(stream, changed) != 0) return -1;
    // Each value carries its index in the full array, not a running number among the changed ones.
    // If only the last of three changed, the count is 1 and the index is 2.
    for (int i = 0; view->hostvars[i] != nullptr; ++i)
        if ((view->hostvars[i]->bind_flags & QHV_CHANGED) && dbv_send_var(i, &view->hostvars[i]->value, stream) != 0)
            return -1;
    return 0;
}

// Sends the seconds left, not the deadline itself: a deadline of 1000 at clock 940 gives 60.
// Without a deadline or a readable clock the message simply goes without a timeout.
int dbv_send_timeout(DbView *, Stream *stream) {
    HAL_clock now;
    if (Qpc_top == nullptr || Qpc_top->deadline == 0 || HAL_getclock(&now) != 0) return 0;
    auto left = static_cast<int32_t>(Qpc_top->deadline - now.seconds);
    if (dbv_put_code(stream, DBV_SEND_TIMEOUT) != 0) return -1;
    return dbv_put_bu4(stream, static_cast<uint32_t>(left));
}

// Unlike host variables, all subquery results are sent each time this step runs, with no test for
// change.
int dbv_send_subq_vars(DbView *view, Stream *stream) {
    int n = 0;
    while (view->subquery_views != nullptr && view->subquery_views[n] != nullptr) ++n;
    if (n == 0) return 0;
    if (dbv_put_code(stream, DBV_SEND_SUBQ_RESULT) != 0 || dbv_put_bu1(stream, n) != 0) return -1;
    for (int j = 0; j < n; ++j)
        if (dbv_send_var(j, view->subquery_views[j]->result_operand, stream) != 0) return -1;
    return 0;
}

int dbv_send_incols(DbView *view, Stream *stream) {
    if (view->input == nullptr) return 0;
    if (dbv_put_code(stream, DBV_SEND_INCOLS) != 0) return -1;
    return rds_write_to_sp(view->input, stream) == 0 ? 0 : -1;
}

int dbv_send_allowed_compnrs(DbView *view, Stream *stream) {
    if (!(view->flags & DBV_COMPNR_DRIVER)) return 0;
    // The set is taken from the view's first table. If it is missing, the condition is reported
    // but the message still goes on without the list.
    const QpcCompnrSet *set =
        view->tables != nullptr && view->tables[0] != nullptr ? view->tables[0]->compnr_set : nullptr;
    if (set == nullptr) {
        dbv_illegal_condition(573);
        return 0;
    }
    if (dbv_put_code(stream, QP_ALLOWED_COMPNRS) != 0 || dbv_put_bu2(stream, set->count) != 0) return -1;
    for (int i = 0; i < set->count; ++i)
        if (dbv_put_bu2(stream, set->numbers[i]) != 0) return -1;
    return 0;
}

int dbv_exec(DbView *, Stream *stream) { return dbv_put_code(stream, DBV_SEND_EXEC); }

int dbv_fetch(DbView *, Stream *stream) { return dbv_put_code(stream, DBV_SEND_FETCH); }

// An attachment passed in takes precedence over the view's own. The send state names what has
// already been sent, and the cases fall through to add the rest: a new view sends query,
// parameters, input and action in one message, while a view in DBV_FETCHING sends only the action.
// Each state advances only after its section was written.
int tolvani_qpc_to_server(DbView *view, DriverAttachment *attachment, Stream *stream) {
    DriverAttachment *a = attachment != nullptr ? attachment : view != nullptr ? view->attachment : nullptr;
    if (a == nullptr) {
        dbv_illegal_condition(238);
        return -1;
    }
    if (put_queue(stream, DBV_SEND_BREAK, a->break_queue, &a->nbreak) != 0) return -1;
    // Returns before the close queue is written, so queued closes wait for a later message.
    if (view != nullptr && view->send_state == DBV_BREAK_QUEUED) return dbv_put_code(stream, DBV_SEND_END_MSG);
    if (put_queue(stream, DBV_SEND_CLOSE, a->close_queue, &a->nclose) != 0) return -1;
    // Without a view the message serves only to empty the attachment's two queues.
    if (view == nullptr || view->send_state == DBV_CLOSE_QUEUED) return dbv_put_code(stream, DBV_SEND_END_MSG);
    switch (view->send_state) {
        case DBV_SENT_NOTHING:
            if (dbv_send_query(view, stream) != 0 || dbv_send_prepared(view, stream) != 0) return -1;
            view->send_state = DBV_SENT_QUERY;
            [[fallthrough]];
        case DBV_SENT_QUERY:
            if (dbv_send_nr_rows(view, stream) != 0 || dbv_send_compnr(view, stream) != 0 ||
                dbv_send_hostvars(view, stream) != 0)
                return -1;
            view->send_state = DBV_SENT_PARAMETERS;
            [[fallthrough]];
        case DBV_SENT_PARAMETERS:
            if (dbv_send_timeout(view, stream) != 0 || dbv_send_subq_vars(view, stream) != 0 ||
                dbv_send_incols(view, stream) != 0 || dbv_send_allowed_compnrs(view, stream) != 0)
                return -1;
            view->send_state = DBV_FETCHING;
            [[fallthrough]];
        case DBV_FETCHING:
            // Deletes and updates are executed; other views ask for rows.
            if (((view->flags & (DBV_DELETE | DBV_UPDATE)) ? dbv_exec(view, stream) : dbv_fetch(view, stream)) != 0)
                return -1;
            break;
        default:
            break;
    }
    return dbv_put_code(stream, DBV_SEND_END_MSG);
}

// Takes the attachment as an integer, the form in which dbv_request hands it to kfx_exec_sql.
int tolvani_qpc_to_server_entry(void *view, intptr_t attachment, Stream *stream) {
    return tolvani_qpc_to_server(static_cast<DbView *>(view), reinterpret_cast<DriverAttachment *>(attachment), stream);
}

int tolvani_qpc_from_server_entry(void *view, void *area, Stream *stream) {
    return tolvani_qpc_from_server(static_cast<DbView *>(view), static_cast<unsigned char *>(area), stream);
}

// Repeats the exchange until no dictionaries are asked for. On return 0 the request has been
// answered; callers still test result_state for a failure.
int dbv_request(DbView *view) {
    DriverAttachment *a = view->attachment;
    if (a == nullptr) {
        dbv_illegal_condition(238);
        kfx_errno = KFX_E_ILLEGAL_STATE;
        return -1;
    }
    unsigned char area[DBV_DD_AREA_SIZE];
    for (int round = 1;; ++round) {
        // The count is cleared before every round so that one from the previous round cannot be
        // taken for a new request.
        area[0] = area[1] = area[2] = area[3] = 0;
        if (kfx_exec_sql(a->server, a->session, view, reinterpret_cast<intptr_t>(a), &view->view_id, area) != 0)
            return -1;
        // The first four bytes hold the number of dictionaries wanted, high byte first: 0, 0, 1, 2
        // means 258. What follows them is passed on to kfx_send_dd_to_server.
        int n = area[0] << 24 | area[1] << 16 | area[2] << 8 | area[3];
        if (n == 0) return 0;
        // With the limit of 3, dictionaries are sent after rounds 1 and 2, and a third answer that
        // still asks for some ends in KFX_E_NO_DD.
        if (round == kDdRoundsMax) {
            kfx_errno = KFX_E_NO_DD;
            return -1;
        }
        if (kfx_send_dd_to_server(a->session, n, area + 4, -1) != 0) return -1;
    }
}
