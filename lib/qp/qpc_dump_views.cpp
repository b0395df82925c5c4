// Dumps of the database views: one view with its sections, and the distribution plan.
#include "dbc/tabledef.h"
#include "qp_oper.h"
#include "qp_trace.h"
#include "qpc_dump.h"
#include "qpc_dump_internal.h"
#include "qpc_views.h"
#include "qpd/dd_records.h"
#include "rds.h"

namespace {

// The driver of a view's first table, null when it is not known yet.
const DriverEntry *known_driver(const DbView *view) {
    const QpcTable *first = view->tables != nullptr ? view->tables[0] : nullptr;
    const DriverEntry *d = first != nullptr ? first->driver : nullptr;
    // A driver is returned just when its definition and driverArgs are both set, because
    // dump_driver_line follows these pointers without testing them. Callers print their own text
    // for null.
    return d != nullptr && d->definition != nullptr && d->definition->driverArgs != nullptr ? d : nullptr;
}

// Needs an entry that known_driver accepted. The type is the masked part of the flags, in octal;
// missing names and arguments print as empty strings.
void dump_driver_line(const DriverEntry *d, int indent) {
    const serv_spec *s = d->definition->driverArgs;
    qpdump(indent, "dr_type '%s' specs '%s' (type 0%o addr %p)\n", s->name != nullptr ? s->name : "",
           s->driverArgs != nullptr ? s->driverArgs : "", s->flags & SERV_TYPE_MASK,
           static_cast<const void *>(d->definition));
}

// Walks the null-ended table array, which may itself be null, and puts the company number entries
// of a table directly below its line.
void dump_tables(const DbView *view, int indent) {
    qpdump(indent, "Database View - Tables:\n");
    for (QpcTable *const *t = view->tables; t != nullptr && *t != nullptr; ++t) {
        dump_table_line(*t, indent + 1);
        const QpcCompnrSet *set = (*t)->compnr_set;
        // Tables without entries are skipped here, so the "Compnr Spec" heading never stands
        // alone.
        if (set == nullptr || set->entries == nullptr) continue;
        qpdump(indent + 1, "Compnr Spec\n");
        for (QpcCompnrEntry *e = set->entries; e != nullptr; e = e->next) {
            // dump_operand takes operands, not entries, so each entry is wrapped in a temporary
            // one. The kind must match the val member that is set, as it tells the reader which
            // member to use.
            QpOperand operation{};
            operation.kind = QP_COMPNR_OPER;
            operation.val.compnr = e;
            // The empty text puts out the indentation alone, and the operand continues on that
            // line.
            qpdump(indent + 2, "%s", "");
            dump_operand(&operation, indent + 2);
        }
    }
}

// Prints the parts held in null-ended arrays. Each block tests both the array and its first
// element, so an empty part gets no heading and the loops can dereference the array directly.
void dump_sections(const DbView *view, int indent) {
    if (view->conditions != nullptr && view->conditions[0] != nullptr) {
        qpdump(indent, "Database View - Expression:\n");
        // Mode 2 prints one node per array element; the other modes would follow the list links
        // from each node as well.
        for (QpExprNode *const *c = view->conditions; *c != nullptr; ++c) dump_list(*c, nullptr, 2, indent + 1);
    }
    if (view->hostvars != nullptr && view->hostvars[0] != nullptr) {
        qpdump(indent, "Database View - Host Variables:\n");
        for (QpcHostvar *const *v = view->hostvars; *v != nullptr; ++v) {
            qpdump(indent + 1, "%s", "");
            dump_hostvar(*v, indent + 1);
        }
    }
    if (view->subquery_views != nullptr && view->subquery_views[0] != nullptr) {
        qpdump(indent, "Database View - SubQuery Results:\n");
        // Subquery views are identified by address and not descended into.
        for (EvalView *const *v = view->subquery_views; *v != nullptr; ++v)
            qpdump(indent + 1, "SubQuery %p\n", static_cast<const void *>(*v));
    }
    if (view->order_by != nullptr && view->order_by[0] != nullptr) {
        qpdump(indent, "Database View - Order By:\n");
        for (QpcOrderBy *const *o = view->order_by; *o != nullptr; ++o) dump_order_item(*o, indent + 1);
    }
    if (view->group_by != nullptr && view->group_by[0] != nullptr) {
        qpdump(indent, "Database View - Group By:\n");
        for (QpcGroupBy *const *g = view->group_by; *g != nullptr; ++g) dump_group_item(*g, indent + 1);
    }
}

// Input columns come from a linked list of groups, each with a counted array, while output columns
// are one counted array. Neither array is ended by null, so the counts must be right.
void dump_columns(const DbView *view, int indent) {
    if (view->input_groups != nullptr) {
        qpdump(indent, "Database View - Input Columns:\n");
        for (const QpcInputGroup *g = view->input_groups; g != nullptr; g = g->next) {
            // A group without a supplying view shows view id 0.
            qpdump(indent + 1, "View Id %d RdsIn %d RdsOut %d\n", g->supplier != nullptr ? g->supplier->view_id : 0,
                   g->rownr_index, g->rownr_outcol);
            for (int i = 0; i < g->count; ++i) {
                const QpcInputEntry &e = g->entries[i];
                // The line is left open on purpose: dump_col, or the "InColumn" text for an entry
                // without a column, completes it at indent 0.
                qpdump(indent + 2, "Flag %d RdsIdx %d ", e.supplier != nullptr ? e.supplier->state : 0, e.rds_index);
                if (e.col != nullptr)
                    dump_col(e.col, 0);
                else
                    qpdump(0, "InColumn\n");
            }
        }
    }
    if (view->noutcols > 0) {
        qpdump(indent, "Database View - Output Columns:\n");
        for (int i = 0; i < view->noutcols; ++i) {
            const QpcOutCol &c = view->outcols[i];
            qpdump(indent + 1, "%s", "");
            // The function name goes in front of the column on the same line. An output column
            // with a function but no column, as COUNT(*) has, shows the name, "()" and then
            // "InColumn".
            if (c.func != 0) qpdump(0, "%s()", dbv_group_func(c.func));
            if (c.col != nullptr)
                dump_col(c.col, 0);
            else
                qpdump(0, "InColumn\n");
        }
    }
    // The row sets are described in short form, and just when the view has them, so a view without
    // an input or result can be dumped too.
    if (view->input != nullptr) {
        qpdump(indent, "Database View - RDS In:\n");
        dump_rds_info_short(view->input);
    }
    if (view->result != nullptr) {
        qpdump(indent, "Database View - RDS Out:\n");
        dump_rds_info_short(view->result);
    }
}

}  // namespace

