// Reference predicates: one condition per reference step, intermediate tables named
// "%s#%d", the referring table depending on the referred one.
#include "qpc_references.h"

#include <cstring>
#include <string>
#include <vector>

#include "dbc/kfx_key_choice.h"
#include "qp_actions.h"
#include "qp_oper.h"
#include "qp_trace.h"
#include "qp_types.h"
#include "qpc_callbacks.h"
#include "qpc_conditions.h"
#include "qpc_matrix.h"
#include "qpc_operands.h"
#include "qpc_tables.h"
#include "qpd/qpd.h"

// Filled piecemeal by the ref_info calls and taken by make_reference. There is only one, so a
// predicate must be finished before the next begins; otherwise their PATH names would mix.
RefInfo tmp_ref_info;

namespace {

// Both the search limit given to ref_route and a factor in the size of the route array in
// make_dd_ref_expr, so the two stay in step.
constexpr int kMaxStepsPerSegment = 3;
// Longer routes are told apart from missing ones up to this depth; the search grows with
// every step, and deeper ones are reported as unknown.
constexpr int kProbeStepsPerSegment = 6;
constexpr int kReferredBy = 300;
constexpr int kRefersTo = 301;
// Counts on across queries and is not reset here, so two references through the same table get
// different names, such as "T#1" and "T#2".
int g_intermediate_tables = 0;

// Copies the text under the memory id of Qpc_top. The intermediate names are built in local
// strings that end with their loop step, so the tables need a copy that outlives them.
char *kept(const char *text) { return mal_strsave(text, MAL_ID, Qpc_top->mal_id); }

// Matches by dictionary table, not by name. If the query holds the same table twice, the first in
// its list is taken.
QpcTable *query_table_of(QpcQuery *query, const _dd_table *dd) {
    for (QpcTable *t = query->tables; t != nullptr; t = t->next)
        if (t->dd == dd) return t;
    return nullptr;
}

// Matches the name the table has in the query, which can differ from its dictionary name; the
// comparison is case-sensitive.
QpcTable *query_table_named(QpcQuery *query, const char *name) {
    for (QpcTable *t = query->tables; t != nullptr; t = t->next)
        if (strcmp(t->name, name) == 0) return t;
    return nullptr;
}

// The column an operand refers through: its column, or a combined column's own.
QpcCol *operand_column(const QpOperand *op) {
    if (op == nullptr) return nullptr;
    if (op->kind == QPC_COL) return op->val.col;
    // A combined column counts only if its own operand is a plain column with a dictionary entry.
    // Otherwise the result is null, and without FROM make_reference goes straight to an index
    // condition.
    if (op->kind == QPC_COMB_COL) {
        const QpOperand *own = op->val.comb_col->column;
        return own != nullptr && own->kind == QPC_COL && own->val.col->column != nullptr ? own->val.col : nullptr;
    }
    return nullptr;
}

// The referring side as messages name it.
const char *source_name(const RefInfo &ref) {
    if (ref.from != nullptr) return ref.from;
    if (QpcCol *c = operand_column(ref.referrer)) return c->column->name;
    if (ref.referrer != nullptr && ref.referrer->kind == QPC_REF_TABLE) return ref.referrer->val.table->name;
    return "?";
}

// The referred table depends on nothing; the referring one on it (the other way for
// REFERRED BY).
void record_dependency(const RefInfo &ref, QpcTable *referring, QpcTable *referred) {
    // A table that refers to itself gets no entry, since it would otherwise have to wait for
    // itself.
    if (referring == nullptr || referred == nullptr || referring == referred) return;
    if (ref.kind == kReferredBy)
        set_dependency(nullptr, referred, referring, DEP_REFERENCE);
    else
        set_dependency(nullptr, referring, referred, DEP_REFERENCE);
}

// The referred table's key as the left side: its use record marked as a whole unique key.
QpOperand *make_ref_operand(QpcTable *table) {
    // Null when the table has no primary column or the column cannot be entered; the caller then
    // gives up the whole predicate.
    _dd_column *key = table->dd->primary_column;
    QpcCol *col = key != nullptr ? qpc_column(table, key) : nullptr;
    if (col == nullptr) return nullptr;
    // One slot more than the longest column list, for the closing null.
    _dd_column *parts[DD_LIST_MAX + 1];
    list_column_columns(key, parts);
    col->index_nr = 1;
    col->access_mode = 1;
    // All parts of the key count as compared by equality: a combined key of three columns gives 3.
    col->eq_parts = static_cast<uint8_t>(get_nr_columns(parts));
    return key->type == DD_COMBINED ? make_comb_col(col) : make_pointer_operand(QPC_COL, col);
}

// Unlike make_ref_operand, this leaves the index fields of the column's use record alone, because
// the referring side is not looked up by its key.
QpOperand *column_operand(QpcTable *table, _dd_column *column) {
    QpcCol *col = qpc_column(table, column);
    if (col == nullptr) return nullptr;
    return column->type == DD_COMBINED ? make_comb_col(col) : make_pointer_operand(QPC_COL, col);
}

// The operator of one step: the written UNREF mode, "=" for REFERS TO, else by the
// reference's check kind; 0 after a report.
int step_operator(const RefInfo &ref, const dd_ref_node *step) {
    // A written mode comes before the REFERS TO test, so it also replaces "=" there, and it
    // applies to each step of a longer route.
    if (ref.unref_mode != 0) return ref.unref_mode;
    if (ref.kind == kRefersTo) return OP_EQ;
    // Only the two low bits select the operator: a flag of 0x06 gives 2 and so OP_REF_CLRUNREF.
    // The value 0 has no operator and is reported.
    switch (step->flag & 0x03) {
        case 1:
            return OP_REF_SETUNREF;
        case 2:
            return OP_REF_CLRUNREF;
        case 3:
            return OP_REF_CLEAR;
        default:
            sql_error("Unknown refmode %d for reference from '%s' to '%s'", step->flag & 0x03, step->from, step->to);
            return 0;
    }
}

// Compares the operand directly with an index of the named table, without a dictionary route. It
// serves operands that are neither column nor table, and is the fallback of make_dd_ref_expr. The
// table must already be in the query, as it is only searched for here; on the fallback path the
// caller has entered it.
QpExprNode *make_ref_expr(QpcQuery *query, const RefInfo &ref) {
    std::string name = ref.table;
    size_t dot = name.find('.');
    // "orders.key" splits into "orders" and "key". Without a dot the position is npos, and substr
    // returns the whole name.
    std::string table_name = name.substr(0, dot);
    QpcTable *target = query_table_named(query, table_name.c_str());
    if (target == nullptr) {
        sql_error("Unknown table '%s'", table_name.c_str());
        return nullptr;
    }
    _dd_column *column = nullptr;
    if (dot != std::string::npos) {
        std::string part = name.substr(dot + 1);
        column = ddcolumn_by_ddtable(target->dd, part.c_str());
        if (column == nullptr) {
            sql_error("Table '%s' has no column '%s'", table_name.c_str(), part.c_str());
            return nullptr;
        }
        // The column is looked up as a null-terminated list of one. KFX_KEY_NONE means that no
        // index serves it, and the reference is refused.
        _dd_column *list[] = {column, nullptr};
        int kind = KFX_KEY_NONE, count = 0;
        dd_key *index = nullptr;
        key_for_cols(target->dd, list, &kind, &count, &index);
        if (kind == KFX_KEY_NONE) {
            sql_error("REFERENCE allowed for index only");
            return nullptr;
        }
    } else {
        column = ddcolumn_by_ddtable(target->dd, "_index1");
        if (column == nullptr) {
            std::string first_index = std::string(target->dd->name) + "._index1";
            sql_error("Table '%s' has no column '%s'", table_name.c_str(), first_index.c_str());
            return nullptr;
        }
    }
    QpOperand *left = column_operand(target, column);
    QpOperand *right = ref.referrer;
    // A bare operand v becomes the list {v}, so the right side of the condition is a list in
    // either case.
    if (!is_combined(right)) right = make_pointer_operand(QPC_COMBINED, prepend_operand(right, nullptr));
    if (left == nullptr || right == nullptr) return nullptr;
    // A single column against the one value of its list.
    QpOperand *compared = right;
    const QpOperandList *values = combined_list(right);
    // For a single column c and the list {v}, the types of c and v are compared, while the
    // condition itself still receives {v}.
    if (left->kind == QPC_COL && values != nullptr && values->next == nullptr) compared = values->operand;
    if (!qpc_type_check(left, compared, 0)) {
        sql_error("Type incompatibility in REFERENCE");
        return nullptr;
    }
    // Takes effect only on the fallback path, since make_reference sends column operands to
    // make_dd_ref_expr first. Values have no table that could depend on the target.
    if (QpcCol *c = operand_column(ref.referrer)) record_dependency(ref, c->table, target);
    // There is no dictionary step whose check kind could be read, so OP_REF_SETUNREF is the
    // default, for REFERS TO as well.
    return make_condition(left, ref.unref_mode != 0 ? int{ref.unref_mode} : int{OP_REF_SETUNREF}, right);
}

// The source of a dictionary route: its DD table, its column (null for a whole table) and
// its table in the query; false after a report.
bool route_source(QpcQuery *query, const RefInfo &ref, const _dd_table **dd, _dd_column **column, QpcTable **table) {
    *column = nullptr;
    *table = nullptr;
    // A FROM name with a dot is a column, one without is a table. Either way its table must
    // already be in the query; it is not added here.
    if (ref.from != nullptr) {
        if (strchr(ref.from, '.') != nullptr) {
            *column = ddcolumn(ref.from);
            if (*column == nullptr) {
                sql_error("Unknown column '%s'", ref.from);
                return false;
            }
            *dd = ddtable_from_columnname(ref.from);
        } else {
            *dd = ddtable(ref.from);
            if (*dd == nullptr) {
                sql_error("Unknown table '%s'", ref.from);
                return false;
            }
        }
        *table = *dd != nullptr ? query_table_of(query, *dd) : nullptr;
        if (*table == nullptr) {
            sql_error("Unknown table '%s'", ref.from);
            return false;
        }
        return true;
    }
    // Without FROM, make_reference lets only columns and whole tables through to here, so an
    // operand without a column must hold a table.
    if (QpcCol *c = operand_column(ref.referrer)) {
        *column = c->column;
        *table = c->table;
    } else {
        *table = ref.referrer->val.table;
    }
    *dd = (*table)->dd;
    return true;
}

// The steps of a route from the source within limit steps per segment that, with a source
// column, starts at it; else -1.
int route_within(const _dd_table *source, const _dd_column *goal, _dd_column **path, const _dd_column *first,
                 dd_ref_node **route, int limit) {
    int steps = ref_route(source, goal, path, route, 0, limit);
    if (steps <= 0) return -1;
    // Routes are stored from the goal backwards: route[0] arrives at the goal and route[steps - 1]
    // leaves the source. The last entry is therefore the one that must start at the given column.
    if (first != nullptr && strcmp(route[steps - 1]->from, first->name) != 0) return -1;
    return steps;
}

// Whether a route exists that only the step limit refuses: that one is too long, not unknown.
bool route_too_long(const _dd_table *source, const _dd_column *goal, _dd_column **path, const _dd_column *first) {
    // Sized by the probe limit, six slots per segment instead of three, because ref_route stores
    // its steps here. Only whether a route was found is used.
    std::vector<dd_ref_node *> route((QPC_MAX_PATH + 2) * kProbeStepsPerSegment);
    return route_within(source, goal, path, first, route.data(), kProbeStepsPerSegment) > 0;
}

QpExprNode *make_dd_ref_expr(QpcQuery *query, const RefInfo &ref) {
    // Enters the table if the query lacks it, so it may be named in the reference alone. This
    // comes before the fallback to make_ref_expr, which only searches.
    QpcTable *target = qpc_table(query, ref.table, ref.table, QTM_SEARCH | QTM_ADD | QTM_REPORT, nullptr);
    if (target == nullptr) return nullptr;
    target->flags |= QTBL_IN_REF;
    const _dd_table *source_dd = nullptr;
    _dd_column *source_column = nullptr;
    QpcTable *source = nullptr;
    if (!route_source(query, ref, &source_dd, &source_column, &source)) return nullptr;
    std::vector<_dd_column *> path;
    if (source_column != nullptr) {
        // The path is the source column, the PATH columns in written order and a closing null:
        // PATH a, b gives {source, a, b, null}. A whole table has no starting column, so PATH is
        // refused for it.
        path.push_back(source_column);
        for (int i = 0; i < ref.path_count; ++i) {
            _dd_column *c = ddcolumn(ref.path[i]);
            if (c == nullptr) {
                sql_error("Unknown column '%s' in PATH option", ref.path[i]);
                return nullptr;
            }
            path.push_back(c);
        }
        path.push_back(nullptr);
    } else if (ref.path_count > 0) {
        sql_error("Column required for PATH option");
        return nullptr;
    }
    _dd_column **path_columns = path.empty() ? nullptr : path.data();
    const _dd_column *goal = target->dd->primary_column;
    dd_ref_node *route[(QPC_MAX_PATH + 2) * kMaxStepsPerSegment];
    int steps = route_within(source_dd, goal, path_columns, source_column, route, kMaxStepsPerSegment);
    if (steps <= 0) {
        if (source_column != nullptr && (Qpc_debug & QP_TRACE_TREE))
            qpdump(0, "No DD reference from '%s' to '%s'\n", source_column->name, ref.table);
        // Tested before the fallback; otherwise a dictionary reference that is merely too long
        // would quietly turn into a plain index comparison.
        if (route_too_long(source_dd, goal, path_columns, source_column)) {
            sql_error("Too many steps in reference from '%s' to '%s'", source_name(ref), ref.table);
            return nullptr;
        }
        // Only a column that is itself the operand may fall back to an index comparison. With FROM
        // or a whole table, a dictionary route is required.
        if (source_column != nullptr && ref.from == nullptr) return make_ref_expr(query, ref);
        sql_error("Unknown reference from '%s' to '%s'", source_name(ref), ref.table);
        return nullptr;
    }
    if (Qpc_debug & QP_TRACE_TREE) {
        qpdump(0, "Found reference from %s to %s in %d step(s)\n", source_name(ref), ref.table, steps);
        for (int k = 0; k < steps; ++k) qpdump(0, "[%d] %s -> %s\n", k, route[k]->from, route[k]->to);
    }
    if (source_column != nullptr) qpc_where_used(source_column->name, 3);
    for (int k = 0; k < steps; ++k) qpc_where_used(route[k]->from, 3);
    // The column of the step that arrives at the target. Further predicates on the same target
    // must arrive through the same column, or they are refused.
    _dd_column *reference_column = ddcolumn(route[0]->from);
    if (target->ref_column != nullptr && target->ref_column != reference_column) {
        sql_error("Multiple reference not allowed (table '%s')", target->name);
        return nullptr;
    }
    target->ref_column = reference_column;
    if (Qpc_debug & QP_TRACE_TREE)
        qpdump(0, "Refcol for '%s': '%s'\n", target->name, reference_column ? reference_column->name : "");
    std::vector<QpExprNode *> conditions;
    QpcTable *referred = target;
    // Walks from the target back to the source. For S to M to T, the first pass compares the key
    // of T with the column of "M#1", the second the key of "M#1" with the operand from S. Each
    // referring table becomes the referred one of the next pass.
    for (int k = 0; k < steps; ++k) {
        const dd_ref_node *step = route[k];
        int oper = step_operator(ref, step);
        QpOperand *key = make_ref_operand(referred);
        if (oper == 0 || key == nullptr) return nullptr;
        QpcTable *referring = source;
        QpOperand *other = nullptr;
        if (k + 1 < steps) {
            _dd_table *from_dd = ddtable_from_columnname(step->from);
            std::string name = std::string(from_dd->name) + "#" + std::to_string(++g_intermediate_tables);
            // Asks only for adding, not for searching, so the step gets its own entry even if the
            // query already uses the same dictionary table.
            referring = qpc_table(query, from_dd->name, kept(name.c_str()), QTM_ADD, nullptr);
            if (referring == nullptr) return nullptr;
            other = column_operand(referring, ddcolumn(step->from));
        } else {
            // A whole table refers through its reference column, anything else as it is.
            other = ref.referrer->kind == QPC_REF_TABLE ? column_operand(source, ddcolumn(step->from)) : ref.referrer;
        }
        if (other == nullptr) return nullptr;
        // On the last step the referring table is the source, which with FROM is the FROM table,
        // even when the compared operand is something else.
        record_dependency(ref, referring, referred);
        QpExprNode *leaf = make_condition(key, oper, other);
        if (leaf == nullptr) return nullptr;
        conditions.push_back(leaf);
        referred = referring;
    }
    // Linked in route order, the target's condition first. At least one step was found, so the
    // first element exists.
    for (size_t i = 0; i + 1 < conditions.size(); ++i) conditions[i]->next = conditions[i + 1];
    return conditions[0];
}

}  // namespace

