// Select items, aggregates, GROUP BY, HAVING and ORDER BY of classic queries.
#include "qpc_select.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "qp_oper.h"
#include "qp_trace.h"
#include "qp_types.h"
#include "qpc_operands.h"
#include "qpc_tables.h"
#include "qpd/qpd.h"

namespace {

// Turns the select list and the clauses around it into records that point at tables and dictionary
// columns. Once the tables are known, complete_select1 walks the list, replaces star items by
// column items, resolves each name and then regroups the list. GROUP BY, HAVING and ORDER BY find
// their items by the pointer stored in item->column, so they depend on that step having run. What
// the pointer refers to follows from the item: a QpcCol for a plain column, a QpcTable for a table
// item, a QpcHaving for an aggregate. Misuse is reported through sql_error, after which the code
// still runs on, so callers must cope with null results and unresolved items.
constexpr int kKindAggrMask = QSEL_KIND_MASK | QSEL_AGGR_MASK;

char *save(const char *text) { return text != nullptr ? mal_strsave(text, MAL_ID, Qpc_top->mal_id) : nullptr; }

QpcTable *table_by_name(QpcQuery *query, const char *name) {
    QpcTable *t = qpc_table(query, name, name, 1, nullptr);
    if (t == nullptr) t = qpc_table(query, name, name, 6, nullptr);
    return t;
}

// Generated item names: the column part, prefixed when the table is named apart from its DD table.
std::string item_name(const QpcTable *table, const _dd_column *column) {
    // Dictionary names may carry their table as a prefix, so the part after the dot is taken:
    // "tbl.col" of a table named "x" gives "x.col", and plain "col" when the table keeps its
    // dictionary name.
    const char *dot = strchr(column->name, '.');
    std::string part = dot != nullptr ? dot + 1 : column->name;
    if (strcmp(table->name, table->dd->name) != 0) return std::string(table->name) + "." + part;
    return part;
}

// Ties the item to its column use and copies type and size from the dictionary. Setting
// QSEL_RESOLVED here keeps complete_select1 from looking the name up again.
void resolve_column_item(QpcSelPart *item, QpcCol *col) {
    item->column = col;
    item->type = col->column->type;
    item->size = static_cast<int16_t>(col->column->size);
    item->flags |= QSEL_RESOLVED;
    col->table->flags |= QTBL_SELECTED;
    const char *dot = strchr(col->column->name, '.');
    if (strcmp(dot != nullptr ? dot + 1 : col->column->name, "_compnr") == 0) {
        item->flags |= QSEL_COMPNR;
        col->table->flags |= QTBL_COMPNR_SELECTED;
    }
}

// With `unique` set, an item already in the list is reused instead of appending a second one for
// the same name.
void add_column_item(QpcQuery *query, QpcTable *table, _dd_column *column, int flags, bool unique) {
    std::string name = item_name(table, column);
    QpcSelPart *item = unique ? make_unique_select(query, name.c_str(), flags) : make_select(name.c_str(), flags);
    if (item == nullptr) return;
    if (!unique) add_select(query, item, nullptr);
    // The column use is taken from the table directly, not searched by name, because a bare
    // generated name could exist in several tables of the query.
    QpcCol *col = qpc_column(table, column);
    if (col != nullptr) resolve_column_item(item, col);
    // A reused item was matched on kind and aggregate alone, so the remaining flags have to be
    // merged in here.
    item->flags |= flags;
}

// The hidden _compnr and _dlock items of an expanded table.
void add_hidden_item(QpcQuery *query, QpcTable *table, const char *column, int flags, bool unique) {
    bool prefixed = strcmp(table->name, table->dd->name) != 0;
    _dd_column *c = ddcolumn_by_ddtable(table->dd, column);
    if (c == nullptr && !prefixed) return;
    std::string name = prefixed ? std::string(table->name) + "." + column : column;
    QpcSelPart *item = unique ? make_unique_select(query, name.c_str(), flags) : make_select(name.c_str(), flags);
    if (item == nullptr) return;
    if (!unique) add_select(query, item, nullptr);
    item->flags |= flags;
    if (c != nullptr) resolve_column_item(item, qpc_column(table, c));
}

void select_all_columns(QpcQuery *query, QpcTable *table) {
    // Searching for existing items is needed only if something of this table was selected before;
    // otherwise each column is appended at once.
    bool unique = (table->flags & QTBL_SELECTED) != 0;
    const _dd_table *dd = table->dd;
    for (int i = 0; i < dd->ncolumns; ++i) {
        _dd_column *c = &dd->columns[i];
        // Combined columns repeat data of their children, and the columns that are not stored or
        // count references are no part of the expansion.
        if (c->type == DD_COMBINED || (c->flags & DDC_NOT_STORED) || c == dd->refcnt_up_column ||
            c == dd->refcnt_down_column)
            continue;
        const char *dot = strchr(c->name, '.');
        const char *part = dot != nullptr ? dot + 1 : c->name;
        // These two are left to add_hidden_item below, which gives them their own flags and takes
        // _dlock only for a table read FOR UPDATE.
        if (strcmp(part, "_compnr") == 0 || strcmp(part, "_dlock") == 0) continue;
        add_column_item(query, table, c, QSEL_COLUMN, unique);
    }
    add_hidden_item(query, table, "_compnr", QSEL_COMPNR | QSEL_COLUMN, unique);
    if (table->flags & QTBL_FOR_UPDATE) add_hidden_item(query, table, "_dlock", QSEL_DLOCK | QSEL_COLUMN, unique);
    table->flags |= QTBL_SELECTED | QTBL_COMPNR_SELECTED;
}

void expand_table_item(QpcQuery *query, QpcSelPart *item, QpcTable *table) {
    if (item->into != nullptr) sql_error("'%s.*' can not be bound to external variable", item->name);
    // A table is expanded once per query. A second item for the same table stays unresolved,
    // without column or size, and no second row buffer is allocated.
    if (table->flags & QTBL_EXPANDED) return;
    select_all_columns(query, table);
    // The buffer holds one whole record of the table, zeroed, and lives under the memory id of the
    // top query.
    table->row = mal_allocater(table->dd->row_size, MAL_ID | MAL_ZERO, Qpc_top->mal_id);
    item->column = table;
    item->size = static_cast<int16_t>(table->dd->row_size);
    item->flags |= QSEL_RESOLVED;
    table->flags |= QTBL_EXPANDED;
}

// Adds one item per child column, skipping children that are already in the list. Only the array
// from list_all_columns is released, not the columns it points to.
void select_combined_column(QpcQuery *query, QpcCol *col) {
    _dd_column **children = list_all_columns(nullptr, col->column->children);
    if (children == nullptr) return;
    for (_dd_column **c = children; *c != nullptr; ++c) add_column_item(query, col->table, *c, QSEL_COLUMN, true);
    mal_free(children);
}

// Checks the argument, settles the result type and links the item to the aggregate record that
// qpc_grp_column keeps per table. After an error the item stays unresolved.
void resolve_aggregate(QpcQuery *query, QpcSelPart *item, int aggr) {
    if (aggr == QSEL_COUNT) {
        if (item->name != nullptr) {
            // COUNT needs a table, not a column: "t.c" is cut to "t", the table is looked up, and
            // the name is then dropped.
            std::string name = item->name;
            size_t dot = name.find('.');
            if (dot != std::string::npos) name.resize(dot);
            if (table_by_name(query, name.c_str()) == nullptr) {
                sql_error("Unknown table '%s'", name.c_str());
                return;
            }
            item->name = nullptr;
        }
        if (query->tables == nullptr) {
            sql_error("COUNT() requires argument or FROM clause");
            return;
        }
        item->type = DD_INT32;
        item->size = 4;
        // The rows are counted through the head of the table list, whichever table was named. No
        // column is passed because qpc_grp_column chooses one itself for COUNT.
        item->column = qpc_grp_column(query->tables, nullptr, QSEL_COUNT);
        item->flags |= QSEL_RESOLVED;
        query->tables->flags |= QTBL_SELECTED;
        return;
    }
    // The last argument lets a dotted name bring in its table: "t.c" adds t to the query when it
    // is not there yet.
    QpcCol *col = _search_col(query, item->name, 0, 1);
    if (col == nullptr) return;
    const _dd_column *c = col->column;
    if (c->type == DD_COMBINED) {
        sql_error("Can not apply aggregate function to combined column '%s'", item->name);
        return;
    }
    if (c->dept > 1) {
        sql_error("Can not apply aggregate function to array column '%s'", item->name);
        return;
    }
    if (c->type == DD_BLOB) {
        sql_error("Unsupported use of BLOB column '%s'", item->name);
        return;
    }
    // MIN and MAX return a value of the column, so its type and size carry over. The other
    // functions compute a new value: integer kinds give a 4-byte DD_INT32, floating kinds an
    // 8-byte DD_DOUBLE, and anything else is refused.
    if (aggr == QSEL_MIN || aggr == QSEL_MAX) {
        item->type = c->type;
        item->size = static_cast<int16_t>(c->size);
    } else {
        int fine = kfxtype_to_type(c->type);
        if (fine == QPT_INTEGER) {
            item->type = DD_INT32;
            item->size = 4;
        } else if (fine == QPT_DOUBLE) {
            item->type = DD_DOUBLE;
            item->size = 8;
        } else {
            sql_error("Type incompatibility for %s (type %d expected [NUMBER])", aggr == QSEL_SUM ? "SUM" : "AVG",
                      fine);
            return;
        }
    }
    item->column = qpc_grp_column(col->table, col, aggr);
    item->flags |= QSEL_RESOLVED;
    col->table->flags |= QTBL_SELECTED;
}

// Dispatches on the kind first and the aggregate second; what remains is a plain column name.
void resolve_item(QpcQuery *query, QpcSelPart *item) {
    int kind = item->flags & QSEL_KIND_MASK;
    int aggr = item->flags & QSEL_AGGR_MASK;
    if (kind == QSEL_TABLE_ALL) {
        QpcTable *t = table_by_name(query, item->name);
        if (t == nullptr)
            sql_error("Unknown table '%s'", item->name);
        else
            expand_table_item(query, item, t);
        return;
    }
    if (aggr != 0) {
        if (aggr < QSEL_COUNT || aggr > QSEL_EXISTS_ITEM) QP_ILLEGAL_CONDITION();
        resolve_aggregate(query, item, aggr);
        return;
    }
    QpcCol *col = _search_col(query, item->name, 0, 1);
    if (col == nullptr) return;
    if (col->column->type == DD_BLOB) {
        sql_error("Unsupported use of BLOB column '%s'", item->name);
    } else if (col->column->type == DD_COMBINED) {
        // The combined item itself gets no type or size; the items added for its children carry
        // the data. It keeps the column pointer so that it can still be found by column.
        item->flags |= QSEL_RESOLVED;
        select_combined_column(query, col);
        item->column = col;
    } else {
        resolve_column_item(item, col);
    }
}

// A column item naming a table of the query or of the dictionary stands for all its columns.
bool names_table(QpcQuery *query, const QpcSelPart *item) {
    if (item->name == nullptr || strchr(item->name, '.') != nullptr) return false;
    for (QpcTable *t = query->tables; t != nullptr; t = t->next)
        if (strcmp(t->name, item->name) == 0) return true;
    // Most names tested here are ordinary columns, for which the dictionary lookup fails. The
    // error number and log destination are put back so that such a miss leaves no trace for the
    // caller.
    int saved_errno = kfx_errno;
    int saved_dest = log_set_dest(0);
    bool found = ddtable(item->name) != nullptr;
    log_set_dest(saved_dest);
    kfx_errno = saved_errno;
    return found;
}

void print_select(const QpcQuery *query, const char *title) {
    qpdump(0, "%s", title);
    qpdump(0, "Select list of %p:\n", static_cast<const void *>(query));
    for (const QpcSelPart *s = query->sel; s != nullptr; s = s->next)
        qpdump(1, "%s flags 0%o type %d size %d\n", s->name != nullptr ? s->name : "<nil>", s->flags, s->type, s->size);
}

// Column and aggregate items, one-table items, delayed-lock items, all-tables items.
int item_group(const QpcSelPart *s) {
    int kind = s->flags & QSEL_KIND_MASK;
    if (kind == QSEL_COLUMN) return (s->flags & QSEL_DLOCK) ? 2 : 0;
    if (kind == QSEL_TABLE_ALL) return 1;
    if (kind == QSEL_ALL) return 3;
    qpdump(0, "Unexpected flag %d in SELECT\n", s->flags);
    return 3;
}

// Distributes the items over four lists and joins them again, keeping the order within each group.
// For example a, t.*, b becomes a, b, t.*.
void reorder_select(QpcQuery *query) {
    QpcSelPart *heads[4] = {};
    // Each entry points at the link that the next item of its group is to be stored in, at first
    // the head itself.
    QpcSelPart **tails[4] = {&heads[0], &heads[1], &heads[2], &heads[3]};
    for (QpcSelPart *s = query->sel, *next; s != nullptr; s = next) {
        next = s->next;
        s->next = nullptr;
        int g = item_group(s);
        *tails[g] = s;
        tails[g] = &s->next;
    }
    // The fourth group holds the all-tables items, which deliver no data of their own; a list with
    // nothing else has no result.
    if (heads[0] == nullptr && heads[1] == nullptr && heads[2] == nullptr)
        sql_error("After expansion SELECT must contain at least one item");
    QpcSelPart **tail = &query->sel;
    for (int g = 0; g < 4; ++g) {
        *tail = heads[g];
        // For an empty group the link just receives null and the next filled group overwrites it,
        // so the list ends properly whichever groups are empty.
        if (heads[g] != nullptr) tail = tails[g];
    }
}

// Positions start at 1 and count only items marked QSEL_WRITTEN, so generated items do not shift
// them. Position 0 or one past the end gives null.
QpcSelPart *written_item(QpcQuery *query, int position) {
    int n = 0;
    for (QpcSelPart *s = query->sel; s != nullptr; s = s->next)
        if ((s->flags & QSEL_WRITTEN) && ++n == position) return s;
    return nullptr;
}

// Compares column pointers, which works because qpc_column keeps a single record per table and
// dictionary column. `flags` must hold exactly under `mask`, so bits in the mask but not in
// `flags` have to be clear.
QpcSelPart *item_of_column(QpcQuery *query, const QpcCol *col, int mask, int flags) {
    for (QpcSelPart *s = query->sel; s != nullptr; s = s->next)
        if ((s->flags & mask) == flags && s->column == col) return s;
    return nullptr;
}

// Looks in this query alone: enclosing queries are not searched and no table is added, unlike the
// lookup for select items.
QpcCol *own_column(QpcQuery *query, const char *name) {
    QpcCol *col = _search_col(query, name, 0, 0);
    if (col != nullptr && col->column->type == DD_BLOB) {
        sql_error("Unsupported use of BLOB column '%s'", name);
        return nullptr;
    }
    return col;
}

// Appends at the end, so the first ORDER BY item stays the most significant one.
void add_orderby(QpcQuery *query, QpcSelPart *item, int desc) {
    auto *o = qpc_new<QpcOrderBy>();
    if (o == nullptr) return;
    o->item = item;
    o->desc = static_cast<int16_t>(desc);
    QpcOrderBy **tail = &query->order_by;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = o;
}

}  // namespace

