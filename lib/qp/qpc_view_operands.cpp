// The operands of view messages that the send mode hands over: values, columns of the view
// or of an earlier one, company numbers and subqueries the driver runs inline.
#include <cstring>
#include <vector>

#include "al_1/float_forms.h"
#include "qp_hints.h"
#include "qp_oper.h"
#include "qpc_eval.h"
#include "qpc_tables.h"
#include "qpc_view_messages.h"
#include "qpc_view_stream.h"
#include "qpd/dd_access.h"
#include "qpd/dd_records.h"
#include "rds.h"

namespace {

// Writes the operands of a view message to the stream, each as a code followed by its data, so the
// order of the writes is the format the driver reads. A column is named by its table's position in
// the view when the view reads that table, and otherwise by its number among the input columns.
// Subqueries put their selected item first and then hand their clauses to put_query_definition. A
// failed write or an operand that cannot be expressed gives -1, and the body written so far is
// then incomplete.
constexpr int kDdCombined = 13;

// The column part of a DD column's full name ("table.column").
const char *column_part(const _dd_column *column) {
    // Cuts at the first dot, and a name without one is used whole. The result points into the
    // column record and lives as long as it does.
    const char *dot = std::strchr(column->name, '.');
    return dot != nullptr ? dot + 1 : column->name;
}

// The column type, row length and row count go ahead of the rows, so the reader knows how much
// follows. Only the type of the first column is sent.
int put_set(const RDS *set, Stream *s) {
    if (dbv_put_code(s, QP_SET) != 0 || dbv_put_bu1(s, set->cols[0].type) != 0 || dbv_put_bu2(s, set->row_len) != 0 ||
        dbv_put_bu4(s, static_cast<uint32_t>(set->tot_entry)) != 0)
        return -1;
    return rds_write_to_sp(const_cast<RDS *>(set), s) == 0 ? 0 : -1;
}

}  // namespace

const char *dbv_column_name(const _dd_column *column) { return column_part(column); }

// What the item's column pointer refers to depends on its aggregate bits, so these must be read
// before the cast. A plain column keeps func at DBV_NONE, and a null item or column gives null
// with the same func.
const QpcCol *dbv_item_column(const QpcSelPart *item, int *func) {
    *func = DBV_NONE;
    if (item == nullptr || item->column == nullptr) return nullptr;
    int aggregate = item->flags & QSEL_AGGR_MASK;
    // An EXISTS item holds the column it stands on, an aggregate its aggregate record.
    const QpcCol *col = aggregate == 0 || aggregate == QSEL_EXISTS_ITEM
                            ? static_cast<const QpcCol *>(item->column)
                            : static_cast<const QpcHaving *>(item->column)->col;
    if (aggregate == 0) return col;
    *func = map_qpc_to_dbv_func(aggregate, col);
    return col;
}

// The eight bytes of the number come from double_in rather than from memory as it stands; diga and
// rnd follow as one byte each.
int dbv_put_double(const QpDoubleRec *value, Stream *stream) {
    unsigned char bytes[8];
    double_in(value->value, bytes);
    if (dbv_put_code(stream, QP_DOUBLE) != 0 || dbv_put_block(stream, bytes, 8) != 0) return -1;
    return dbv_put_bu1(stream, value->diga) != 0 ? -1 : dbv_put_bu1(stream, value->rnd);
}

// An unknown kind fails before anything is written.
int dbv_send_value(const QpOperand *value, Stream *stream) {
    switch (value->kind) {
        case QP_STRING:
            return dbv_put_code(stream, QP_STRING) != 0 ? -1 : dbv_put_text(stream, value->val.str);
        case QP_LONG:
            return dbv_put_code(stream, QP_LONG) != 0 ? -1 : dbv_put_bu4(stream, static_cast<uint32_t>(value->val.lng));
        case QP_DOUBLE:
            return dbv_put_double(value->val.dbl, stream);
        case QP_SET:
            return put_set(value->val.set, stream);
        default:
            return -1;
    }
}

int dbv_send_var(int position, const QpOperand *value, Stream *stream) {
    if (value == nullptr ||
        (value->kind != QP_STRING && value->kind != QP_LONG && value->kind != QP_DOUBLE && value->kind != QP_SET)) {
        // A value the driver could not read would break the rest of the body.
        dbv_illegal_condition(538);
        return -1;
    }
    // The kind was checked above, so a refused value does not leave a lone position in the body.
    if (dbv_put_bu1(stream, position) != 0) return -1;
    return dbv_send_value(value, stream);
}

// The list ends at a null entry, and a view without a list contains no table.
int table_id_in_view(const DbView *view, const QpcTable *table) {
    for (int i = 0; view->tables != nullptr && view->tables[i] != nullptr; ++i)
        if (view->tables[i] == table) return i;
    return -1;
}

// Column and function must both match: a column selected plainly and also as a count has two
// output columns, each with its own position.
int col_id_in_outcols(const DbView *view, const QpcCol *col, int func) {
    for (int i = 0; i < view->noutcols; ++i)
        if (view->outcols[i].col == col && view->outcols[i].func == func) return i;
    return -1;
}

