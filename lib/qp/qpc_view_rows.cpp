// Rows of a database view from its driver, and their copies into the evaluation view: a new
// request when the view is ready (with its input row and company number), the rows of the
// answer one by one, more asked while the driver has them.
#include <cstring>

#include "classic_sql.h"
#include "qp_trace.h"
#include "qpc_dump.h"
#include "qpc_view_eval.h"
#include "qpc_view_eval_internal.h"
#include "qpc_view_messages.h"
#include "qpc_views.h"
#include "rds.h"

namespace {

constexpr int kInvalidSession = 518;

void trace_fetch(const DbView *view, int which) {
    if (!(Qpc_debug & QP_TRACE_STREAM_FIELDS)) return;
    qpdump(0, "After fetch(%d)\n", which);
    dump_rds_info_short(view->result);
}

int make_dbview_input(DbView *view) { return view->input_groups != nullptr ? fill_in_view(view) : 0; }

// The next row of the result set into the view's row buffer, with the value states.
int fill_db_view_results(DbView *view) {
    int r = rds_get_seq(view->result, reinterpret_cast<unsigned char *>(view->row));
    if (r == 0) fill_outcol_flags(view->outcols, view->noutcols, view->result);
    return r;
}

// The first row of a new answer; 1 when it brought none.
int first_row(DbView *view, int which) {
    trace_fetch(view, which);
    rds_start_get_seq(view->result);
    if (view->result->tot_entry == 0) {
        // A final answer without rows leaves nothing to come back for.
        if (view->result_state == DBV_LAST || view->result_state == DBV_SUCCESS) view->result_state = DBV_READY;
        return 1;
    }
    return fill_db_view_results(view);
}

int failed(DbView *view) {
    if (view->result_state != DBV_FAILED) return 0;
    view->result_state = DBV_SUCCESS;
    return -1;
}

// The driver session that held the rest of the view's run was detached: asking again would
// start the run anew and repeat the rows already given, so the query must be executed again.
int lost_run(DbView *view) {
    view->result_state = DBV_READY;
    qpc_errno(kInvalidSession);
    qpc_errmsg("The driver session of the query was detached; execute the query again");
    return -1;
}

int get_db_view_result(DbView *view) {
    if (view->result == nullptr || view->row == nullptr) {
        QP_ILLEGAL_CONDITION();
        return -1;
    }
    if (view->result_state == DBV_READY) {
        if (view->flags & DBV_COMPNR_DRIVER) {
            int r = next_compnr_for_driver(view);
            if (r != 0) return r;
        }
        if (make_dbview_input(view) != 0) return -1;
        if (Qpc_debug & QP_TRACE_STREAM_FIELDS) dump_inview_extra(view);
        // Missing dictionaries are sent and the request repeated inside the exchange.
        if (dbv_request(view) != 0 || failed(view) != 0) return -1;
        return first_row(view, 1);
    }
    if (!rds_get_eos(view->result)) return fill_db_view_results(view);
    if (view->result_state != DBV_MORE) {
        // The driver sent its last rows: the next round starts a new request.
        view->result_state = DBV_READY;
        return 1;
    }
    if (view->view_id == 0) return lost_run(view);
    rds_reset(view->result, 1);
    if (dbv_request(view) != 0 || failed(view) != 0) return -1;
    return first_row(view, 2);
}

void put_be32(uint32_t v, unsigned char *to) {
    for (int i = 0; i < 4; ++i) to[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// The widened value of a source whose set column is longer: one unsigned byte or a two-byte
// integer to four bytes, a float to a double, all big-endian.
void widen(const QpcOutCol *source, const unsigned char *from, unsigned char *to) {
    switch (source->type) {
        case 1:
        case 11:
            put_be32(from[0], to);
            return;
        case 2:
            put_be32(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(from[0] << 8 | from[1]))), to);
            return;
        case 4: {
            uint32_t bits = 0;
            for (int i = 0; i < 4; ++i) bits = bits << 8 | from[i];
            float f;
            std::memcpy(&f, &bits, 4);
            double d = f;
            uint64_t out;
            std::memcpy(&out, &d, 8);
            for (int i = 0; i < 8; ++i) to[i] = static_cast<unsigned char>(out >> (56 - 8 * i));
            return;
        }
        default:
            std::memcpy(to, from, static_cast<size_t>(source->length));
            return;
    }
}

// The source's value in its database view's row buffer.
const unsigned char *source_value(const QpcOutCol *source) {
    if (source->value != nullptr) return reinterpret_cast<const unsigned char *>(source->value);
    const DbView *view = source->col != nullptr && source->col->table != nullptr ? source->col->table->view : nullptr;
    if (view == nullptr || view->row == nullptr || view->result == nullptr) return nullptr;
    return reinterpret_cast<const unsigned char *>(view->row) + view->result->cols[source->rds_index].offset;
}

}  // namespace