QpcSelPart *make_select(const char *name, int flags) {
    auto *s = qpc_new<QpcSelPart>();
    if (s == nullptr) return nullptr;
    s->name = save(name);
    s->flags = flags;
    return s;
}

// A null item is ignored, so the result of a failed make_select can be passed straight in.
// Appending at the tail also matters to complete_select1, which reaches new items while it walks
// the list.
void add_select(QpcQuery *query, QpcSelPart *item, const char *into) {
    if (item == nullptr) return;
    if (into != nullptr) item->into = save(into);
    QpcSelPart **tail = &query->sel;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = item;
}

// An item with an INTO variable is never reused, since it is bound to that variable. Comparing the
// aggregate as well keeps MIN(x) apart from plain x.
QpcSelPart *make_unique_select(QpcQuery *query, const char *name, int flags) {
    for (QpcSelPart *s = query->sel; s != nullptr; s = s->next)
        if (s->into == nullptr && (s->flags & kKindAggrMask) == (flags & kKindAggrMask) &&
            (s->name == nullptr || (name != nullptr && strcmp(s->name, name) == 0)))
            return s;
    QpcSelPart *s = make_select(name, flags);
    add_select(query, s, nullptr);
    return s;
}

_dd_column *get_dummy_col_for_table(const QpcTable *table) {
    char name[16];
    for (char letter : {'u', 'd'}) {
        snprintf(name, sizeof name, "%s%c", "Refcnt", letter);
        _dd_column *c = ddcolumn_by_ddtable(table->dd, name);
        if (c != nullptr) return c;
    }
    // With neither reference counter nor a usable key the result is null, and the COUNT record is
    // then made without a column.
    if (table->dd->nkeys > 0 && table->dd->keys[0].parts != nullptr) return table->dd->keys[0].parts[0];
    return nullptr;
}

