// The input groups of a database view: per earlier view that supplies values, its row number
// and the columns it supplies; earlier views of the same query that supply nothing still
// send their row number, through one stand-in column.
#include <vector>

#include "qp_trace.h"
#include "qpc_view_build.h"

namespace {

// The supplier's output column that carries col; a view supplying only its row number
// passes its first column when the stand-in column is not among its outputs.
QpcOutCol *supplier_outcol(DbView *supplier, QpcCol *col, bool stand_in) {
    QpcOutCol *out = get_outcol_in_view(supplier->outcols, supplier->noutcols, col, DBV_NONE);
    if (out != nullptr || !stand_in) return out;
    for (int i = 0; i < supplier->noutcols; ++i)
        if (supplier->outcols[i].col != nullptr && supplier->outcols[i].func == DBV_NONE) return &supplier->outcols[i];
    return nullptr;
}

int add_group(DbView *supplier, const std::vector<QpcCol *> &cols, bool stand_in, QpcInputGroup **&tail) {
    auto *g = static_cast<QpcInputGroup *>(view_alloc(sizeof(QpcInputGroup)));
    QpcInputEntry *entries = view_array<QpcInputEntry>(cols.size());
    if (g == nullptr || entries == nullptr) return -1;
    g->supplier = supplier;
    g->entries = entries;
    for (QpcCol *col : cols) {
        QpcOutCol *out = supplier_outcol(supplier, col, stand_in);
        if (out == nullptr) {
            QP_ILLEGAL_CONDITION();
            continue;
        }
        QpcInputEntry &e = entries[g->count++];
        e.col = out->col;
        e.supplier = out;
    }
    supplier->flags |= DBV_SUPPLIES_INPUT;
    *tail = g;
    tail = &g->next;
    return 0;
}

}  // namespace

int incols_by_view(ViewBuild &build) {
    DbView *view = build.view;
    std::vector<DbView *> earlier;
    for (DbView *v = Qpc_top->db_views; v != nullptr; v = v->next_in_handle)
        if (v != view) earlier.insert(earlier.begin(), v);
    QpcInputGroup **tail = &view->input_groups;
    for (DbView *supplier : earlier) {
        std::vector<QpcCol *> cols;
        for (const ViewInput &in : build.inputs)
            if (in.col->table->view == supplier) cols.push_back(in.col);
        bool stand_in = cols.empty();
        if (stand_in) {
            if (supplier->query != build.query) continue;
            QpcCol *dummy = dummy_col_of(supplier->tables[0]);
            if (dummy == nullptr) continue;
            cols.push_back(dummy);
        }
        if (add_group(supplier, cols, stand_in, tail) != 0) return -1;
    }
    return 0;
}

int find_compnr_specs(ViewBuild &build) {
    std::vector<QpcCol *> cols;
    for (const ViewInput &in : build.inputs)
        if (in.compnr) cols.push_back(in.col);
    build.view->compnr_cols = view_null_terminated(cols);
    return cols.empty() || build.view->compnr_cols != nullptr ? 0 : -1;
}
