// The query dumps of the classic trace.
#include "qpc_dump.h"

#include <cstdio>
#include <cstring>

#include "qpc_dump_internal.h"

#include "qp_oper.h"
#include "qp_trace.h"
#include "qp_types.h"
#include "qpc_views.h"
#include "qpd/qpd.h"
#include "rds.h"

namespace {

// The kind of an operand that prints nothing.
constexpr int kNoOperand = 53;

const char *column_name(const QpcCol *col) {
    if (col->column == nullptr) return "";
    const char *dot = strchr(col->column->name, '.');
    return dot != nullptr ? dot : col->column->name;
}

void dump_having(const QpcHaving *h, int indent) {
    qpdump(indent, "%s", "");
    if (h->func != 0) qpdump(0, " %s ( ", qp_group_func(h->func));
    qpdump(0, "%s", h->col != nullptr && h->col->column != nullptr ? h->col->column->name : "*");
    qpdump(0, "%s\n", h->func != 0 ? " )" : "");
}

void dump_operand_list(const QpOperandList *list, int indent) {
    if (list == nullptr) {
        qpdump(0, "(NIL)\n");
        return;
    }
    qpdump(0, "Combined {\n");
    int n = 1;
    for (const QpOperandList *e = list; e != nullptr; e = e->next, ++n) {
        qpdump(indent + 1, "(%d) ", n);
        dump_operand(e->operand, indent + 1);
    }
    qpdump(indent, "}\n");
}

void dump_tables(const QpcQuery *query, int indent) {
    qpdump(indent, "Table list\n");
    if (query->tables == nullptr) qpdump(indent + 1, "(NIL)\n");
    for (const QpcTable *t = query->tables; t != nullptr; t = t->next) {
        dump_table_line(t, indent + 1);
        if (t->ref_column != nullptr) qpdump(indent + 2, "RefCol: %s\n", t->ref_column->name);
        qpdump(indent + 2, "Columns\n");
        for (const QpcCol *c = t->cols; c != nullptr; c = c->next) dump_col(c, indent + 3);
    }
}

void dump_node(const QpExprNode *n, int indent) {
    qpdump(indent, "[%d] %s flag 0%o cost %o next_eval %d next %d\n", n->number,
           (n->flags & QPN_HINTED) ? "(hinted)" : "", n->flags, n->cost,
           n->next_eval != nullptr ? n->next_eval->number : -1, n->next != nullptr ? n->next->number : -1);
}

void dump_connector(const QpExprNode *next, int indent) {
    qpdump(indent, "%s (0%o)\n",
           (next->flags & QPN_AND)  ? "AND"
           : (next->flags & QPN_OR) ? "OR"
                                    : "UNION",
           next->flags);
}

}  // namespace

void dump_col(const QpcCol *col, int indent) {
    if (col->index_nr != 0)
        qpdump(indent, "%s%s [key %d mode %d eq %d]\n", col->table->name, column_name(col), col->index_nr,
               col->access_mode, col->eq_parts);
    else
        qpdump(indent, "%s%s\n", col->table->name, column_name(col));
}

void dump_hostvar(const QpcHostvar *v, int indent) {
    if (v == nullptr) {
        qpdump(0, "(NIL)\n");
        return;
    }
    qpdump(0, "Host var: '%s' = ", v->name);
    if (v->value.kind != 0)
        dump_operand(&v->value, indent);
    else
        qpdump(0, "\n");
}

void dump_table_line(const QpcTable *t, int indent) {
    qpdump(indent, "%s (dd: %s) flag %o cost %o\n", t->name, t->dd->name, t->flags, t->cost);
}

void dump_order_item(const QpcOrderBy *o, int indent) {
    qpdump(indent, "%s %s\n", o->desc ? "DESC" : "ASC", o->item->name != nullptr ? o->item->name : "");
}

void dump_group_item(const QpcGroupBy *g, int indent) {
    qpdump(indent, "%s\n", g->item->name != nullptr ? g->item->name : "");
}

const char *qp_group_func(int code) {
    static const char *const names[] = {"COUNT", "MIN", "MAX", "AVG", "SUM", "EXISTS"};
    return code >= 2 && code <= 7 ? names[code - 2] : "Unknown QP function";
}

const char *dbv_group_func(int code) {
    static const char *const names[] = {"No Function", "MIN",   "MAX",   "SUM(L)", "SUM(D)", "AVG(L)",
                                        "AVG(D)",      "COUNT", nullptr, "RowNr",  "EXISTS"};
    const char *name = code >= 0 && code <= 10 ? names[code] : nullptr;
    return name != nullptr ? name : "Unknown QP function";
}

const char *get_sub_expr_operator(int code) {
    static const char *const names[] = {"+", "-", "*", "/", "\\", "&", "AND", "SUBEXPR", "INDEXING"};
    return code >= OP_ADD && code <= OP_INDEX ? names[code - OP_ADD] : "Unknown operator";
}