// Equal uses in the select list, HAVING and GROUP BY share one record per table, column and
// function; function 0 stands for the plain group column. For COUNT the caller's column is
// replaced, so a table has a single COUNT record.
QpcHaving *qpc_grp_column(QpcTable *table, QpcCol *col, int func) {
    if (func == QSEL_COUNT) {
        _dd_column *dummy = get_dummy_col_for_table(table);
        col = dummy != nullptr ? qpc_column(table, dummy) : nullptr;
    }
    for (QpcHaving *h = table->aggrs; h != nullptr; h = h->next)
        if (h->col == col && h->func == func) return h;
    auto *h = qpc_new<QpcHaving>();
    if (h == nullptr) return nullptr;
    h->col = col;
    h->func = static_cast<int16_t>(func);
    h->next = table->aggrs;
    table->aggrs = h;
    return h;
}

void complete_select1(QpcQuery *query) {
    // A table read FOR UPDATE needs its whole row, so a table item is added even if the select
    // list does not mention it. This has to precede the walk, which expands the item.
    for (QpcTable *t = query->tables; t != nullptr; t = t->next)
        if (t->flags & QTBL_FOR_UPDATE) make_unique_select(query, t->name, QSEL_TABLE_ALL);
    // The list grows during this walk: items appended by an expansion are visited too, and those
    // resolved when they were made are passed over by the last test.
    for (QpcSelPart *s = query->sel; s != nullptr; s = s->next) {
        int kind = s->flags & QSEL_KIND_MASK;
        // The all-tables item adds one table item per table and stays in the list itself; the walk
        // reaches and expands the new items later.
        if (kind == QSEL_ALL) {
            for (QpcTable *t = query->tables; t != nullptr; t = t->next) {
                QpcSelPart *item = make_select(t->name, QSEL_TABLE_ALL);
                add_select(query, item, nullptr);
            }
            continue;
        }
        // A bare name that is a table becomes a table item, with its other flags kept. COUNT is
        // left out because its argument names a table anyway.
        if (kind == QSEL_COLUMN && (s->flags & QSEL_AGGR_MASK) != QSEL_COUNT && names_table(query, s))
            s->flags = (s->flags & ~QSEL_KIND_MASK) | QSEL_TABLE_ALL;
        if (!(s->flags & QSEL_RESOLVED)) resolve_item(query, s);
    }
    if (Qpc_debug & QP_TRACE_TREE) print_select(query, "Select after complete_select1(0):\n");
    // Relinks every item, so it must wait until the walk above has finished.
    reorder_select(query);
    if (Qpc_debug & QP_TRACE_TREE) print_select(query, "Select after complete_select1(1):\n");
}

