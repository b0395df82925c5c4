// The output columns of a database view: what later views and the client still need of its
// tables, the company numbers selected, the select items it serves and one row number per
// input group; each column once per DB-view function.
#include "qp_oper.h"
#include "qpc_eval.h"
#include "qpc_optimise.h"
#include "qpc_view_build.h"
#include "qpc_view_messages.h"
#include "qpd/dd_records.h"
#include "rds.h"

namespace {

bool in_view(const DbView *view, const QpcTable *table) {
    for (int i = 0; view->tables[i] != nullptr; ++i)
        if (view->tables[i] == table) return true;
    return false;
}

}  // namespace

// The column pointer of a select item has two meanings. For an aggregate other than
// QSEL_EXISTS_ITEM it leads to a QpcHaving, whose col is returned; otherwise it is the QpcCol
// itself. The result can be null, so callers must test it.
QpcCol *select_item_col(const QpcSelPart *item) {
    int aggr = item->flags & QSEL_AGGR_MASK;
    if (item->column == nullptr) return nullptr;
    if (aggr != 0 && aggr != QSEL_EXISTS_ITEM) return static_cast<const QpcHaving *>(item->column)->col;
    return static_cast<QpcCol *>(item->column);
}

// An item without aggregate bits gives DBV_NONE, so a plain column and the same column under a
// function get separate entries.
int select_item_dbv_func(const QpcSelPart *item) {
    int aggr = item->flags & QSEL_AGGR_MASK;
    return aggr != 0 ? map_qpc_to_dbv_func(aggr, select_item_col(item)) : DBV_NONE;
}

// Returns the index of the entry, an existing one when column and function both match. Row numbers
// skip the search: they all have a null column, so two input groups would otherwise share one
// entry. With three entries present, two groups get 3 and 4.
int add_in_col_list(ViewBuild &build, QpcCol *col, int func) {
    if (func != DBV_ROWNR)
        for (size_t i = 0; i < build.outcols.size(); ++i)
            if (build.outcols[i].col == col && build.outcols[i].func == func) return static_cast<int>(i);
    QpcOutCol out{};
    out.col = col;
    out.func = static_cast<uint8_t>(func);
    out.state = QVS_VALUE;
    build.outcols.push_back(out);
    return static_cast<int>(build.outcols.size() - 1);
}

// Items whose value this view's tables give; the view keeps their aggregates when it groups
// or only answers whether a row exists.
int outcols_for_select(ViewBuild &build) {
    DbView *view = build.view;
    // When this is false, an aggregate over x is entered as plain x with DBV_NONE and so shares
    // the entry of a selected x.
    bool keep_functions = (view->flags & (DBV_GROUPED | DBV_EXISTENCE)) != 0;
    for (QpcSelPart *item = build.query->sel; item != nullptr; item = item->next) {
        if (!(item->flags & QSEL_RESOLVED) || (item->flags & QSEL_KIND_MASK) != QSEL_COLUMN) continue;
        QpcCol *col = select_item_col(item);
        bool aggregate = (item->flags & QSEL_AGGR_MASK) != 0;
        if (col == nullptr) {
            // An aggregate without a column is entered by its function alone; a view that does not
            // keep functions gets no entry for it.
            if (aggregate && keep_functions) add_in_col_list(build, nullptr, select_item_dbv_func(item));
            continue;
        }
        if (!in_view(view, col->table) || col->column == nullptr || (col->column->flags & DDC_NOT_STORED)) continue;
        add_in_col_list(build, col, aggregate && keep_functions ? select_item_dbv_func(item) : DBV_NONE);
    }
    return 0;
}

int outcols_for_inview(ViewBuild &build) {
    for (QpcInputGroup *g = build.view->input_groups; g != nullptr; g = g->next)
        g->rownr_outcol = static_cast<int16_t>(add_in_col_list(build, nullptr, DBV_ROWNR));
    return 0;
}

// The listed functions have a fixed type. The others take theirs from the dictionary, with length
// as the total size: len 4 and count 3 give 12. Without a dictionary column, type and length stay
// zero as add_in_col_list left them.
void type_outcol(QpcOutCol &col) {
    switch (col.func) {
        case DBV_SUM_L:
        case DBV_AVG_L:
        case DBV_COUNT:
        case DBV_ROWNR:
        case DBV_EXISTS:
            col.type = RDS_LNG;
            col.length = 4;
            return;
        case DBV_SUM_D:
        case DBV_AVG_D:
            col.type = RDS_DBL;
            col.length = 8;
            return;
        default: {
            RdsCol rc{};
            if (col.col != nullptr && col.col->column != nullptr && make_rds_from_dd(&rc, col.col->column, 0, 0) > 0) {
                col.type = static_cast<uint8_t>(rc.type);
                col.length = static_cast<int16_t>(rc.len * rc.count);
            }
            return;
        }
    }
}

int outcols_by_view(ViewBuild &build) {
    for (QpcOutCol &c : build.outcols) type_outcol(c);
    return 0;
}

// Indices handed out while the list grows, such as rownr_outcol, are positions in the final array,
// so entries must not be reordered or removed afterwards.
int build_outcols(ViewBuild &build) {
    DbView *view = build.view;
    if (view_outcols(build) != 0) return -1;
    if (!(view->flags & DBV_EXISTENCE))
        for (int i = 0; view->tables[i] != nullptr; ++i) {
            QpcTable *t = view->tables[i];
            if (t->query == build.query && (t->flags & QTBL_COMPNR_SELECTED) &&
                (t->flags & (QTBL_COMPNR_ADDED | QTBL_COMPNR_BY_COND)))
                add_in_col_list(build, compnr_col_of(t), DBV_NONE);
        }
    if (outcols_for_select(build) != 0 || outcols_for_inview(build) != 0) return -1;
    // The list must not be empty, so a dummy column of the first table fills in.
    if (build.outcols.empty()) add_in_col_list(build, dummy_col_of(view->tables[0]), DBV_NONE);
    if (outcols_by_view(build) != 0) return -1;
    view->outcols = view_array<QpcOutCol>(build.outcols.size());
    if (view->outcols == nullptr) return -1;
    for (size_t i = 0; i < build.outcols.size(); ++i) view->outcols[i] = build.outcols[i];
    view->noutcols = static_cast<int16_t>(build.outcols.size());
    return 0;
}
