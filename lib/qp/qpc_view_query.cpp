// The statement and query definition of a view message: tables, output and input columns,
// the counts of host variables and subqueries, the update values, conditions, grouping,
// sorting and the hints of the view's query.
#include <cstring>
#include <vector>

#include "qp_hints.h"
#include "qp_list.h"
#include "qp_oper.h"
#include "qpc_view_messages.h"
#include "qpc_view_stream.h"
#include "qpd/dd_records.h"
#include "rds.h"

namespace {

// Names travel in a field of this fixed width, without a length or a terminator.
constexpr int kTableNameLength = 8;

// Tests bits 10 to 12 of the view flags: 0x800 shifted by 10 gives 2, the delete statement. No
// bit, or several at once, gives 0, and dbv_send_query then writes no statement code.
int statement_code(int flags) {
    switch ((flags >> 10) & 7) {
        case 1:
            return DBV_SEND_SEL_STATEMENT;
        case 2:
            return DBV_SEND_DEL_STATEMENT;
        case 4:
            return DBV_SEND_UPD_STATEMENT;
        default:
            return 0;
    }
}

// Describes one column of a result or input set by type, length and count. The index is checked
// before anything is written, since it comes from the view's column entries and not from the set
// itself.
int put_value_column(Stream *s, const RDS *set, int index) {
    if (set == nullptr || index < 0 || index >= set->nr_cols) {
        dbv_illegal_condition(1234);
        return -1;
    }
    const RdsCol &c = set->cols[index];
    if (dbv_put_bu1(s, c.type) != 0 || dbv_put_bu2(s, c.len) != 0) return -1;
    return dbv_put_bu2(s, c.count);
}

int put_tables(DbView *v, Stream *s) {
    int n = 0;
    while (v->tables != nullptr && v->tables[n] != nullptr) ++n;
    if (dbv_put_code(s, DBV_TABLES) != 0 || dbv_put_bu2(s, v->compnr) != 0 || dbv_put_bu1(s, n) != 0) return -1;
    for (int i = 0; i < n; ++i) {
        char name[kTableNameLength];
        // Blanks go in first because the copy brings no terminator: "abc" is sent with five blanks
        // behind it, and a longer name is cut at eight characters. A table without a dictionary
        // goes out as eight blanks.
        std::memset(name, ' ', sizeof name);
        const char *dd = v->tables[i]->dd != nullptr ? v->tables[i]->dd->name : "";
        std::memcpy(name, dd, strnlen(dd, kTableNameLength));
        if (dbv_put_block(s, name, kTableNameLength) != 0 || dbv_put_bu1(s, v->tables[i]->order & 0xff) != 0) return -1;
    }
    return 0;
}

int put_outcols(DbView *v, Stream *s) {
    if (v->noutcols == 0) return 0;
    if (dbv_put_code(s, DBV_OUTCOLS) != 0 || dbv_put_bu2(s, v->noutcols) != 0) return -1;
    for (int i = 0; i < v->noutcols; ++i) {
        const QpcOutCol &o = v->outcols[i];
        // Entries without a dictionary column, such as row numbers, are sent with an empty name;
        // without any column at all they also keep table position 0.
        const char *name = o.col != nullptr && o.col->column != nullptr ? dbv_column_name(o.col->column) : "";
        int position = 0;
        if (o.col != nullptr) {
            // Columns are addressed by their table's position in the view, so a column of a table
            // outside it cannot be expressed and ends the message with an error.
            position = table_id_in_view(v, o.col->table);
            if (position < 0) {
                dbv_illegal_condition(1234);
                return -1;
            }
        }
        // The company number column is recognised by name and sent with its own code in place of
        // the function entered for it.
        int func = std::strcmp(name, "_compnr") == 0 ? 8 : o.func;
        if (dbv_put_bu1(s, func) != 0 || dbv_put_bu1(s, position) != 0 || dbv_put_text(s, name) != 0 ||
            dbv_put_bu2(s, o.rds_index) != 0 || put_value_column(s, v->result, o.rds_index) != 0)
            return -1;
    }
    return 0;
}

// Writes two sections. The first lists the entries of all groups in one flat run, the second pairs
// each group's row number column in the input set with its output column. Groups of 2 and 3
// entries give a count of 5 with five entries, then a count of 2 with two pairs. The rownr_outcol
// values must already have been set by outcols_for_inview.
int put_incols(DbView *v, Stream *s) {
    if (v->input_groups == nullptr) return 0;
    int entries = 0, groups = 0;
    for (const QpcInputGroup *g = v->input_groups; g != nullptr; g = g->next) {
        entries += g->count;
        ++groups;
    }
    if (dbv_put_code(s, DBV_INCOLS) != 0 || dbv_put_bu2(s, entries) != 0) return -1;
    for (const QpcInputGroup *g = v->input_groups; g != nullptr; g = g->next)
        for (int i = 0; i < g->count; ++i)
            if (dbv_put_bu2(s, g->entries[i].rds_index) != 0 ||
                put_value_column(s, v->input, g->entries[i].rds_index) != 0)
                return -1;
    if (dbv_put_code(s, DBV_MAP_IN_OUT) != 0 || dbv_put_bu2(s, groups) != 0) return -1;
    for (const QpcInputGroup *g = v->input_groups; g != nullptr; g = g->next)
        if (dbv_put_bu2(s, g->rownr_index) != 0 || dbv_put_bu2(s, g->rownr_outcol) != 0) return -1;
    return 0;
}

template <typename T>
int count_of(T *const *array) {
    int n = 0;
    while (array != nullptr && array[n] != nullptr) ++n;
    return n;
}

// The count precedes the entries, so the list is walked twice. Without update values the section
// is left out altogether.
int put_update_spec(DbView *v, Stream *s) {
    int n = 0;
    for (const QpcSetSpec *e = v->update; e != nullptr; e = e->next) ++n;
    if (n == 0) return 0;
    if (dbv_put_code(s, DBV_UPDATE_SPEC) != 0 || dbv_put_bu2(s, n) != 0) return -1;
    for (QpcSetSpec *e = v->update; e != nullptr; e = e->next) {
        // The target column is sent by its dictionary name, so an entry without one cannot be
        // written.
        if (e->col == nullptr || e->col->column == nullptr) {
            dbv_illegal_condition(1234);
            return -1;
        }
        if (dbv_put_text(s, dbv_column_name(e->col->column)) != 0 || put_operand(v, e->value, s) != 0) return -1;
    }
    return 0;
}

// The output column a GROUP BY or ORDER BY item stands for.
int item_column(const DbView *v, const QpcSelPart *item) {
    // The lookup needs the function as well as the column, because x and an aggregate over x are
    // different output columns. A negative result is reported here, and put_query_definition stops
    // on it.
    int func = DBV_NONE;
    const QpcCol *col = dbv_item_column(item, &func);
    int id = col_id_in_outcols(v, col, func);
    if (id < 0) dbv_illegal_condition(1234);
    return id;
}

// The array has one slot more than the expression count and starts as all nulls, which leaves room
// for a terminating null. Both it and spare must live until put_where_expression has returned.
int put_having(DbView *v, QpExprNode *having, Stream *s) {
    std::vector<QpExprNode *> array(expr_to_send_count(having) + 1);
    QpExprNode spare{};
    make_expr_to_send(having, array.data(), &spare);
    if (dbv_put_code(s, DBV_HAVING) != 0) return -1;
    return put_where_expression(v, array.data(), s);
}

}  // namespace