void qpc_dump_sql(const SqlId *id, int indent) {
    qpdump(indent, "Dump of Query - Id : %ld - Flag 0%o\n", static_cast<long>(id->qid), id->top->flags);
    qpc_dump_query(id->top, indent);
    qpdump(indent, "Host variables:\n");
    for (const QpcHostvar *v = id->hostvars; v != nullptr; v = v->next) {
        qpdump(indent + 1, "%s", "");
        dump_hostvar(v, indent + 1);
    }
    if (id->top->retry.conds != nullptr) {
        qpdump(indent, "Retry Expression\n");
        dump_list(id->top->retry.conds, nullptr, 0, indent + 1);
    }
}

void qpc_dump_select(const QpcQuery *query, int indent) {
    qpdump(indent, "Select list of %p:\n", static_cast<const void *>(query));
    for (const QpcSelPart *s = query->sel; s != nullptr; s = s->next) {
        qpdump(indent + 1, "Name ");
        switch (s->flags & QSEL_KIND_MASK) {
            case QSEL_COLUMN: {
                qpdump(0, "%s ", s->name != nullptr ? s->name : "");
                // Aggregates point to their record, the EXISTS item to its column.
                int aggr = s->flags & QSEL_AGGR_MASK;
                const QpcCol *col = nullptr;
                if (s->flags & QSEL_RESOLVED)
                    col = aggr != 0 && aggr != QSEL_EXISTS_ITEM ? static_cast<const QpcHaving *>(s->column)->col
                                                                : static_cast<const QpcCol *>(s->column);
                if (col != nullptr)
                    qpdump(0, "Col %s.%s ", col->table->name, column_name(col) + (*column_name(col) == '.'));
                qpdump(0, "[type %d size %d] ", s->type, s->size);
                if (s->out_col != 0) qpdump(0, "Outcol: size %d type %d", s->size, s->type);
                break;
            }
            case QSEL_TABLE_ALL:
                qpdump(0, "%s.*", s->name != nullptr ? s->name : "");
                break;
            case QSEL_ALL:
                qpdump(0, "All Tables ");
                break;
            default:
                QP_ILLEGAL_CONDITION();
        }
        if (s->flags & QSEL_FOR_UPDATE) qpdump(0, "(with update) ");
        if (s->flags & QSEL_AGGR_MASK) qpdump(0, "%s() ", qp_group_func(s->flags & QSEL_AGGR_MASK));
        if (s->into != nullptr) qpdump(0, "Extern %s ", s->into);
        qpdump(0, "\n");
    }
}

void qpc_dump_query(const QpcQuery *query, int indent) {
    qpc_dump_select(query, indent);
    dump_tables(query, indent);
    if (query->set != nullptr) {
        qpdump(indent, "Update clause\n");
        for (const QpcSetSpec *s = query->set; s != nullptr; s = s->next) {
            dump_col(s->col, indent + 1);
            qpdump(indent + 1, "%s", "");
            dump_operand(s->value, indent + 1);
        }
    }
    const EvalView *view = query->views != nullptr ? query->views->eval : nullptr;
    if (view != nullptr) {
        qpdump(indent, "Evaluation View\n");
        if (view->result != nullptr) dump_rds_info_short(view->result);
        dump_list(view->conditions, nullptr, 0, indent + 1);
        if (view->having != nullptr) dump_list(view->having, nullptr, 0, indent + 1);
    } else {
        // A handle that executes from a retry point evaluates its retry conditions instead.
        bool retrying = Qpc_top != nullptr && query == Qpc_top->top && (Qpc_top->flags & SQLID_FROM_RETRY);
        qpdump(indent, "Where Expression\n");
        dump_list(retrying ? query->retry.conds : query->where, nullptr, 0, indent + 1);
    }
    if (query->having != nullptr) {
        qpdump(indent, "Having Expression\n");
        dump_list(query->having, nullptr, 0, indent + 1);
    }
    if (query->order_by != nullptr) qpdump(indent, "Order By\n");
    for (const QpcOrderBy *o = query->order_by; o != nullptr; o = o->next) dump_order_item(o, indent + 1);
    if (query->group_by != nullptr) qpdump(indent, "Group By\n");
    for (const QpcGroupBy *g = query->group_by; g != nullptr; g = g->next) dump_group_item(g, indent + 1);
    qpdump(0, "\n");
}

void dump_list(const QpExprNode *list, const QpExprNode *stop, int mode, int indent) {
    if (mode != 0 && mode != 1 && mode != 2) {
        QP_ILLEGAL_CONDITION();
        return;
    }
    for (const QpExprNode *n = list; n != nullptr && n != stop;) {
        dump_node(n, indent);
        if (n->flags & QPN_LEAF)
            final_dump(static_cast<const QpExpr *>(n->child), indent + 1);
        else if (mode != 1)
            dump_list(static_cast<const QpExprNode *>(n->child), nullptr, 0, indent + 1);
        if (mode == 2) return;
        const QpExprNode *next = n->next;
        if (mode == 1) {
            // The alternatives of an OR element each in a block of its own; the evaluation
            // goes on into a list element's first child and after a leaf to its next to evaluate.
            if (n->flags & QPN_OR)
                for (const QpExprNode *alt = n->next; alt != nullptr && alt != stop; alt = alt->next) {
                    qpdump(indent, "OR (0%o)\n", alt->flags);
                    dump_list(alt, alt->next, 0, indent + 1);
                }
            if (!(n->flags & QPN_LEAF)) {
                n = static_cast<const QpExprNode *>(n->child);
                ++indent;
                continue;
            }
            next = n->next_eval;
        }
        if (next != nullptr && next != stop) dump_connector(next, indent);
        n = next;
    }
}

