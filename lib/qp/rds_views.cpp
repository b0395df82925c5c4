// The sets of the classic views: a database view's result rows and input rows, and an
// evaluation view's result rows grouped, sorted or kept unique as the client needs them.
#include <vector>

#include "qp/qp_trace.h"
#include "qp/qpc_dbviews.h"
#include "qp/qpc_eval.h"
#include "qp/rds_internal.h"
#include "qpd/dd_records.h"

namespace {

// The set column of an output column at offset: typed from its DD column unless its
// function or type makes it a plain number.
bool outcol_rds_col(const QpcOutCol &c, int offset, RdsCol &out) {
    // An output column without a table column has no DD column and takes the plain form below.
    const _dd_column *dd = c.col != nullptr ? c.col->column : nullptr;
    bool by_dd = dd != nullptr && make_rds_from_dd(&out, dd, offset, 0) > 0;
    // The DD form is kept only if it agrees with the output column in type and total length. A
    // 4-byte DD column whose output length is 8 becomes a single 8-byte value of c.type instead.
    // When by_dd is false, the rest of the test is skipped, so a column that was not filled in is
    // not compared.
    if (!by_dd || out.type != c.type || out.len * out.count != c.length)
        out = RdsCol{c.type, RDS_VALUE, 0, static_cast<uint16_t>(c.length), static_cast<uint16_t>(offset), 1};
    return out.len > 0;
}

// Columns of the output columns, laid out in order; their row length, or -1.
int layout(QpcOutCol *cols, int count, std::vector<RdsCol> &out) {
    int offset = 0;
    for (int i = 0; i < count; ++i) {
        RdsCol c{};
        if (!outcol_rds_col(cols[i], offset, c)) {
            QP_ILLEGAL_CONDITION();
            return -1;
        }
        // The position in the set equals the position in cols; row_for depends on this when it
        // pairs cols[i] with set->cols[i].
        cols[i].rds_index = static_cast<int16_t>(i);
        // Columns follow each other without padding: lengths of 4, 30 and 2 give offsets 0, 4 and
        // 34 and a row length of 36. Values may therefore be unaligned in the row.
        offset += c.len * c.count;
        out.push_back(c);
    }
    return offset;
}

// A row buffer of the set's row, each column's value pointing into it.
char *row_for(RDS *set, QpcOutCol *cols, int count) {
    // The buffer starts zeroed and belongs to the evaluation's mal id, so the value pointers set
    // below are good only while that memory exists.
    auto *row = static_cast<char *>(mal_allocater(set->row_len, MAL_ID | MAL_ZERO, Qpc_top->eval_mal_id));
    if (row == nullptr) return nullptr;
    for (int i = 0; i < count; ++i) cols[i].value = row + set->cols[i].offset;
    return row;
}

int open_input(DbView *view) {
    std::vector<RdsCol> cols;
    int offset = 0, running = 0;
    for (QpcInputGroup *g = view->input_groups; g != nullptr; g = g->next) {
        // Each group opens with a 4-byte row number column, followed by its entries.
        g->rownr_index = static_cast<int16_t>(cols.size());
        cols.push_back(RdsCol{RDS_LNG, RDS_VALUE, 0, 4, static_cast<uint16_t>(offset), 1});
        offset += 4;
        for (int i = 0; i < g->count; ++i) {
            QpcInputEntry &e = g->entries[i];
            RdsCol c{};
            if (e.col == nullptr || e.col->column == nullptr || make_rds_from_dd(&c, e.col->column, offset, 0) <= 0) {
                QP_ILLEGAL_CONDITION();
                return -1;
            }
            e.rds_index = static_cast<int16_t>(cols.size());
            // Counts entries across all groups and leaves out the row number columns. Two groups
            // of 2 and 1 entries have row numbers in columns 0 and 3 and entries in columns 1, 2
            // and 4, with running indexes 0, 1 and 2.
            e.running_index = static_cast<int16_t>(running++);
            offset += c.len * c.count;
            cols.push_back(c);
        }
    }
    view->input = rds_open_io_rds(offset, 0, cols.data(), static_cast<int>(cols.size()), Qpc_top->eval_mal_id, 0,
                                  &Qpc_top->rds_list);
    return view->input != nullptr ? 0 : -1;
}

// Numbers from 1 of the result columns with (or without) a function, ended by 0.
int16_t *group_columns(const EvalView *eval, MalId id) {
    // One element more than there are columns, so the zeroed memory still ends the list when no
    // column has a function.
    auto *g = static_cast<int16_t *>(mal_allocater((eval->ncols + 1) * 2L, MAL_ID | MAL_ZERO, id));
    if (g == nullptr) return nullptr;
    int n = 0;
    // Takes the columns without a function: if only the second of three has one, the list is 1, 3,
    // 0.
    for (int i = 0; i < eval->ncols; ++i)
        if (eval->cols[i].func == DBV_NONE) g[n++] = static_cast<int16_t>(i + 1);
    return g;
}

int group_spec(RDS *set, const EvalView *eval) {
    auto *grouping = static_cast<RdsGroupSpec *>(mal_allocater(sizeof(RdsGroupSpec), MAL_ID | MAL_ZERO, set->mal_id));
    auto *aggr = static_cast<RdsAggr *>(
        mal_allocater((eval->ncols + 1) * static_cast<long>(sizeof(RdsAggr)), MAL_ID | MAL_ZERO, set->mal_id));
    int16_t *cols = group_columns(eval, set->mal_id);
    if (grouping == nullptr || aggr == nullptr || cols == nullptr) return -1;
    // nr_aggr counts up from the zeroed allocation. The column numbers here start at 0, unlike the
    // group columns, which start at 1.
    for (int i = 0; i < eval->ncols; ++i)
        if (eval->cols[i].func != DBV_NONE)
            aggr[grouping->nr_aggr++] =
                RdsAggr{static_cast<int16_t>(i), static_cast<int16_t>(map_dbv_func_to_rds(eval->cols[i].func))};
    // With functions in all the columns there is nothing to group by, and the set gets a null
    // pointer instead of an empty list.
    grouping->group_cols = cols[0] != 0 ? cols : nullptr;
    grouping->aggr = aggr;
    set->group = grouping;
    return 0;
}

int order_spec(RDS *set, QpcQuery *query, EvalView *eval) {
    int n = 0;
    // Counted first to size the array, with one zeroed element more as its end.
    for (const QpcOrderBy *o = query->order_by; o != nullptr; o = o->next) ++n;
    auto *order = static_cast<int16_t *>(mal_allocater((n + 1) * 2L, MAL_ID | MAL_ZERO, set->mal_id));
    if (order == nullptr) return -1;
    int i = 0;
    for (const QpcOrderBy *o = query->order_by; o != nullptr; o = o->next) {
        QpcOutCol *col = get_outcol(eval, o->item);
        // The item is left out and i stays put, because a 0 in the middle would end the list
        // early.
        if (col == nullptr) {
            QP_ILLEGAL_CONDITION();
            continue;
        }
        // Numbers start at 1 so that the sign can carry the direction and 0 can end the list: the
        // third column is 3 ascending and -3 descending.
        auto number = static_cast<int16_t>(col - eval->cols + 1);
        order[i++] = o->desc ? static_cast<int16_t>(-number) : number;
    }
    set->order = order;
    return 0;
}

}  // namespace

