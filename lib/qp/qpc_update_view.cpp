// The one database view that runs an UPDATE or DELETE on the driver of its table.
#include <vector>

#include "qpc_update_execution.h"
#include "qpc_views.h"

namespace {

// A null-terminated copy of the elements under the handle's evaluation id.
template <typename T>
T **null_terminated(const std::vector<T *> &elements, MalId id) {
    // One slot more than there are elements, zero-filled, so the last stays null and ends the
    // list: two elements take three slots. An empty vector still gives an array, holding just that
    // null.
    auto **array =
        static_cast<T **>(mal_allocater(static_cast<long>(sizeof(T *) * (elements.size() + 1)), MAL_ID | MAL_ZERO, id));
    if (array == nullptr) return nullptr;
    for (size_t i = 0; i < elements.size(); ++i) array[i] = elements[i];
    return array;
}

}  // namespace

DbView *make_update_view(SqlId *id) {
    QpcQuery *top = id->top;
    std::vector<QpcTable *> tables;
    // The chain from top through next takes in the other query levels too, so their tables join
    // the view; the conditions below come from the top level alone.
    for (QpcQuery *q = top; q != nullptr; q = q->next)
        for (QpcTable *t = q->tables; t != nullptr; t = t->next) tables.push_back(t);
    std::vector<QpExprNode *> conditions;
    for (QpExprNode *n = top->where; n != nullptr; n = n->next) conditions.push_back(n);
    std::vector<QpcHostvar *> hostvars;
    for (QpcHostvar *h = id->hostvars; h != nullptr; h = h->next) hostvars.push_back(h);

    auto *view = static_cast<DbView *>(mal_allocater(sizeof(DbView), MAL_ID | MAL_ZERO, id->eval_mal_id));
    if (view == nullptr) return nullptr;
    view->tables = null_terminated(tables, id->eval_mal_id);
    // Having no conditions is a null pointer here, not an empty array, so the check below must
    // look at the vector to tell that from a failed allocation.
    view->conditions = conditions.empty() ? nullptr : null_terminated(conditions, id->eval_mal_id);
    view->hostvars = hostvars.empty() ? nullptr : null_terminated(hostvars, id->eval_mal_id);
    if (view->tables == nullptr || (!conditions.empty() && view->conditions == nullptr) ||
        (!hostvars.empty() && view->hostvars == nullptr))
        return nullptr;
    view->query = top;
    view->update = top->set;
    view->compnr = id->compnr;
    view->rows_per_fetch = id->rds_full;
    view->result_state = DBV_READY;
    view->send_state = DBV_SENT_NOTHING;
    view->flags = (top->flags & QQ_DELETE) ? DBV_DELETE : DBV_UPDATE;
    // Linked into the handle only now: an early return above leaves the handle's view list as it
    // was.
    view->next_in_handle = id->db_views;
    id->db_views = view;
    return view;
}
