// Execution of a parsed classic statement: the caller's values, the pseudo variables, the
// select items' variables, the table order and the database views, and the row limit.
#include <cstring>
#include <ctime>

#include "al_1/kfx_errno.h"
#include "classic_sql.h"
#include "classic_sql_internal.h"
#include "qp_oper.h"
#include "qp_trace.h"
#include "qpc_dbviews.h"
#include "qpc_drivers.h"
#include "qpc_dump.h"
#include "qpc_eval.h"
#include "qpc_optimise.h"
#include "qpc_update_execution.h"
#include "qpc_view_messages.h"
#include "rds.h"
#include "qpd/dd_records.h"
#include "tz/dates.h"
#include "vorp/vorp.h"
#include "vorp/vorp_format.h"

namespace {

constexpr int kQueryNotCorrect = 301;
constexpr int kNotAttached = 505;
constexpr int kNotSent = 520;
constexpr int kVorpExec = 2;
constexpr int kTraceFinalDump = 0x04;
constexpr int kCreateInput = 1;
constexpr int kCreateTable = 2;

// Only the first character counts: "1" and "2nd" are pseudo names, while "item" and the empty name
// are not.
bool is_pseudo_name(const char *name) { return name[0] >= '0' && name[0] <= '9'; }

// Step 4: a variable the caller did not bind comes from the caller's program.
int automatic_bind(SqlId *id, QpcHostvar *var) {
    // A pseudo variable has no variable in the caller's program behind it, so its value must
    // already be there; a kind of 0 means that none was stored.
    if (is_pseudo_name(var->name)) {
        if (var->value.kind != 0) return 0;
        sql_error("Pseudo var '%s' not binded before classic_sql_exec()", var->name);
        return -1;
    }
    // The created variable is kept in ext_var, so later executions skip the create callback and
    // only read the value again.
    if (var->ext_var == nullptr) {
        int type = kCreateInput;
        int flags = 0;
        var->ext_var = qpc_callbacks.create_extvar(var->name, &type, nullptr, &flags, id->mal_id);
        if (var->ext_var == nullptr) {
            sql_error("Extern var '%s' not found", var->name);
            return -1;
        }
    }
    // Room for the longest value a caller's variable holds, and its NUL.
    char value[4096 + 1] = {};
    int type = 0;
    int length = 0;
    if (qpc_callbacks.get_extvar(var->ext_var, value, &type, &length) != 0) {
        sql_error("Get value of extern var '%s' failed", var->name);
        return -1;
    }
    if (Qpc_debug & QP_TRACE_OPERATIONS) qpdump(0, "Automatic Bind for %s\n", var->name);
    // The reported length is not taken beyond the buffer: both -1 and 5000 become 4096, which
    // leaves the last byte out of the value.
    if (length < 0 || length > static_cast<int>(sizeof value) - 1) length = static_cast<int>(sizeof value) - 1;
    return qpc_store_bound_value(id, var, type, length, value);
}

int bind_caller_values(SqlId *id) {
    for (QpcHostvar *v = id->hostvars; v != nullptr; v = v->next) {
        // Values the caller bound explicitly stay as they are, and variables without a name are
        // not looked up in the caller's program.
        if (v->name[0] == '\0' || (v->bind_flags & QHV_BOUND)) continue;
        if (automatic_bind(id, v) != 0) return -1;
        v->bind_flags &= ~QHV_BOUND;  // read again at the next execution
    }
    return 0;
}

// Step 5.
void set_pseudo_variables(SqlId *id) {
    // Both values are set at each execution, so a statement parsed once and run again later works
    // with the current date and time. The changed mark goes with each new value.
    if (QpcHostvar *d = id->current_date) {
        d->value.kind = QP_LONG;
        d->value.val.lng = date_num();
        d->bind_flags |= QHV_CHANGED;
    }
    if (QpcHostvar *t = id->current_timestamp) {
        t->value.kind = QP_LONG;
        t->value.val.lng = static_cast<int32_t>(time(nullptr));
        t->bind_flags |= QHV_CHANGED;
    }
}

// Names the caller's variable for an item without INTO. The flags decide what item->column points
// to (a table, an aggregate or a column), so they must be tested before the cast. Where no
// dictionary column is linked, the item's own name is used.
const char *dd_name_of(const QpcSelPart *item) {
    int kind = item->flags & QSEL_KIND_MASK;
    if (kind == QSEL_TABLE_ALL) return static_cast<const QpcTable *>(item->column)->name;
    if ((item->flags & QSEL_AGGR_MASK) != 0) {
        const auto *aggr = static_cast<const QpcHaving *>(item->column);
        return aggr->col != nullptr && aggr->col->column != nullptr ? aggr->col->column->name : item->name;
    }
    const auto *col = static_cast<const QpcCol *>(item->column);
    return col != nullptr && col->column != nullptr ? col->column->name : item->name;
}

// Step 7: every resolved select item gets the caller's variable it delivers into.
int create_select_variables(SqlId *id) {
    for (QpcSelPart *s = id->top->sel; s != nullptr; s = s->next) {
        // Items that already have a variable, bound by the caller or created by an earlier
        // execution, are kept, so running the statement again creates nothing twice.
        if (!(s->flags & QSEL_RESOLVED) || s->ext_var != nullptr) continue;
        int kind = s->flags & QSEL_KIND_MASK;
        if (kind != QSEL_COLUMN && kind != QSEL_TABLE_ALL) {
            qpdump(0, "Select type 0%lo is not yet implemented\n", static_cast<unsigned long>(s->flags));
            return -1;
        }
        const char *name = s->into;
        if (name == nullptr) {
            // A COUNT without INTO is refused here, before dd_name_of could offer a column's name
            // for what is a number of rows.
            if ((s->flags & QSEL_AGGR_MASK) == QSEL_COUNT) {
                sql_error("COUNT() field must be bound explicitly");
                return -1;
            }
            // No INTO was given, so the name comes from the dictionary: a selected column delivers
            // into the program variable of the same name.
            name = dd_name_of(s);
        } else if (is_pseudo_name(name)) {
            sql_error("SELECT variable '%s' not bound", name);
            return -1;
        }
        int type = kind == QSEL_COLUMN ? kCreateInput : kCreateTable;
        int flags = 0;
        // Only a whole-table item asks the callback for a cursor. For a single column the cursor
        // argument is null.
        QpcTable *table = kind == QSEL_TABLE_ALL ? static_cast<QpcTable *>(s->column) : nullptr;
        void *cursor = nullptr;
        s->ext_var = qpc_callbacks.create_extvar(name, &type, table != nullptr ? &cursor : nullptr, &flags, id->mal_id);
        if (s->ext_var == nullptr) {
            sql_error("SELECT variable '%s' not defined", name);
            return -1;
        }
        if (table != nullptr) {
            // The cursor is kept in the table as well as in the item, because deliver_row later
            // takes it from the table when rows are selected for update.
            table->cursor = cursor;
            s->cursor = cursor;
        }
    }
    return 0;
}

int send_views(SqlId *id) {
    for (DbView *v = id->db_views; v != nullptr; v = v->next_in_handle)
        if (force_flushing(v) != 0) {
            // An error number left by the failing call is passed on; 505 is reported only when
            // there is none.
            qpc_errno(kfx_errno != 0 ? kfx_errno : kNotAttached);
            return -1;
        }
    return 0;
}

// Step 10.
int apply_row_limit(SqlId *id) {
    QpcQuery *top = id->top;
    // Without a row clause the views keep the limit they have.
    if (top->rows == nullptr) return 0;
    QpOperand value{};
    // The expression is evaluated at each execution, so the limit may come from a host variable
    // that changes between runs.
    if (eval_num(&value, top->rows) != 0 || value.kind != QP_LONG) {
        sql_error("AS SET WITH x ROWS expects numeric value");
        return -1;
    }
    int rows = value.val.lng;
    if (Qpc_debug & QP_TRACE_ERRORS) qpdump(0, "Max rows %d\n", rows);
    // The evaluation view takes the limit whether or not the set is prepared; the database view
    // below gets it only for a prepared set.
    if (top->views != nullptr && top->views->eval != nullptr) top->views->eval->row_limit = rows;
    if (!(top->flags & QQ_PREPARED_SET)) return 0;
    for (DbView *v = id->db_views; v != nullptr; v = v->next_in_handle)
        if (v->query == top) {
            // The number is marked for sending only when it differs from the last one: a second
            // run with 10 rows leaves the flag alone, while a change from 10 to 20 sets it.
            if (v->rows != rows) v->flags |= DBV_SEND_ROWS;
            v->rows = rows;
            break;
        }
    return 0;
}

// Step 9 for a SELECT.
int prepare_views(SqlId *id) {
    int built = build_db_views(id);
    if (built < 0) return -1;
    if (built == 0 && bind_select_parts(id) != 0) return -1;
    if (Qpc_debug & kTraceFinalDump) {
        qpdump(0, "Final dump:\n");
        qpc_dump_sql(id, 0);
    }
    if (Qpc_debug & QP_TRACE_PLAN) qpc_dump_distr(id);
    return send_views(id);
}

// The variables come first, as the views are bound to the select items. The row limit comes last,
// because it is written into views that prepare_views may only just have built.
int select_execution(SqlId *id, int compnr) {
    if (create_select_variables(id) != 0) return -1;
    // Without views this is the first execution, and only then is the table order chosen. Later
    // runs keep that order and merely put the existing views back to the start.
    if (id->top->views == nullptr) {
        id->compnr = static_cast<int16_t>(compnr);
        if (id->matrix != nullptr && reorder_tables(id->top, id->matrix) != 0) return -1;
    } else {
        re_exec_query(id, compnr);
    }
    if (prepare_views(id) != 0) return -1;
    return apply_row_limit(id);
}

// The handle records whether the company number is the one of the execution before.
void take_compnr(SqlId *id, int compnr) {
    // The comparison has to come before the new number is stored, or the two would always be
    // equal.
    if (id->compnr == compnr)
        id->flags |= SQLID_SAME_COMPNR;
    else
        id->flags &= ~SQLID_SAME_COMPNR;
    id->compnr = static_cast<int16_t>(compnr);
}

}  // namespace