void complete_select2(QpcQuery *query) {
    // The aggregate records of the tables hold the select list's and HAVING's aggregates: an
    // average of either is finished with the count of its group.
    bool avg = false;
    bool count = false;
    for (const QpcTable *t = query->tables; t != nullptr; t = t->next)
        for (const QpcHaving *h = t->aggrs; h != nullptr; h = h->next) {
            avg |= h->func == QSEL_AVG;
            count |= h->func == QSEL_COUNT;
        }
    // A COUNT on any table of the query serves. The added record belongs to the head table and
    // gets no select item, so the result list does not change.
    if (avg && !count && query->tables != nullptr) {
        qpc_grp_column(query->tables, nullptr, QSEL_COUNT);
        if (Qpc_debug & QP_TRACE_TREE) print_select(query, "Select COUNT() added\n");
    }
}

// The column must appear in the select list as an item marked QSEL_WRITTEN; a column that got
// there through expansion is refused.
void make_groupby(QpcQuery *query, const char *name) {
    QpcCol *col = own_column(query, name);
    if (col == nullptr) return;
    QpcSelPart *item = item_of_column(query, col, 0x78, QSEL_WRITTEN | QSEL_COLUMN);
    if (item == nullptr) {
        sql_error("Illegal GROUP BY argument: %s", name);
        return;
    }
    qpc_grp_column(col->table, col, 0);
    if (item->flags & QSEL_GROUP_BY) {
        sql_error("Duplicate entry '%s' in GROUP BY", name);
        return;
    }
    // check_group_ident later reads this mark, and it also exposes a name given twice.
    item->flags |= QSEL_GROUP_BY;
    auto *g = qpc_new<QpcGroupBy>();
    if (g == nullptr) return;
    g->item = item;
    QpcGroupBy **tail = &query->group_by;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = g;
}