int get_next_from_driver(DbView *view) {
    if (view->attachment == nullptr && !(view->flags & DBV_COMPNR_DRIVER) && dbv_attach_server(view) != 0) return -1;
    return get_db_view_result(view);
}

void fill_outcol_flags(QpcOutCol *cols, int count, const RDS *set) {
    for (int i = 0; i < count; ++i) {
        switch (set->cols[cols[i].rds_index].state & RDS_STATE_BITS) {
            case RDS_VALUE:
                cols[i].state = QVS_VALUE;
                break;
            case RDS_CLEAR:
                cols[i].state = QVS_CLEAR;
                break;
            case RDS_NULL:
                cols[i].state = QVS_NULL;
                break;
            case RDS_UNREF:
                cols[i].state = QVS_UNREF;
                break;
            default:
                break;
        }
    }
}

void map_view_to_view(EvalView *view) {
    if (!(view->flags & (EV_CLIENT_SORTS | EV_CLIENT_GROUPS | EV_CLIENT_EVALUATES))) return;
    // Without a result set the rows go straight into their target (an IN subquery's set).
    if (view->result == nullptr) return;
    if (view->row == nullptr) {
        QP_ILLEGAL_CONDITION();
        return;
    }
    for (int i = 0; i < view->ncols; ++i) {
        const QpcOutCol *source = view->cols[i].source;
        if (source == nullptr || source->col == nullptr) continue;
        const DbView *from = source->col->table->view;
        if (from == nullptr || from->result == nullptr || from->row == nullptr) continue;
        rdscol_to_rdscol(from->result, reinterpret_cast<const unsigned char *>(from->row), source->rds_index,
                         view->result, reinterpret_cast<unsigned char *>(view->row), view->cols[i].rds_index);
    }
}

void qpc_to_rds_format(EvalView *view, RDS *set, unsigned char *row) {
    for (int i = 0; i < view->ncols; ++i) {
        const QpcOutCol &col = view->cols[i];
        RdsCol &to = set->cols[col.rds_index];
        const QpcOutCol *source = col.source;
        if (source == nullptr) {
            to.state = RDS_VALUE;
            continue;
        }
        switch (source->state) {
            case QVS_VALUE: {
                const unsigned char *from = source_value(source);
                if (from == nullptr) {
                    view_illegal_condition(672);
                    break;
                }
                to.state = RDS_VALUE;
                if (to.len * to.count != source->length)
                    widen(source, from, row + to.offset);
                else
                    std::memcpy(row + to.offset, from, static_cast<size_t>(source->length));
                break;
            }
            case QVS_NULL:
                to.state = RDS_NULL;
                break;
            case QVS_UNREF:
                to.state = RDS_UNREF;
                break;
            case QVS_CLEAR:
                to.state = RDS_CLEAR;
                break;
            default:
                view_illegal_condition(672);
                break;
        }
    }
}

void dump_inview_extra(const DbView *view) {
    const char *first = view->tables != nullptr && view->tables[0] != nullptr ? view->tables[0]->name : "";
    qpdump(0, "Table %s stat %d\n", first, view->result_state);
    for (const QpcInputGroup *g = view->input_groups; g != nullptr; g = g->next) {
        const DbView *s = g->supplier;
        const char *name = s != nullptr && s->tables != nullptr && s->tables[0] != nullptr ? s->tables[0]->name : "";
        qpdump(0, "Table: %s rds_idx in %d out %d\n", name, g->rownr_index, g->rownr_outcol);
        for (int i = 0; i < g->count; ++i) {
            const QpcInputEntry &e = g->entries[i];
            const QpcOutCol *from = e.supplier;
            const _dd_column *column = e.col != nullptr ? e.col->column : nullptr;
            if (from != nullptr && from->value != nullptr)
                dump_one_col(column, from->value, from->type, from->length, nullptr);
        }
    }
}

void view_illegal_condition(int line) { qpdump(0, "Illegal condition at %s:%d\n", "lib/qp/qp_view", line); }