// Prints the driver and its connection first, then tables, conditions and other sections, and
// columns last. The view must not be null, but its driver and attachment may be missing.
void dump_db_view(const DbView *view, int indent) {
    qpdump(0, "\n");
    qpdump(indent, "Database View Id %d Flag 0%o - Drivers:\n", view->view_id, view->flags);
    if (const DriverEntry *d = known_driver(view))
        dump_driver_line(d, indent + 1);
    else
        qpdump(indent + 1, "Driver unknown (depends on compnr)\n");
    // Without an attachment both pointers print as null, so the line is there for every view.
    const DriverAttachment *a = view->attachment;
    qpdump(indent + 1, "db_session %p db_server %p\n", a != nullptr ? static_cast<const void *>(a->session) : nullptr,
           a != nullptr ? static_cast<const void *>(a->server) : nullptr);
    dump_tables(view, indent);
    dump_sections(view, indent);
    dump_columns(view, indent);
}

// Follows the handle's view chain through next_in_handle; without views just the two heading lines
// appear. The id must not be null, though its query text may be.
void qpc_dump_distr(const SqlId *id) {
    qpdump(0, "Query Distribution Plan (QID : %ld)\n", static_cast<long>(id->qid));
    qpdump(0, "Query: %s\n", id->text != nullptr ? id->text : "");
    for (const DbView *v = id->db_views; v != nullptr; v = v->next_in_handle) {
        // No newline here: the driver line or the "Not known" text follows at indent 0 to finish
        // this line.
        qpdump(1, "Driver: ");
        if (const DriverEntry *d = known_driver(v))
            dump_driver_line(d, 0);
        else
            qpdump(0, "Not known at this stage\n");
        qpdump(1, "Tables:\n");
        // Each table must have its dd set, since the DD name is read without a test; the table
        // array itself may be null.
        for (QpcTable *const *t = v->tables; t != nullptr && *t != nullptr; ++t)
            qpdump(2, "%s (DD: %s)\n", (*t)->name, (*t)->dd->name);
    }
}