// Must run after the GROUP BY names are processed. It does not stop at the first offender: SELECT
// a, b, c with GROUP BY a reports both b and c. Aggregates and generated items pass.
void check_group_ident(QpcQuery *query) {
    if (!(query->flags & QQ_GROUPED)) return;
    if (query->flags & QQ_FOR_UPDATE) {
        sql_error("FOR UPDATE not allowed in GROUP BY query.");
    } else {
        for (QpcTable *t = query->tables; t != nullptr; t = t->next)
            if (t->flags & QTBL_FOR_UPDATE) sql_error("FOR UPDATE (table %s) not allowed in GROUP BY query.", t->name);
    }
    for (QpcSelPart *s = query->sel; s != nullptr; s = s->next) {
        if (!(s->flags & QSEL_WRITTEN)) continue;
        int kind = s->flags & QSEL_KIND_MASK;
        if (kind == QSEL_ALL)
            sql_error("SELECT * prohibited in GROUP BY query");
        else if (kind == QSEL_TABLE_ALL)
            sql_error("SELECT %s.* prohibited in GROUP BY query", s->name);
        else if ((s->flags & QSEL_AGGR_MASK) == 0 && !(s->flags & QSEL_GROUP_BY))
            sql_error("Column '%s' is not used as group identifier", s->name);
    }
}