// Prepares the views for another run without building them again. A view that was sent counts as
// having its query sent, and only the new company number is marked as pending. Views with nothing
// sent, or with a queued close, keep their state.
void re_exec_query(SqlId *id, int compnr) {
    take_compnr(id, compnr);
    for (DbView *v = id->db_views; v != nullptr; v = v->next_in_handle) {
        if (v->send_state == DBV_SENT_NOTHING || v->send_state == DBV_CLOSE_QUEUED) continue;
        v->result_state = DBV_READY;
        v->send_state = DBV_SENT_QUERY;
        v->compnr = static_cast<int16_t>(compnr);
        v->flags |= DBV_COMPNR_PENDING;
    }
}

// Runs an UPDATE or DELETE through a single database view, which is kept in the handle and used
// again as long as the tables stay with the same driver. Each failure leaves an error number
// behind, and the caller ends the operation.
int client_handle_update_query(SqlId *id, int compnr) {
    take_compnr(id, compnr);
    // get_driver_for_tables takes no argument and works on the current handle, so Qpc_top is
    // switched for the call and put back before its result is looked at.
    SqlId *saved = Qpc_top;
    Qpc_top = id;
    int changed = get_driver_for_tables();
    Qpc_top = saved;
    if (changed < 0) return -1;
    DbView *view = id->db_views;
    // A positive result means that the driver has changed, for instance because the other
    // company's table is stored elsewhere. The old view is then closed if it has an id, and
    // clearing the pointer leads to the branch that makes a new one.
    if (view != nullptr && changed > 0) {
        if (view->view_id != 0) qpc_close_db_view(view, nullptr, 0);
        id->db_views = nullptr;
        view = nullptr;
    }
    if (view != nullptr) {
        view->compnr = static_cast<int16_t>(compnr);
        view->flags |= DBV_COMPNR_PENDING;
        // The existing view still holds the statement, so it is put back to the point after
        // sending, and a server is attached only if it has lost its own.
        view->send_state = DBV_SENT_QUERY;
        if (view->attachment == nullptr && dbv_attach_server(view) != 0) {
            qpc_errno(kfx_errno != 0 ? kfx_errno : kNotAttached);
            return -1;
        }
    } else {
        if ((view = make_update_view(id)) == nullptr) return -1;
        // A new view needs its server before anything can be flushed to it, so the attach comes
        // first.
        if (dbv_attach_server(view) != 0) {
            qpc_errno(kfx_errno != 0 ? kfx_errno : kNotAttached);
            return -1;
        }
        if (force_flushing(view) != 0) {
            qpc_errno(kfx_errno != 0 ? kfx_errno : kNotSent);
            return -1;
        }
        view->compnr = static_cast<int16_t>(compnr);
        view->flags |= DBV_COMPNR_PENDING;
    }
    if (Qpc_debug & kTraceFinalDump) {
        qpdump(0, "Update statement:\n");
        qpc_dump_sql(id, 0);
    }
    // A failure can show in the result of the request or only in one of the two states of the
    // view, so all three are checked.
    if (dbv_request(view) != 0 || view->send_state == DBV_FAILED || view->result_state == DBV_FAILED) {
        qpc_errno(kfx_errno != 0 ? kfx_errno : kNotSent);
        return -1;
    }
    view->send_state = DBV_FETCHING;
    return 0;
}

