// The hooks behind the view rows that evaluation reaches, until view evaluation is in place.
#include "qpc_view_eval.h"

#include "qp_trace.h"

QpcViewEvalHooks qpc_view_eval_hooks;

int get_next_from_view(EvalView *view) {
    if (qpc_view_eval_hooks.next_from_view == nullptr) {
        QP_ILLEGAL_CONDITION();
        return -1;
    }
    return qpc_view_eval_hooks.next_from_view(view);
}

int get_next_from_driver(DbView *view) {
    if (qpc_view_eval_hooks.next_from_driver == nullptr) {
        QP_ILLEGAL_CONDITION();
        return -1;
    }
    return qpc_view_eval_hooks.next_from_driver(view);
}

void re_init_subquery_views(EvalView *view) {
    if (qpc_view_eval_hooks.re_init_subquery_views == nullptr) {
        QP_ILLEGAL_CONDITION();
        return;
    }
    qpc_view_eval_hooks.re_init_subquery_views(view);
}
