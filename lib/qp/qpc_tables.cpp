// Tables and columns of the classic tree.
#include "qpc_tables.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qp_oper.h"
#include "qp_trace.h"
#include "qpc_callbacks.h"
#include "qpc_operands.h"
#include "qpc_select.h"
#include "dbc/kfx_key_choice.h"
#include "qpd/qpd.h"

namespace {

// Maps names in a query to table and column records and builds operands from them. qpc_table finds
// or adds the table, and qpc_column keeps one record per dictionary column, which lets other code
// compare columns by pointer. Column lookup starts in the query itself and can continue through
// its parents; a `reported` flag separates an error already shown from a simple miss that may be
// tried elsewhere. The operand builders at the end rest on this lookup and also handle combined
// columns and braced lists, which are matched against an index where possible.
QpcTable *find_table(QpcQuery *query, const char *name) {
    for (QpcTable *t = query->tables; t != nullptr; t = t->next)
        if (strcmp(t->name, name) == 0) return t;
    return nullptr;
}

// Steps 2-4 of the lookup in one query; *reported is set after a report.
QpcCol *search_in_query(QpcQuery *query, const char *name, int *reported) {
    const char *dot = strchr(name, '.');
    if (dot != nullptr) {
        std::string prefix(name, static_cast<size_t>(dot - name));
        QpcTable *t = find_table(query, prefix.c_str());
        // An unknown prefix is no error yet, since an enclosing query may have the table. Once the
        // prefix matches, a missing column is final and is reported.
        if (t == nullptr) return nullptr;
        _dd_column *c = ddcolumn_by_ddtable(t->dd, dot + 1);
        if (c == nullptr) {
            sql_error("Table '%s' has no column '%s'", prefix.c_str(), dot + 1);
            *reported = 1;
            return nullptr;
        }
        qpc_where_used(c->name, 3);
        return qpc_column(t, c);
    }
    QpcTable *found_table = nullptr;
    _dd_column *found = nullptr;
    // The scan goes on after a hit, because a second table with the same column makes the bare
    // name ambiguous.
    for (QpcTable *t = query->tables; t != nullptr; t = t->next) {
        _dd_column *c = ddcolumn_by_ddtable(t->dd, name);
        if (c == nullptr) continue;
        if (found != nullptr) {
            sql_error("Column '%s' not uniquely defined ('%s' and '%s')", name, found->name, c->name);
            *reported = 1;
            return nullptr;
        }
        found = c;
        found_table = t;
    }
    if (found == nullptr) return nullptr;
    qpc_where_used(found->name, 3);
    return qpc_column(found_table, found);
}

}  // namespace

// The mode bits choose the steps: search, then add, with a message for an unknown table only if
// QTM_REPORT is set. A query that is FOR UPDATE as a whole passes this on to each table it looks
// up or adds.
QpcTable *qpc_table(QpcQuery *query, const char *dd_name, const char *name, int mode, const char *using_var) {
    if (query->flags & QQ_FOR_UPDATE) mode |= QTM_FOR_UPDATE;
    if (mode & QTM_SEARCH) {
        QpcTable *t = find_table(query, name);
        if (t != nullptr) {
            if (mode & QTM_FOR_UPDATE) table_for_update(query, t, using_var);
            return t;
        }
    }
    if (!(mode & QTM_ADD)) return nullptr;
    _dd_table *dd = ddtable(dd_name);
    if (dd == nullptr) {
        if (mode & QTM_REPORT) sql_error("Unknown table '%s'", dd_name);
        return nullptr;
    }
    if (Qpc_debug & QP_TRACE_TREE) qpdump(0, "Table added: '%s' (DD '%s')\n", name, dd_name);
    auto *t = qpc_new<QpcTable>();
    if (t == nullptr) return nullptr;
    t->dd = dd;
    // The dictionary's string is shared when the names agree; any other name is copied.
    t->name = strcmp(dd->name, name) == 0 ? dd->name : mal_strsave(name, MAL_ID, Qpc_top->mal_id);
    t->query = query;
    // Numbers follow the order of adding while the list runs newest first: after adding a and then
    // b, a has 0, b has 1, and b is the head.
    t->number = query->table_count++;
    t->next = query->tables;
    query->tables = t;
    qpc_where_used(dd_name, 2);
    if (mode & QTM_FOR_UPDATE) table_for_update(query, t, using_var);
    return t;
}