int dbv_send_query(DbView *view, Stream *stream) {
    int code = statement_code(view->flags);
    if (code != 0 && dbv_put_code(stream, code) != 0) return -1;
    if (put_tables(view, stream) != 0 || put_outcols(view, stream) != 0 || put_incols(view, stream) != 0) return -1;
    // Only the numbers of host variables and subqueries belong to the definition. Their values
    // follow by index in dbv_send_hostvars and dbv_send_subq_vars, so later values can go out
    // without repeating the query.
    int hostvars = count_of(view->hostvars);
    if (hostvars > 0 && (dbv_put_code(stream, DBV_HOSTVAR) != 0 || dbv_put_bu1(stream, hostvars) != 0)) return -1;
    int subqueries = count_of(view->subquery_views);
    if (subqueries > 0 && (dbv_put_code(stream, DBV_SUBQ_VAR) != 0 || dbv_put_bu1(stream, subqueries) != 0)) return -1;
    if (put_update_spec(view, stream) != 0) return -1;
    if (view->rows_per_fetch != 0 && (dbv_put_code(stream, DBV_RDS_FULL) != 0 ||
                                      dbv_put_bu4(stream, static_cast<uint32_t>(view->rows_per_fetch)) != 0))
        return -1;
    uint32_t qid = Qpc_top != nullptr ? static_cast<uint32_t>(Qpc_top->qid) : 0;
    if (dbv_put_code(stream, DBV_QID) != 0 || dbv_put_bu4(stream, qid) != 0) return -1;
    QpHints *hints = view->query != nullptr ? static_cast<QpHints *>(view->query->hints) : nullptr;
    // The null table list suppresses the DBV_QUERY_TBL section; put_tables has already described
    // the tables of this view.
    return put_query_definition(view, nullptr, view->conditions, view->group_by, view->having, view->order_by, hints,
                                stream);
}

