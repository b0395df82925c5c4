// Whether the first database view of a query can sort or group for the client: it sorts
// when every ORDER BY column is its own and it groups when every table of the query is read
// by then.
#include <vector>

#include "qp_trace.h"
#include "qpc_optimise.h"
#include "qpc_view_build.h"

namespace {

// Decides whether a view takes over the ORDER BY or GROUP BY of its query, recording the outcome
// in the flags of the query's views and handing the view its own arrays of the clauses. Grouping
// has to be decided first, since orderby_in_view needs its outcome as grouped. Whatever the view
// cannot take stays with the client.
bool in_view(const DbView *view, const QpcTable *table) {
    for (int i = 0; view->tables[i] != nullptr; ++i)
        if (view->tables[i] == table) return true;
    return false;
}

// Called here only for lists with at least one element, so a null result means failure, and the
// clause then stays with the client.
template <typename T>
T **items_of(T *list) {
    std::vector<T *> items;
    for (T *e = list; e != nullptr; e = e->next) items.push_back(e);
    return view_null_terminated(items);
}

bool trace() { return (Qpc_debug & QP_TRACE_TREE) != 0; }

}  // namespace

int orderby_in_view(QpcQuery *query, DbView *view, int grouped) {
    QueryViews *views = query->views;
    // Groups made by the client can only be sorted afterwards. A view that runs in company rounds
    // would sort each round by itself: 1, 5 and then 2, 4 is not one ordered result.
    if (query->order_by == nullptr || (query->group_by != nullptr && !grouped) || (view->flags & DBV_COMPNR_DRIVER)) {
        views->flags |= QV_ORDER_BY_CLIENT;
        return 0;
    }
    if (trace()) qpdump(0, "Try to eliminatie OrderBy:\n");
    bool own = true;
    for (const QpcOrderBy *o = query->order_by; o != nullptr && own; o = o->next) {
        const QpcCol *col = o->item != nullptr ? select_item_col(o->item) : nullptr;
        own = col != nullptr && in_view(view, col->table);
    }
    if (own && (view->order_by = items_of(query->order_by)) != nullptr) {
        views->flags |= QV_ORDER_BY_VIEW;
        if (trace()) qpdump(0, "-> OrderBy done by db_view\n");
        return 1;
    }
    views->flags |= QV_ORDER_BY_CLIENT;
    if (trace()) qpdump(0, "-> OrderBy at client level\n");
    return 0;
}

int groupby_in_view(QpcQuery *query, DbView *view) {
    // A query that does not group leaves the decided flag unset.
    if (!(query->flags & QQ_GROUPED) && query->group_by == nullptr) return 0;
    query->views->flags |= QV_GROUP_BY_DECIDED;
    if (trace()) qpdump(0, "Try to eliminatie GroupBy:\n");
    bool all_read = true;
    // Joining a table after grouping would still add or drop rows: a group counted as 1 might have
    // to become 3.
    for (const QpcTable *t = query->tables; t != nullptr && all_read; t = t->next)
        all_read = (t->flags & (QTBL_IN_EARLIER_VIEW | QTBL_IN_CURRENT_VIEW)) != 0;
    // A grouped query without GROUP BY columns needs no array and is not held back by one.
    if (!all_read || (query->group_by != nullptr && (view->group_by = items_of(query->group_by)) == nullptr)) {
        if (trace()) qpdump(0, "-> GroupBy done at client level\n");
        return 0;
    }
    view->flags |= DBV_GROUPED;
    view->having = query->having;
    if (trace()) qpdump(0, "-> GroupBy done by db_view\n");
    return 1;
}