void table_for_update(QpcQuery *, QpcTable *table, const char *) { table->flags |= QTBL_FOR_UPDATE; }

QpcCol *qpc_column(QpcTable *table, _dd_column *column) {
    for (QpcCol *c = table->cols; c != nullptr; c = c->next)
        if (c->column == column) return c;
    auto *c = qpc_new<QpcCol>();
    if (c == nullptr) return nullptr;
    c->table = table;
    c->column = column;
    c->next = table->cols;
    table->cols = c;
    return c;
}

// Steps 1-5 of the lookup; null without a report when no query has the column.
QpcCol *find_col(QpcQuery *query, const char *name, int enclosing, int *reported) {
    // The query is first assumed to use a column of its own. A miss in it switches the mark to
    // correlated below, and that mark stays for later lookups.
    if (!(query->flags & QQ_CORRELATED)) query->flags |= QQ_OWN_COLUMN;
    for (QpcQuery *q = query; q != nullptr; q = enclosing ? q->parent : nullptr) {
        QpcCol *c = search_in_query(q, name, reported);
        // A reported error ends the search, so an ambiguous name is not looked for in the parents.
        if (*reported || c != nullptr) return c;
        if (q == query) query->flags = (query->flags & ~QQ_OWN_COLUMN) | QQ_CORRELATED;
    }
    return nullptr;
}

QpcCol *_search_col(QpcQuery *query, const char *name, int enclosing, int add_table) {
    int reported = 0;
    QpcCol *found = find_col(query, name, enclosing, &reported);
    if (found != nullptr || reported) return found;
    const char *dot = strchr(name, '.');
    if (add_table && dot != nullptr) {
        std::string prefix(name, static_cast<size_t>(dot - name));
        // No search is needed before adding: had the prefix named a table of this query, the
        // lookup above would have found the column or reported it.
        QpcTable *t = qpc_table(query, prefix.c_str(), prefix.c_str(), QTM_ADD, nullptr);
        _dd_column *c = t != nullptr ? ddcolumn(name) : nullptr;
        if (c != nullptr) {
            // The failed lookup marked the query as correlated, but the column now belongs to one
            // of its own tables, so the marks are swapped back.
            query->flags = (query->flags & ~QQ_CORRELATED) | QQ_OWN_COLUMN;
            qpc_where_used(c->name, 3);
            return qpc_column(t, c);
        }
    }
    sql_error("Unknown column '%s'", name);
    return nullptr;
}

// Pairs the combined column with a list of operands for its children. If no child list can be had,
// the operand is returned with no children.
QpOperand *make_comb_col(QpcCol *col) {
    auto *pair = qpc_new<QpcCombColRec>();
    QpOperand *op = make_pointer_operand(QPC_COMB_COL, pair);
    if (pair == nullptr || op == nullptr) return nullptr;
    pair->column = make_pointer_operand(QPC_COL, col);
    _dd_column **children = list_all_columns(nullptr, col->column->children);
    if (children == nullptr) return op;
    QpOperandList **tail = &pair->children;
    for (_dd_column **c = children; *c != nullptr; ++c) {
        auto *e = qpc_new<QpOperandList>();
        if (e == nullptr) break;
        e->operand = make_pointer_operand(QPC_COL, qpc_column(col->table, *c));
        *tail = e;
        tail = &e->next;
    }
    mal_free(children);
    return op;
}

