// Walk mode 9: whether a condition can run on a given driver as a whole: every column and
// company number it names, and every table of its subqueries, belongs to that driver.
#include "qp_oper.h"
#include "qp_trace.h"
#include "qpc_view_build.h"
#include "qpc_walk_combine.h"
#include "qpc_walk_modes.h"

namespace {

// Decides whether one driver can evaluate a condition alone. chk_subquery_tables puts the driver
// in the context, the shared templates combine the parts with WALK_ALL, and on_driver_operand
// compares each table's driver by pointer.
constexpr int kMode = WALK_ON_DRIVER;

bool on_driver(const QpcTable *table, const WalkContext *ctx) { return table->driver == ctx->first; }

int on_driver_operand(QpOperand *op, WalkContext *ctx, int a) {
    int held = 0;
    if (walk_holder<kMode, WALK_ALL>(op, ctx, a, &held)) return held;
    switch (op->kind) {
        case QPC_COL:
            return on_driver(op->val.col->table, ctx);
        case QPC_HAVING:
            // A having item without a column names no table, so it cannot rule the driver out.
            return op->val.having->col == nullptr || on_driver(op->val.having->col->table, ctx);
        case QPC_COMPNR_TBL:
            return on_driver(op->val.table, ctx);
        case QPC_SUBQUERY:
        case QPC_SUBQ_VIEW: {
            QpcQuery *sub = op->val.query;
            // The table list is checked apart from the where, since a subquery may use a table
            // that no condition names.
            for (const QpcTable *t = sub->tables; t != nullptr; t = t->next)
                if (!on_driver(t, ctx)) return 0;
            return sub->where == nullptr || do_on_expr_node(sub->where, kMode, ctx, a);
        }
        case QPC_REF_TABLE:
            return 1;
        default:
            if (names_no_table(op->kind)) return 1;
            // The 0 returned here counts as a no, so an operand kind unknown to this mode keeps
            // the whole condition off the driver.
            return walk_unhandled_operand(__FILE__, __LINE__, kMode, op);
    }
}

}  // namespace

const WalkSteps walk_on_driver_steps = {walk_list<kMode, WALK_ALL>, walk_expr<kMode, WALK_ALL>,
                                        walk_sub_expr<kMode, WALK_ALL>, on_driver_operand};

int chk_subquery_tables(QpExprNode *condition, DriverEntry *driver) {
    if (Qpc_debug & QP_TRACE_TREE) qpdump(0, "Check if subquery operates on same driver ..");
    WalkContext ctx{driver, nullptr};
    int ok = walk_element(condition, kMode, &ctx, 0);
    if (Qpc_debug & QP_TRACE_TREE) qpdump(0, ok ? " .. ok\n" : " .. not ok\n");
    return ok;
}