// Returns the stored running index, not the place within the group, because the numbering runs
// across groups. When several groups hold the column, the first one decides.
int find_incol_id(const DbView *view, const QpcCol *col) {
    for (const QpcInputGroup *g = view->input_groups; g != nullptr; g = g->next)
        for (int i = 0; i < g->count; ++i)
            if (g->entries[i].col == col) return g->entries[i].running_index;
    return -1;
}

namespace {

int put_incol(const DbView *view, Stream *s, const QpcCol *col) {
    int id = col != nullptr ? find_incol_id(view, col) : -1;
    if (id < 0) {
        // The optimiser gives every column a table of the view or an input entry.
        dbv_illegal_condition(1234);
        return -1;
    }
    return dbv_put_code(s, OP_INCOL) != 0 ? -1 : dbv_put_bu2(s, id);
}

}  // namespace

// A column of the view's second table goes out as QPC_COL, 1 and its name; with an aggregate it is
// QPC_HAVING, 1, the name and then the aggregate. A table outside the view makes it an input
// column, sent by number alone.
int put_column_from_query(DbView *view, Stream *stream, QpcCol *col, int aggregate) {
    if (col == nullptr || col->column == nullptr) {
        dbv_illegal_condition(1234);
        return -1;
    }
    int position = table_id_in_view(view, col->table);
    if (position < 0) return put_incol(view, stream, col);
    if (col->column->type == kDdCombined) dbv_illegal_condition(1234);
    if (dbv_put_code(stream, aggregate < 0 ? QPC_COL : QPC_HAVING) != 0 || dbv_put_bu1(stream, position) != 0 ||
        dbv_put_text(stream, column_part(col->column)) != 0)
        return -1;
    return aggregate < 0 ? 0 : dbv_put_bu1(stream, aggregate);
}

// For a table outside the view the company number is an ordinary input value, found through the
// table's _compnr column. Without a dictionary or that column there is nothing to look up, and
// put_incol fails.
int put_compnr_table(DbView *view, Stream *stream, QpcTable *table) {
    int position = table_id_in_view(view, table);
    if (position >= 0) return dbv_put_code(stream, QPC_COMPNR_TBL) != 0 ? -1 : dbv_put_bu1(stream, position);
    _dd_column *compnr = table->dd != nullptr ? ddcolumn_by_ddtable(table->dd, "_compnr") : nullptr;
    return put_incol(view, stream, compnr != nullptr ? qpc_column(table, compnr) : nullptr);
}

int put_subquery(DbView *view, QpcQuery *subquery, Stream *stream) {
    QpcSelPart *item = subquery->sel;
    bool resolved = item != nullptr && (item->flags & QSEL_RESOLVED) && (item->flags & QSEL_KIND_MASK) == QSEL_COLUMN;
    if (!resolved) dbv_illegal_condition(1011);
    int func = DBV_NONE;
    const QpcCol *col = dbv_item_column(item, &func);
    if (dbv_put_code(stream, QPC_SUBQUERY) != 0 || dbv_put_bu1(stream, func) != 0) return -1;
    // COUNT and EXISTS are sent without a column, so the function written just before tells the
    // reader whether one follows. For other items the column's table must stand in the view's own
    // table list.
    if (func != DBV_COUNT && func != DBV_EXISTS) {
        int position = col != nullptr && col->column != nullptr ? table_id_in_view(view, col->table) : -1;
        if (position < 0) {
            dbv_illegal_condition(1011);
            return -1;
        }
        if (dbv_put_bu1(stream, position) != 0 || dbv_put_text(stream, column_part(col->column)) != 0) return -1;
    }
    // One entry more than the list has elements leaves room for the closing null. The array may
    // point to spare, so both must live until the definition has been written.
    std::vector<QpExprNode *> where(expr_to_send_count(subquery->where) + 1);
    QpExprNode spare{};
    make_expr_to_send(subquery->where, where.data(), &spare);
    std::vector<QpcGroupBy *> group_by;
    for (QpcGroupBy *g = subquery->group_by; g != nullptr; g = g->next) group_by.push_back(g);
    group_by.push_back(nullptr);
    std::vector<QpcOrderBy *> order_by;
    for (QpcOrderBy *o = subquery->order_by; o != nullptr; o = o->next) order_by.push_back(o);
    order_by.push_back(nullptr);
    return put_query_definition(view, subquery->tables, where.data(), group_by.data(), subquery->having,
                                order_by.data(), static_cast<QpHints *>(subquery->hints), stream);
}

// An upper bound: an OR list of three elements counts 3 but is sent as one.
int expr_to_send_count(const QpExprNode *list) {
    int n = 0;
    for (; list != nullptr; list = list->next) ++n;
    return n;
}

// An AND list a, b, c gives a, b, c, null; an OR list a, b gives spare, null, with the list as
// spare's child; a single condition gives itself and null.
void make_expr_to_send(QpExprNode *list, QpExprNode **out, QpExprNode *spare) {
    int n = 0;
    if (list != nullptr) {
        QpExprNode *head = list;
        if (head->flags & QPN_OR) {
            *spare = QpExprNode{};
            spare->flags = QPN_AND;
            spare->child = list;
            head = spare;
        }
        if (head->flags & QPN_AND)
            for (QpExprNode *e = head; e != nullptr; e = e->next) out[n++] = e;
        else
            out[n++] = head;
    }
    out[n] = nullptr;
}