namespace {

// The DD columns of a list of plain columns of one table, null-terminated; empty otherwise.
std::vector<_dd_column *> columns_of_one_table(const QpOperandList *list, QpcTable **table) {
    std::vector<_dd_column *> columns;
    *table = nullptr;
    for (const QpOperandList *e = list; e != nullptr; e = e->next) {
        const QpOperand *op = e->operand;
        // A column use without a dictionary column, such as the index record from make_combined,
        // does not count as a plain column.
        if (op == nullptr || op->kind != QPC_COL || op->val.col->column == nullptr) return {};
        if (*table != nullptr && op->val.col->table != *table) return {};
        *table = op->val.col->table;
        columns.push_back(op->val.col->column);
    }
    // The terminator is added only to a list with columns, so that empty() still tells the caller
    // that nothing usable was found.
    if (!columns.empty()) columns.push_back(nullptr);
    return columns;
}

}  // namespace

QpOperand *make_combined(QpOperandList *list) {
    QpcTable *table = nullptr;
    std::vector<_dd_column *> columns = columns_of_one_table(list, &table);
    int kind = KFX_KEY_NONE, count = 0;
    dd_key *index = nullptr;
    if (!columns.empty()) key_for_cols(table->dd, columns.data(), &kind, &count, &index);
    // Without a matching index the list stays as written and is compared as a plain braced list.
    if (kind == KFX_KEY_NONE || index == nullptr) return make_pointer_operand(QPC_COMBINED, list);
    // A column-use record of the index alone, outside the table's column list.
    auto *key = qpc_new<QpcCol>();
    auto *pair = qpc_new<QpcCombColRec>();
    if (key == nullptr || pair == nullptr) return nullptr;
    // key->column is not set: is_braced_list tells this record from a real combined column by that
    // null pointer.
    key->table = table;
    key->index_nr = index->nr;
    key->access_mode = static_cast<uint8_t>(kind);
    key->eq_parts = static_cast<uint8_t>(count);
    pair->column = make_pointer_operand(QPC_COL, key);
    pair->children = list;
    return make_pointer_operand(QPC_COMB_COL, pair);
}

bool is_braced_list(const QpOperand *op) {
    if (op == nullptr) return false;
    if (op->kind == QPC_COMBINED) return true;
    return op->kind == QPC_COMB_COL && op->val.comb_col->column->val.col->column == nullptr;
}

// Fills the caller's operand and returns 0, or returns -1 on failure. Columns come first, so a
// column hides an enum keyword of the same name.
int search_col(QpcQuery *query, QpOperand *operand, const char *name) {
    int reported = 0;
    QpcCol *col = find_col(query, name, 1, &reported);
    if (reported) return -1;
    if (col != nullptr) {
        if (col->column->type == DD_BLOB) {
            sql_error("Unsupported use of BLOB column '%s'", name);
            return -1;
        }
        if (Qpc_top->clause == 2) {
            operand->kind = QPC_HAVING;
            // Function 0 gives the same record that make_groupby uses for this column.
            operand->val.having = qpc_grp_column(col->table, col, 0);
        } else if (col->column->type == DD_COMBINED) {
            // Only the operand itself is copied to the caller; the pair it points to is shared.
            QpOperand *comb = make_comb_col(col);
            if (comb == nullptr) return -1;
            *operand = *comb;
        } else {
            operand->kind = QPC_COL;
            operand->val.col = col;
        }
        return 0;
    }
    int32_t value = 0;
    dd_domain *domain = dddomain_from_enum_keyw(name, &value);
    if (domain != nullptr) {
        auto *e = qpc_new<QpEnumRec>();
        if (e == nullptr) return -1;
        e->domain = domain;
        e->value = value;
        operand->kind = QP_ENUM;
        operand->val.enm = e;
        return 0;
    }
    sql_error("Unknown column '%s'", name);
    return -1;
}

QpOperand *ident_operand(const char *name) {
    auto *op = qpc_new<QpOperand>();
    if (op == nullptr || search_col(cur_query, op, name) != 0) return nullptr;
    return op;
}