// Qpc_top must already be the statement's handle, since its mal id and set list are used for the
// sets and the row. The input set is opened only for a view with input groups.
extern "C" int rds_open_for_db_view(DbView *view) {
    std::vector<RdsCol> cols;
    int row_len = layout(view->outcols, view->noutcols, cols);
    // A length of 0 means that there are no output columns, which fails just like a bad column.
    if (row_len <= 0) return -1;
    view->result = rds_open_io_rds(row_len, 0, cols.data(), static_cast<int>(cols.size()), Qpc_top->eval_mal_id, 0,
                                   &Qpc_top->rds_list);
    if (view->result == nullptr) return -1;
    if (view->input_groups != nullptr && open_input(view) != 0) return -1;
    view->row = row_for(view->result, view->outcols, view->noutcols);
    return view->row != nullptr ? 0 : -1;
}

extern "C" int rds_open_view(QpcQuery *query, EvalView *eval) {
    std::vector<RdsCol> cols;
    int row_len = layout(eval->cols, eval->ncols, cols);
    if (row_len <= 0) return -1;
    bool sorts = (eval->flags & EV_CLIENT_SORTS) != 0, groups = (eval->flags & EV_CLIENT_GROUPS) != 0;
    bool in_subquery = (eval->flags & EV_KIND_MASK) == EV_IN_SUBQUERY;
    // Rows stay reduced only if the client neither sorts nor groups and the view is no IN
    // subquery. Otherwise they are fixed and indexed, and a subquery goes without RDS_STATUS even
    // when it also sorts or groups.
    int flags = !sorts && !groups && !in_subquery ? RDS_REDUCED
                : in_subquery                     ? RDS_FIXED | RDS_INDEXED
                                                  : RDS_FIXED | RDS_INDEXED | RDS_STATUS;
    eval->result = rds_open(0, row_len, static_cast<int>(cols.size()), cols.data(), Qpc_top->eval_mal_id, flags,
                            &Qpc_top->rds_list);
    if (eval->result == nullptr) return -1;
    // Both specifications are allocated under the set's own mal id, so they can only be made once
    // the set is open.
    if (groups && group_spec(eval->result, eval) != 0) return -1;
    if (sorts && order_spec(eval->result, query, eval) != 0) return -1;
    eval->row = row_for(eval->result, eval->cols, eval->ncols);
    return eval->row != nullptr ? 0 : -1;
}