void final_dump(const QpExpr *e, int indent) {
    if (e->oper == QP_END_Q) {
        qpdump(indent, "[%d] End of Query\n", e->oper);
        return;
    }
    qpdump(indent, "Operand1: ");
    if (e->first != nullptr)
        dump_operand(e->first, indent);
    else
        qpdump(0, " --\n");
    qpdump(indent, "Operator: %s\n", oper_name(e->oper));
    qpdump(indent, "Operand2: ");
    if (e->second != nullptr)
        dump_operand(e->second, indent);
    else
        qpdump(0, " --\n");
}

void dump_operand(const QpOperand *op, int indent) {
    if (op == nullptr) {
        qpdump(0, "(NIL)\n");
        return;
    }
    switch (op->kind) {
        case QP_STRING:
            qpdump(0, "'%s'\n", op->val.str);
            break;
        case QP_LONG:
            qpdump(0, "'%ld'\n", static_cast<long>(op->val.lng));
            break;
        case QP_DOUBLE:
            qpdump(0, "'%f' (diga %d rnd %d)\n", op->val.dbl->value, op->val.dbl->diga, op->val.dbl->rnd);
            break;
        case QP_SET:
            qpdump(0, "\n");
            if (op->val.set != nullptr) dump_rds_rows(op->val.set, 0);
            break;
        case QP_SUBEXPR:
            dump_subexpr(op->val.subexpr, indent);
            break;
        case QP_NULL_VALUE:
            qpdump(0, "NULL (unref)");
            break;
        case QPC_COL:
            dump_col(op->val.col, 0);
            break;
        case QPC_HAVING:
            dump_having(op->val.having, 0);
            break;
        case QPC_HOSTVAR:
            dump_hostvar(op->val.hostvar, indent);
            break;
        case QP_ENUM:
            qpdump(0, "'%ld'\n", static_cast<long>(op->val.enm->value));
            break;
        case QPC_COMPNR_TBL:
            qpdump(0, "Compnr of %s\n", op->val.table->name);
            break;
        case QP_COMPNR_OPER:
            qpdump(0, "CompnrSpec:");
            if (op->val.compnr->operand != nullptr)
                dump_operand(op->val.compnr->operand, indent);
            else
                qpdump(0, "\n");
            if (op->val.compnr->set != nullptr) dump_rds_rows(op->val.compnr->set, 0);
            break;
        case QPC_SUBQUERY:
            qpdump(0, "Sub Query: %p\n", static_cast<const void *>(op->val.query));
            if (!(op->val.query->flags & QQ_OPTIMISED)) qpc_dump_query(op->val.query, indent + 1);
            break;
        case QPC_COMB_COL:
            qpdump(0, "CombColumn: ");
            dump_operand(op->val.comb_col->column, indent);
            qpdump(indent, "%s", "");
            dump_operand_list(op->val.comb_col->children, indent);
            break;
        case QPC_COMBINED:
            dump_operand_list(op->val.list, indent);
            break;
        case QPC_SUBQ_VIEW:
            qpdump(0, "SubQuery View of %p\n", static_cast<const void *>(op->val.query));
            qpc_dump_query(op->val.query, indent + 1);
            break;
        case QPC_DB_VIEW:
            dump_db_view(static_cast<const DbView *>(op->val.ptr), indent);
            break;
        case kNoOperand:
            break;
        default:
            fprintf(stderr, "Undefined operand type %d\n", op->kind);
    }
}

void dump_subexpr(const QpcSubexprRec *s, int indent) {
    if (s == nullptr) {
        qpdump(0, "NIL\n");
        return;
    }
    qpdump(0, "Sub expr: (type %d)\n", s->type);
    qpdump(indent, " Operand1: ");
    dump_operand(s->first, indent + 1);
    if (s->oper == OP_INDEX) {
        qpdump(indent, "Indexing\n");
        if (s->second != nullptr) {
            qpdump(indent, "index1: ");
            dump_operand(s->second, indent + 1);
        }
        if (s->second_index != nullptr) {
            qpdump(indent, "index2: ");
            dump_operand(s->second_index, indent + 1);
        }
        if (s->size != nullptr) {
            qpdump(indent, "size: ");
            dump_operand(s->size, indent + 1);
        }
        return;
    }
    qpdump(indent, " Operator: %s\n", s->oper >= OP_ADD ? get_sub_expr_operator(s->oper) : oper_name(s->oper));
    qpdump(indent, " Operand2: ");
    dump_operand(s->second, indent + 1);
}