// Without a name the head table of the query is used. With COUNT a name merely selects the table.
QpOperand *having_function(QpcQuery *query, int func, const char *name) {
    QpcTable *table = query->tables;
    QpcCol *col = nullptr;
    if (name != nullptr) {
        col = own_column(query, name);
        if (col == nullptr) return nullptr;
        table = col->table;
        if (func != QSEL_COUNT) {
            bool found = false;
            // The column must already be aggregated in the select list, but the function is not
            // compared; a different one gets its own record in the call below. The cast holds
            // because aggregate items store a QpcHaving.
            for (const QpcSelPart *s = query->sel; s != nullptr && !found; s = s->next)
                found = (s->flags & QSEL_AGGR_MASK) >= QSEL_MIN && (s->flags & QSEL_AGGR_MASK) <= QSEL_SUM &&
                        s->column != nullptr && static_cast<QpcHaving *>(s->column)->col == col;
            if (!found) {
                sql_error("Illegal column for HAVING: '%s'", name);
                return nullptr;
            }
        }
    }
    if (table == nullptr) return nullptr;
    return make_pointer_operand(QPC_HAVING, qpc_grp_column(table, col, func));
}

void make_orderby(QpcQuery *query, const char *arg, int desc) {
    // A leading digit means a position in the select list, anything else a column name.
    if (isdigit(static_cast<unsigned char>(arg[0]))) {
        QpcSelPart *item = written_item(query, atoi(arg));
        if (item == nullptr) {
            sql_error("Illegal ORDER BY <nr> argument: %s", arg);
            return;
        }
        if ((item->flags & QSEL_KIND_MASK) != QSEL_COLUMN) {
            sql_error("Illegal type of ORDER BY argument: %s", arg);
            return;
        }
        if (item->type == DD_BLOB) {
            sql_error("Unsupported use of BLOB column '%s'", item->name);
            return;
        }
        add_orderby(query, item, desc);
        return;
    }
    QpcCol *col = own_column(query, arg);
    if (col == nullptr) return;
    if (col->column->type == DD_COMBINED) {
        _dd_column **children = list_all_columns(nullptr, col->column->children);
        if (children == nullptr) return;
        // Sorting by a combined column means sorting by each child in turn, in the same direction.
        // Names are qualified with the query's table name, so a child "tbl.a" of table "x" is
        // looked up as "x.a".
        for (_dd_column **c = children; *c != nullptr; ++c) {
            const char *dot = strchr((*c)->name, '.');
            std::string name = std::string(col->table->name) + "." + (dot != nullptr ? dot + 1 : (*c)->name);
            make_orderby(query, name.c_str(), desc);
        }
        mal_free(children);
        return;
    }
    // Any resolved plain item will do, including one generated by expanding "t.*"; a column absent
    // from the select list is an error.
    QpcSelPart *item =
        item_of_column(query, col, QSEL_KIND_MASK | QSEL_AGGR_MASK | QSEL_RESOLVED, QSEL_COLUMN | QSEL_RESOLVED);
    if (item == nullptr) {
        sql_error("Illegal ORDER BY argument: %s", arg);
        return;
    }
    add_orderby(query, item, desc);
}