// Sections without content are omitted, and null is accepted for the tables, the arrays, having
// and hints. The closing DBV_END_QUERY is written even when all of them are absent. The GROUP BY
// and ORDER BY items refer to view->outcols, which must therefore be built first.
int put_query_definition(DbView *view, QpcTable *tables, QpExprNode **conditions, QpcGroupBy **group_by,
                         QpExprNode *having, QpcOrderBy **order_by, QpHints *hints, Stream *stream) {
    if (tables != nullptr) {
        int n = 0;
        for (const QpcTable *t = tables; t != nullptr; t = t->next) ++n;
        if (dbv_put_code(stream, DBV_QUERY_TBL) != 0 || dbv_put_bu1(stream, n) != 0) return -1;
        for (const QpcTable *t = tables; t != nullptr; t = t->next) {
            // The tables are named by their position in the view, so each must be one of the
            // view's own.
            int position = table_id_in_view(view, t);
            if (position < 0) {
                dbv_illegal_condition(1011);
                return -1;
            }
            if (dbv_put_bu1(stream, position) != 0) return -1;
        }
    }
    if (count_of(conditions) > 0 &&
        (dbv_put_code(stream, DBV_WHERE) != 0 || put_where_expression(view, conditions, stream) != 0))
        return -1;
    int ngroup = count_of(group_by);
    if (ngroup > 0) {
        if (dbv_put_code(stream, DBV_GROUPBY) != 0 || dbv_put_bu1(stream, ngroup) != 0) return -1;
        for (int i = 0; i < ngroup; ++i) {
            int id = item_column(view, group_by[i]->item);
            if (id < 0 || dbv_put_bu2(stream, id) != 0) return -1;
        }
        if (having != nullptr && put_having(view, having, stream) != 0) return -1;
    }
    int norder = count_of(order_by);
    if (norder > 0) {
        if (dbv_put_code(stream, DBV_ORDERBY) != 0 || dbv_put_bu1(stream, norder) != 0) return -1;
        for (int i = 0; i < norder; ++i) {
            int id = item_column(view, order_by[i]->item);
            // An ORDER BY item is its output column index followed by 1 for descending or 0 for
            // ascending.
            if (id < 0 || dbv_put_bu2(stream, id) != 0 || dbv_put_bu1(stream, order_by[i]->desc ? 1 : 0) != 0)
                return -1;
        }
    }
    if (hints != nullptr && put_query_hints(view, hints, stream) != 0) return -1;
    return dbv_put_code(stream, DBV_END_QUERY);
}

namespace {

// Lets put_query_hints decide whether the index kind applies before it writes the number of kinds.
bool index_hint_in_view(const DbView *v, const QpHints *hints) {
    for (const QpListNode *n = hints->index_hints != nullptr ? hints->index_hints->first : nullptr; n != nullptr;
         n = n->next)
        if (table_id_in_view(v, static_cast<const QpIndexHint *>(n->element)->table) >= 0) return true;
    return false;
}

// Expects a non-null index_hints list, which holds because the kind is kept only when
// index_hint_in_view found an entry. Entries for tables outside the view are skipped.
int put_index_hints(const DbView *v, const QpHints *hints, Stream *s) {
    for (const QpListNode *n = hints->index_hints->first; n != nullptr; n = n->next) {
        const auto *e = static_cast<const QpIndexHint *>(n->element);
        int position = table_id_in_view(v, e->table);
        if (position < 0) continue;
        // Positions are sent one higher because a zero byte ends the list: the table at position 0
        // goes out as 1.
        if (dbv_put_bu1(s, position + 1) != 0 || dbv_put_bu1(s, e->direction) != 0 || dbv_put_bu1(s, e->count) != 0)
            return -1;
        for (int i = 0; i < e->count; ++i)
            if (dbv_put_bu1(s, e->index[i]) != 0) return -1;
    }
    return dbv_put_bu1(s, 0);
}

// Writes only the value; the caller has already written the kind byte. A kind without a case here
// has no value after that byte.
int put_hint(const DbView *v, const QpHints *hints, int kind, Stream *s) {
    switch (kind) {
        case HINT_INDEX:
            return put_index_hints(v, hints, s);
        case HINT_RDS_FULL:
            return dbv_put_bu4(s, static_cast<uint32_t>(hints->rds_full));
        case HINT_ARRAY_FETCH:
            return dbv_put_bu1(s, hints->array_fetch);
        case HINT_ARRAY_SIZE:
            return dbv_put_bu4(s, static_cast<uint32_t>(hints->array_size));
        case HINT_ROW_MODE:
            return dbv_put_bu1(s, hints->row_mode);
        case HINT_STRING:
            return dbv_put_text(s, hints->string != nullptr ? hints->string : "");
        case HINT_ORDERED:
            for (int i = 0; v->tables != nullptr && v->tables[i] != nullptr; ++i)
                if (dbv_put_bu1(s, v->tables[i]->number) != 0) return -1;
            return 0;
        default:
            return 0;
    }
}

}  // namespace

int put_query_hints(DbView *view, QpHints *hints, Stream *stream) {
    // Works on a local copy, so dropping the index kind leaves the shared hints unchanged. It must
    // be dropped before the count is written, as the popcount has to equal the number of kinds the
    // loop sends: a mask of 0x05 gives a count of 2, then kinds 0 and 2.
    int kinds = hints->kinds & 0xff;
    // Index hints for tables of other views are not the driver's: the kind is left out.
    if ((kinds & (1 << HINT_INDEX)) && !index_hint_in_view(view, hints)) kinds &= ~(1 << HINT_INDEX);
    if (dbv_put_code(stream, DBV_HINTS) != 0 || dbv_put_bu1(stream, __builtin_popcount(kinds)) != 0) return -1;
    for (int kind = 0; kind < 8; ++kind) {
        if (!(kinds & (1 << kind))) continue;
        if (dbv_put_bu1(stream, kind) != 0 || put_hint(view, hints, kind, stream) != 0) return -1;
    }
    return 0;
}
