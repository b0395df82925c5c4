// A view's life at its driver: the driver session it is bound to and the break and close
// notices queued there, sent on their own when a queue is full.
#include "al_1/kfx_errno.h"
#include "al_1/mal.h"
#include "dbc/dbc_commu_format.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_server.h"
#include "qpc_view_messages.h"
#include "rds.h"

namespace {

constexpr int kNoReadDriver = 505;

// Sends the queued ids of the attachment on their own, under the first queued id; the
// message names no view, so that its answer is read as the ids' alone.
int send_queued(DriverAttachment *attachment, int first_id) {
    int id = first_id;
    return kfx_exec_sql(attachment->server, attachment->session, nullptr, reinterpret_cast<intptr_t>(attachment), &id,
                        nullptr);
}

// Appends the id (none for 0) to a queue of the attachment; a full queue, or a non-empty one
// with flush, is sent on its own.
int queue_id(DriverAttachment *a, int32_t *queue, int32_t *count, int id, int flush) {
    if (id != 0) queue[(*count)++] = id;
    if (*count == 0 || (*count < QPC_VIEW_QUEUE && !flush)) return 0;
    int result = send_queued(a, queue[0]);
    *count = 0;
    return result;
}

}  // namespace

DriverAttachment *get_dr_session(DriverEntry *driver, _kfx_session *session, _kfx_server *server) {
    for (DriverAttachment *a = driver->attachments; a != nullptr; a = a->next)
        if (a->session == session && a->server == server) return a;
    auto *a =
        static_cast<DriverAttachment *>(mal_allocater(sizeof(DriverAttachment), MAL_DEFAULT | MAL_ZERO | MAL_FREEABLE));
    if (a == nullptr) return nullptr;
    a->driver = driver;
    a->session = session;
    a->server = server;
    a->next = driver->attachments;
    driver->attachments = a;
    return a;
}

int dbv_attch_srv_by_drvdef(DbView *view, DriverEntry *driver) {
    _kfx_session *session = nullptr;
    _kfx_server *server = nullptr;
    int transaction = Qpc_top != nullptr ? Qpc_top->trans_id : 0;
    if (driver == nullptr || driver->definition == nullptr ||
        kfx_sql_get_server(driver->definition, transaction, &session, &server, 0) != 0 || session == nullptr) {
        if (kfx_errno == 0) kfx_errno = kNoReadDriver;
        return -1;
    }
    DriverAttachment *a = get_dr_session(driver, session, server);
    if (a == nullptr) {
        kfx_errno = KFX_E_MEMORY;
        return -1;
    }
    view->attachment = a;
    return 0;
}

int dbv_attach_server(DbView *view) {
    DriverEntry *driver = view->tables != nullptr && view->tables[0] != nullptr ? view->tables[0]->driver : nullptr;
    return dbv_attch_srv_by_drvdef(view, driver);
}

int dbv_detach_server(DbView *view) {
    if (view->view_id == 0) return 0;
    // The close goes where the driver knows the view: its own attachment.
    DriverAttachment *own = view->attachment;
    int result = own != nullptr ? qpc_close_db_view(view, own, 0) : 0;
    view->attachment = nullptr;
    view->view_id = 0;
    view->send_state = DBV_SENT_NOTHING;
    return result;
}

int qpc_break_db_view(DbView *view, int flush) {
    DriverAttachment *a = view->attachment;
    if (a == nullptr) return 0;
    if (view->view_id != 0) view->send_state = DBV_BREAK_QUEUED;
    return queue_id(a, a->break_queue, &a->nbreak, view->view_id, flush);
}

int qpc_close_db_view(DbView *view, DriverAttachment *attachment, int flush) {
    DriverAttachment *a = attachment != nullptr ? attachment : view != nullptr ? view->attachment : nullptr;
    if (a == nullptr) return 0;
    int id = view != nullptr ? view->view_id : 0;
    if (id != 0) view->send_state = DBV_CLOSE_QUEUED;
    return queue_id(a, a->close_queue, &a->nclose, id, flush);
}

int qpc_reset_db_view(DbView *view) {
    if (view->result_state == DBV_READY) return 0;
    bool driver_has_rows = view->result_state == DBV_MORE;
    view->result_state = DBV_READY;
    if (view->result != nullptr) rds_reset(view->result, 1);
    if (view->input_groups != nullptr) {
        if (view->input != nullptr) rds_reset(view->input, 1);
        if (view->send_state != DBV_FETCHING) return 0;
        int result = qpc_break_db_view(view, 0);
        view->send_state = DBV_SENT_PARAMETERS;
        return result;
    }
    // The driver still holds rows of the last run: a break ends that run while the view stays
    // ready to fetch, so that the next message starts a new one.
    DriverAttachment *a = view->attachment;
    if (!driver_has_rows || view->send_state != DBV_FETCHING || a == nullptr || view->view_id == 0) return 0;
    return queue_id(a, a->break_queue, &a->nbreak, view->view_id, 0);
}
