// The views and driver sessions: a query's buffered updates reach the driver session before
// its views run, and a driver session that goes away takes its attachments with it.
#include "al_1/mal.h"
#include "classic_sql.h"
#include "dbc/kfx_updates.h"
#include "qpc_drivers.h"
#include "qpc_view_build.h"
#include "qpc_view_messages.h"

namespace {

// Views still bound to the attachment forget it: the driver session that knew them is gone.
void unbind_views(const DriverAttachment *attachment) {
    for (SqlId *h = qpc_open_handles(); h != nullptr; h = h->next)
        for (DbView *v = h->db_views; v != nullptr; v = v->next_in_handle)
            if (v->attachment == attachment) {
                v->attachment = nullptr;
                v->view_id = 0;
                v->send_state = DBV_SENT_NOTHING;
            }
}

}  // namespace

int force_flushing(DbView *view) {
    if (view->attachment == nullptr) {
        const DriverEntry *driver =
            view->tables != nullptr && view->tables[0] != nullptr ? view->tables[0]->driver : nullptr;
        if (is_unknown_driver(driver)) return 0;
        if (dbv_attach_server(view) != 0) return -1;
    }
    return flush_updates(view->attachment->session) != 0 ? -1 : 0;
}

int tolvani_qpc_on_detach_session(_kfx_session *session) {
    for (DriverEntry *d = all_drivers; d != nullptr; d = d->next) {
        for (DriverAttachment **link = &d->attachments; *link != nullptr;) {
            DriverAttachment *a = *link;
            if (a->session != session) {
                link = &a->next;
                continue;
            }
            qpc_close_db_view(nullptr, a, 1);
            *link = a->next;
            unbind_views(a);
            mal_free(a);
        }
    }
    return 0;
}
