// Codec of database (transaction) actions and their notification answers.
#include <cstring>

#include "al_1/kfx_errno.h"
#include "al_1/mal.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_wire.h"

using namespace dbc_wire;

namespace {

// Actions whose answer carries notification data.
bool notifying(uint32_t action) { return (action & 0xFF) == 1 || (action & 0xFF) == 7; }

void keep_values(kfx_commu *r) {
    if (r->transaction_notify)
        for (int i = 0; i < 3; ++i) r->transaction_notify[i] = r->notify[i];
}

}  // namespace

extern "C" {

// session u32, action u32, three notification values u32 (zeros without a notification list).
int client_send_commu_exec_db(kfx_commu *r, Stream *s) {
    bool ok = put_u8(s, EXE_DB_CNTR) && put_u32(s, static_cast<uint32_t>(r->session_id)) && put_u32(s, r->action);
    for (int i = 0; i < 3; ++i) ok = ok && put_u32(s, r->notify_active ? r->notify[i] : 0);
    return ok ? 0 : -1;
}

// result u32; for actions 1 and 7: first number u32 (-1 ends), second u32, third u32, then
// entries (name, u16, u16, u32) up to an empty name, each put at the head of the list.
int client_get_commu_exec_db(kfx_commu *r, Stream *s) {
    if (!get_i32(s, &r->result)) return -1;
    if (!notifying(r->action)) return 0;
    if (!get_u32(s, &r->notify[0])) return -1;
    if (r->notify[0] == 0xFFFFFFFFu) {
        keep_values(r);
        return 0;
    }
    if (!get_u32(s, &r->notify[1]) || !get_u32(s, &r->notify[2])) return -1;
    keep_values(r);
    for (long n = 0;; ++n) {
        char name[KFX_NOTIFY_NAME_MAX + 1];
        if (!get_string(s, name, KFX_NOTIFY_NAME_MAX, "notification table name")) return -1;
        if (!name[0]) return 0;
        if (!check_bound(s, n, KFX_NOTIFICATIONS_MAX - 1, "notification count")) return -1;
        int v1, v2;
        uint32_t v3;
        if (!get_u16(s, &v1) || !get_u16(s, &v2) || !get_u32(s, &v3)) return -1;
        auto *node = static_cast<kfx_notification *>(
            mal_allocater(sizeof(kfx_notification), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
        if (!node) {
            kfx_errno = KFX_E_MEMORY;
            return -1;
        }
        strcpy(node->name, name);
        node->value1 = v1;
        node->value2 = v2;
        node->value3 = v3;
        if (r->notification_list) {
            node->next = *r->notification_list;
            *r->notification_list = node;
        } else {
            mal_free(node);
        }
    }
}

}  // extern "C"