void ref_info_head(int kind, QpOperand *referrer, const char *table) {
    tmp_ref_info.kind = static_cast<int16_t>(kind);
    tmp_ref_info.referrer = referrer;
    tmp_ref_info.table = kept(table);
}

void ref_info_from(const char *name) { tmp_ref_info.from = kept(name); }

void ref_info_path(const char *name) {
    // Names beyond the limit are dropped but still counted, which is how make_reference notices
    // that there were too many.
    if (tmp_ref_info.path_count < QPC_MAX_PATH) tmp_ref_info.path[tmp_ref_info.path_count] = kept(name);
    ++tmp_ref_info.path_count;
}

QpOperand *ref_ident_operand(const char *name) {
    int reported = 0;
    // A column takes precedence over a table of the same name. The reported flag separates a
    // failure that already has its message from a name that is simply no column.
    if (find_col(cur_query, name, 1, &reported) != nullptr) return ident_operand(name);
    if (reported) return nullptr;
    // No report is requested, so a name that is neither column nor table gets the single message
    // below.
    QpcTable *table = qpc_table(cur_query, name, name, QTM_SEARCH | QTM_ADD, nullptr);
    if (table == nullptr) {
        sql_error("Unknown column '%s'", name);
        return nullptr;
    }
    return make_pointer_operand(QPC_REF_TABLE, table);
}

QpExprNode *make_reference(QpcQuery *query) {
    RefInfo ref = tmp_ref_info;
    // Cleared before the checks, so a refused predicate leaves nothing behind for the next one.
    tmp_ref_info = RefInfo{};
    // A null operand, as ref_ident_operand returns after its report, ends here without a second
    // message.
    if (ref.table == nullptr || ref.referrer == nullptr) return nullptr;
    // Must precede make_dd_ref_expr, which reads as many path entries as were counted and would
    // run past the array.
    if (ref.path_count > QPC_MAX_PATH) {
        sql_error("Too many steps in reference from '%s' to '%s'", source_name(ref), ref.table);
        return nullptr;
    }
    bool dictionary =
        ref.from != nullptr || operand_column(ref.referrer) != nullptr || ref.referrer->kind == QPC_REF_TABLE;
    return dictionary ? make_dd_ref_expr(query, ref) : make_ref_expr(query, ref);
}
