// What the client does with a query's rows after the database views: nothing (rows pass
// straight through), or it keeps them in a result set to sort, group or evaluate them.
#include <vector>

#include "qp_oper.h"
#include "qp_trace.h"
#include "qpc_optimise.h"
#include "qpc_view_build.h"
#include "qpd/dd_records.h"
#include "rds.h"

namespace {

// A _compnr item gives a value of its own only for a table whose company number an
// operation gives.
bool item_has_result(const QpcSelPart *item) {
    // Compares the whole kind field because QSEL_ALL (0x18) contains the QSEL_COLUMN bit (0x08);
    // testing that bit alone would let the all-columns item through. Unresolved items have no
    // result either.
    if (!(item->flags & QSEL_RESOLVED) || (item->flags & QSEL_KIND_MASK) != QSEL_COLUMN) return false;
    if (item->flags & QSEL_DLOCK) return false;
    if (!(item->flags & QSEL_COMPNR)) return true;
    const QpcCol *col = select_item_col(item);
    return col != nullptr && (col->table->flags & (QTBL_COMPNR_ADDED | QTBL_COMPNR_BY_COND));
}

// COUNT(*) has a null col, and a col standing for the table itself has a null column; both give
// type 0 here and count as not real.
bool real_column(const QpcOutCol *col) {
    int type = col->col != nullptr && col->col->column != nullptr ? col->col->column->type : 0;
    return type == DD_FLOAT || type == DD_DOUBLE;
}

// One result column per aggregate record of the query's tables.
void grouping_columns(QpcQuery *query, std::vector<QpcOutCol> &cols) {
    for (QpcTable *t = query->tables; t != nullptr; t = t->next)
        for (QpcHaving *h = t->aggrs; h != nullptr; h = h->next) {
            QpcOutCol c{};
            c.col = h->col;
            c.state = QVS_VALUE;
            // Every aggregate except COUNT needs the plain, unaggregated column (DBV_NONE) from
            // the table's database view as its input. COUNT keeps a null source.
            if (h->func != QSEL_COUNT && t->view != nullptr)
                c.source = get_outcol_in_view(t->view->outcols, t->view->noutcols, h->col, DBV_NONE);
            if (h->func != QSEL_COUNT && c.source == nullptr) QP_ILLEGAL_CONDITION();
            define_out_col(&c, h->func);
            cols.push_back(c);
        }
}

void item_columns(QpcQuery *query, std::vector<QpcOutCol> &cols) {
    for (QpcSelPart *item = query->sel; item != nullptr; item = item->next) {
        if (!item_has_result(item)) continue;
        QpcOutCol *source = get_out_col(query, item);
        if (source == nullptr) {
            QP_ILLEGAL_CONDITION();
            continue;
        }
        // The copy inherits type and length from the arriving column. The source link then points
        // back at that column, and value is cleared so that the copy does not share the original's
        // value pointer.
        QpcOutCol c = *source;
        c.source = source;
        c.value = nullptr;
        cols.push_back(c);
    }
}

}  // namespace

// Sets function, type and length from an aggregate code; the QpcHaving func values and the
// select-item codes are the same numbers, so both can be passed. The caller must have set col and
// source beforehand. A plain value, MIN and MAX take type and length from the source, and only a
// plain value also takes its col.
void define_out_col(QpcOutCol *col, int kind) {
    const QpcOutCol *source = col->source;
    switch (kind) {
        case 0:
        case QSEL_MIN:
        case QSEL_MAX:
            if (source != nullptr) {
                if (kind == 0) col->col = source->col;
                col->type = source->type;
                col->length = source->length;
            }
            col->func = kind == QSEL_MIN ? DBV_MIN : kind == QSEL_MAX ? DBV_MAX : DBV_NONE;
            return;
        case QSEL_COUNT:
        case QSEL_EXISTS_ITEM:
            col->func = DBV_COUNT;
            col->type = RDS_LNG;
            col->length = 4;
            return;
        case QSEL_AVG:
        case QSEL_SUM: {
            // The column's type picks both the variant and the result's storage: SUM or AVG over
            // DD_FLOAT or DD_DOUBLE gives an 8-byte RDS_DBL, over anything else a 4-byte RDS_LNG.
            bool real = real_column(col);
            col->func = kind == QSEL_AVG ? (real ? DBV_AVG_D : DBV_AVG_L) : (real ? DBV_SUM_D : DBV_SUM_L);
            col->type = real ? RDS_DBL : RDS_LNG;
            col->length = real ? 8 : 4;
            return;
        }
        default:
            QP_ILLEGAL_CONDITION();
            return;
    }
}

// The arguments ordered and grouped say that the rows already arrive that way, so the client need
// not do the work again. Returns -1 when the column array cannot be allocated, otherwise 0 or the
// result of rds_open_view.
int make_top_view(QpcQuery *query, int ordered, int grouped, int single, int kind) {
    EvalView *eval = query->views->eval;
    if (kind != QPC_VIEW_TOP) eval->flags |= EV_CLIENT_EVALUATES;
    // A prepared set is kept on the client unless the view kind is QPC_VIEW_TOP and single is set
    // as well.
    if ((query->flags & QQ_PREPARED_SET) && !(kind == QPC_VIEW_TOP && single)) eval->flags |= EV_CLIENT_EVALUATES;
    if (query->order_by != nullptr && !ordered) eval->flags |= EV_CLIENT_SORTS;
    bool aggregates = (query->flags & QQ_GROUPED) || query->group_by != nullptr;
    if (aggregates && !grouped) eval->flags |= EV_CLIENT_GROUPS;
    if (!(eval->flags & (EV_CLIENT_SORTS | EV_CLIENT_GROUPS | EV_CLIENT_EVALUATES))) {
        eval->flags |= EV_STREAMED;
        return 0;
    }
    eval->flags |= kind;
    std::vector<QpcOutCol> cols;
    // When the client groups, the result set holds the aggregates' inputs instead of the select
    // items, and HAVING is attached because it can only be decided once the groups exist.
    if (eval->flags & EV_CLIENT_GROUPS) {
        grouping_columns(query, cols);
        eval->having = query->having;
    } else {
        item_columns(query, cols);
    }
    // With no column to keep, no result set is opened; the flags set above stay on the view.
    if (cols.empty()) return 0;
    if ((eval->cols = view_array<QpcOutCol>(cols.size())) == nullptr) return -1;
    for (size_t i = 0; i < cols.size(); ++i) eval->cols[i] = cols[i];
    eval->ncols = static_cast<int16_t>(cols.size());
    return rds_open_view(query, eval);
}
