// Walk mode 4: what the conditions of a view take from outside it: columns of tables in
// earlier views (input columns), host variables and the results of subquery views.
#include <algorithm>

#include "qp_oper.h"
#include "qpc_optimise.h"
#include "qpc_view_build.h"
#include "qpc_walk_combine.h"
#include "qpc_walk_modes.h"

namespace {

// Fills the lists of a ViewBuild from its view's conditions. view_incols puts the build in the
// context and walks each condition; the operand step adds each column, host variable or eval view
// once, in the order first met.
constexpr int kMode = WALK_VIEW_INPUTS;

ViewBuild &build_of(WalkContext *ctx) { return *static_cast<ViewBuild *>(ctx->first); }

template <typename T>
void add_once(std::vector<T *> &list, T *entry) {
    if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(entry);
}

void add_input(ViewBuild &b, QpcCol *col) {
    if (col == nullptr) return;
    // The company-number mark is kept once set, whichever use comes first: a column met plainly
    // and then inside an OP_COMPNR value changes from false to true, and a later plain use leaves
    // it true.
    for (ViewInput &in : b.inputs)
        if (in.col == col) {
            in.compnr = in.compnr || b.in_compnr_value;
            return;
        }
    b.inputs.push_back({col, b.in_compnr_value});
}

bool in_earlier_view(const QpcTable *table) { return (table->flags & QTBL_IN_EARLIER_VIEW) != 0; }

int inputs_expr(QpExpr *expr, WalkContext *ctx, int a) {
    ViewBuild &b = build_of(ctx);
    if (expr->first != nullptr && do_on_operand(expr->first, kMode, ctx, a) < 0) return -1;
    // Only the second operand supplies the company number, so the first is walked before the flag
    // is raised. Putting back the saved value, not false, keeps the flag raised when this
    // condition is nested in another OP_COMPNR value.
    bool saved = b.in_compnr_value;
    if (expr->oper == OP_COMPNR) b.in_compnr_value = true;
    int r = expr->second != nullptr ? do_on_operand(expr->second, kMode, ctx, a) : 0;
    b.in_compnr_value = saved;
    return r;
}

int inputs_operand(QpOperand *op, WalkContext *ctx, int a) {
    int held = 0;
    if (walk_holder<kMode, WALK_EACH>(op, ctx, a, &held)) return held;
    ViewBuild &b = build_of(ctx);
    switch (op->kind) {
        case QPC_COL:
            if (in_earlier_view(op->val.col->table)) add_input(b, op->val.col);
            return 0;
        case QPC_COMPNR_TBL:
            if (in_earlier_view(op->val.table)) add_input(b, compnr_col_of(op->val.table));
            return 0;
        case QPC_HOSTVAR:
            add_once(b.hostvars, op->val.hostvar);
            return 0;
        case QPC_SUBQUERY:
        case QPC_SUBQ_VIEW: {
            QpcQuery *sub = op->val.query;
            // A subquery with views of its own contributes only its eval view; walking its where
            // as well would add its columns as inputs here.
            if (op->kind == QPC_SUBQ_VIEW || (sub->flags & QQ_OPTIMISED)) {
                if (sub->views != nullptr && sub->views->eval != nullptr) add_once(b.subquery_views, sub->views->eval);
                return 0;
            }
            return sub->where != nullptr ? do_on_expr_node(sub->where, kMode, ctx, a) : 0;
        }
        default:
            return 0;
    }
}

}  // namespace

const WalkSteps walk_view_inputs_steps = {walk_list<kMode, WALK_EACH>, inputs_expr, walk_sub_expr<kMode, WALK_EACH>,
                                          inputs_operand};

// A null conditions array counts as no inputs; after a failure, entries already added stay in the
// build.
int view_incols(ViewBuild &build) {
    WalkContext ctx{&build, nullptr};
    for (int i = 0; build.view->conditions != nullptr && build.view->conditions[i] != nullptr; ++i)
        if (walk_element(build.view->conditions[i], kMode, &ctx, 0) < 0) return -1;
    return 0;
}