QpcSelPart *make_table_star_select(const char *text) {
    std::string name = text;
    // Cuts the last two characters, so "t.*" becomes "t".
    if (name.size() >= 2) name.resize(name.size() - 2);
    return make_select(name.c_str(), QSEL_WRITTEN | QSEL_TABLE_ALL);
}

void add_set_spec(QpcQuery *query, const char *name, QpOperand *value) {
    int reported = 0;
    // Enclosing queries are searched as well. `reported` tells an error already given from a plain
    // miss, so that one mistake yields one message.
    QpcCol *col = find_col(query, name, 1, &reported);
    if (col == nullptr) {
        if (!reported) sql_error("Unknown column '%s'", name);
        return;
    }
    if (col->column->type == DD_COMBINED) {
        sql_error("Combined columns are not supported in the SET clause");
        return;
    }
    if (col->column->dept > 1) {
        sql_error("Array columns are not supported in the SET clause");
        return;
    }
    // A temporary operand for the column lets the ordinary type check compare both sides of the
    // assignment.
    QpOperand column_operand = {};
    column_operand.kind = QPC_COL;
    column_operand.val.col = col;
    if (value != nullptr) qpc_type_check(&column_operand, value, 1);
    auto *assignment = qpc_new<QpcSetSpec>();
    if (assignment == nullptr) return;
    assignment->col = col;
    assignment->value = value;
    // Assignments are put in front, so the list runs in reverse order of the calls.
    assignment->next = query->set;
    query->set = assignment;
}