// Runs the statement in a fixed order: leftovers of the previous run are cleared, the caller's
// values and the pseudo variables are filled in, and then the statement goes to the update path or
// to select_execution. An UPDATE or DELETE is finished on return, while the rows of a SELECT wait
// for classic_sql_fetch.
int classic_sql_exec(SqlId *id, int compnr) {
    if (qpc_operation_handle(id) == nullptr) return -1;
    kfx_errno = 0;
    if (Qpc_debug & QP_TRACE_OPERATIONS) qpdump(0, "SqlExec before exec: (CompNr %03d)\n", compnr);
    qpc_reset_errors();
    qpc_reset_err();
    // A retry point belongs to the execution it was saved in, so a new one starts without it.
    id->flags &= ~SQLID_RETRY_SAVED;
    if (id->flags & SQLID_FROM_RETRY) {
        disable_query_for_retry(id);
        id->flags &= ~SQLID_FROM_RETRY;
    } else if (id->state != SQLID_PARSED && id->state != SQLID_BROKEN) {
        classic_sql_break(id);
        Qpc_top = id;
    }
    bool logged = vorp_get_state(VORP_SQL) != 0;
    if (logged) vorp_sql_action_start(static_cast<unsigned>(id->qid), kVorpExec, 0, 0);
    int result = bind_caller_values(id);
    if (result == 0) {
        set_pseudo_variables(id);
        if (id->top->flags & (QQ_UPDATE | QQ_DELETE)) {
            result = check_update_columns(id) != 0 ? -1 : client_handle_update_query(id, compnr);
            if (Qpc_debug & QP_TRACE_OPERATIONS) qpdump(0, "SqlExec returns %d\n", result);
        } else {
            result = select_execution(id, compnr);
        }
    }
    // Only a SELECT moves to the executed state, the one from which classic_sql_fetch starts.
    if (result == 0 && (id->top->flags & QQ_SELECT)) id->state = SQLID_EXECUTED;
    if (logged) vorp_sql_action_end(static_cast<unsigned>(id->qid), kVorpExec);
    if (result != 0) return qpc_fail_operation(id);
    return 0;
}
