// The select items bound to the columns their values arrive in: the evaluation view's result
// columns when the client keeps the rows, else the output columns of the database views.
#include "qp_trace.h"
#include "qpc_optimise.h"
#include "qpc_view_build.h"

namespace {

// Links each select item to the column that delivers its value, by searching column arrays for the
// same column and aggregate function. bind_select_parts chooses the array: the evaluation view's
// when it has a result, otherwise that of the database view holding the item's table. The views
// must be built before, since the links point into their arrays.
bool grouping_view(const DbView *view) { return (view->flags & (DBV_GROUPED | DBV_EXISTENCE)) != 0; }

void bind(QpcSelPart *item, QpcOutCol *col, const QpcOutCol *cols) {
    if (col == nullptr) {
        QP_ILLEGAL_CONDITION();
        return;
    }
    item->bound = col;
    // Numbers start at 1: a match at cols + 2 is stored as 3.
    item->out_col = static_cast<int32_t>(col - cols + 1);
}

}  // namespace

QpcOutCol *get_outcol_in_view(QpcOutCol *cols, int count, const QpcCol *col, int func) {
    for (int i = 0; i < count; ++i)
        if (cols[i].col == col && cols[i].func == func) return &cols[i];
    return nullptr;
}

QpcOutCol *get_out_col_from_db_view(DbView *view, QpcSelPart *item) {
    if (view == nullptr) return nullptr;
    bool aggregate = (item->flags & QSEL_AGGR_MASK) != 0;
    // Only a grouping view is asked for the aggregate itself; from any other view the plain column
    // is taken.
    int func = aggregate && grouping_view(view) ? select_item_dbv_func(item) : DBV_NONE;
    return get_outcol_in_view(view->outcols, view->noutcols, select_item_col(item), func);
}

QpcOutCol *get_out_col(QpcQuery *query, QpcSelPart *item) {
    QpcCol *col = select_item_col(item);
    // An item without a column has no table to lead to a view, so the query's first database view
    // serves it.
    DbView *view = col != nullptr ? col->table->view : query->views != nullptr ? query->views->db_views : nullptr;
    return get_out_col_from_db_view(view, item);
}

QpcOutCol *get_outcol(EvalView *eval, QpcSelPart *item) {
    QpcCol *col = select_item_col(item);
    QpcOutCol *found = get_outcol_in_view(eval->cols, eval->ncols, col, select_item_dbv_func(item));
    // When no column carries the aggregate, the plain column is used instead.
    return found != nullptr ? found : get_outcol_in_view(eval->cols, eval->ncols, col, DBV_NONE);
}

int bind_select_parts(SqlId *id) {
    EvalView *eval = id->top->views != nullptr ? id->top->views->eval : nullptr;
    for (QpcSelPart *item = id->top->sel; item != nullptr; item = item->next) {
        if (!(item->flags & QSEL_RESOLVED) || (item->flags & QSEL_DLOCK)) continue;
        int kind = item->flags & QSEL_KIND_MASK;
        // A company number no operation gives is the execution's own, not a column.
        if (item->flags & QSEL_COMPNR) {
            const QpcCol *col = select_item_col(item);
            if (col == nullptr || !(col->table->flags & (QTBL_COMPNR_ADDED | QTBL_COMPNR_BY_COND))) continue;
        }
        if (eval != nullptr && eval->result != nullptr) {
            // Items of other kinds are left unbound when the evaluation view has a result.
            if (kind == QSEL_COLUMN) bind(item, get_outcol(eval, item), eval->cols);
            continue;
        }
        if (kind == QSEL_TABLE_ALL || kind == QSEL_ALL) continue;
        QpcCol *col = select_item_col(item);
        DbView *view = col != nullptr ? col->table->view : id->db_views;
        if (view == nullptr) {
            // The item stays unbound and the loop goes on; the function still returns 0.
            QP_ILLEGAL_CONDITION();
            continue;
        }
        bind(item, get_out_col_from_db_view(view, item), view->outcols);
    }
    return 0;
}
