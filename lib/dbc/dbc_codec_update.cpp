// Codec of buffered row updates: the body comes from the update layer; the answer may carry
// a missing-dictionary list (513) or a detailed update error (520).
#include <cstring>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/mal.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_commu_seams.h"
#include "dbc/dbc_wire.h"

using namespace dbc_wire;

namespace {

int detail_error(kfx_commu *r, Stream *s) {
    int number, company;
    uint32_t text_length;
    char table[KFX_TABLE_NAME_SIZE + 1] = {};
    if (!get_i32(s, &number) || !get_bytes(s, table, KFX_TABLE_NAME_SIZE) || !get_u16(s, &company) ||
        !get_u32(s, &text_length) ||
        !check_bound(s, static_cast<int32_t>(text_length), KFX_DETAIL_TEXT_MAX, "detail text length"))
        return -1;
    auto *text =
        static_cast<char *>(mal_allocater(static_cast<long>(text_length) + 1, MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
    if (!text) {
        // Keep the channel in step before failing.
        char scratch[256];
        for (long left = text_length; left > 0; left -= static_cast<long>(sizeof scratch))
            if (!get_bytes(s, scratch, left < 256 ? left : 256)) return -1;
        kfx_errno = KFX_E_MEMORY;
        return -1;
    }
    if (!get_bytes(s, text, static_cast<long>(text_length))) {
        mal_free(text);
        return -1;
    }
    int16_t signed_company = static_cast<int16_t>(company);
    if (r->detail) {
        r->detail->number = number;
        memcpy(r->detail->table, table, sizeof table);
        r->detail->company = signed_company;
        r->detail->text = text;
    }
    if (number == KFX_E_REF_NOT_EXIST && text_length > 0 && kfx_add_client_message_hook)
        kfx_add_client_message_hook(text);
    if (!r->detail) mal_free(text);
    if (signed_company == -1) r->result = number;
    return 0;
}

}  // namespace

extern "C" {

// session u32, then the update body, or table count u16 0 when continuing after 513.
int client_send_commu_update(kfx_commu *r, Stream *s) {
    if (!put_u8(s, EXE_UPDATE) || !put_u32(s, static_cast<uint32_t>(r->session_id))) return -1;
    if (r->update_continuation) return put_u16(s, 0) ? 0 : -1;
    if (!dbc_send_updates_hook) {
        kfx_errno = KFX_E_ILLEGAL_STATE;
        return -1;
    }
    return dbc_send_updates_hook(r, s) == 0 ? 0 : -1;
}

// result u32; 513: the list into the caller's buffer; 520: error u32, table (8), company u16,
// text length u32, text.
int client_get_commu_update(kfx_commu *r, Stream *s) {
    if (r->detail && r->detail->text) {
        mal_free(r->detail->text);
        r->detail->text = nullptr;
    }
    if (!get_i32(s, &r->result)) return -1;
    if (r->result == KFX_E_NO_DD) {
        if (!r->dd_buffer) {
            LOG_MESG("NO_DD", LOG_DEST_FILE, "No buff set after E_KFX_NO_DD");
            kfx_errno = KFX_E_ILLEGAL_STATE;
            return -1;
        }
        if (!get_dd_list_cut(s, r->dd_buffer, r->dd_buffer_size, true)) return -1;
        r->dd_missing = r->dd_buffer;
        return 0;
    }
    if (r->dd_buffer && r->dd_buffer_size > 0) r->dd_buffer[0] = 0;
    if (r->result == KFX_E_UPDATE) return detail_error(r, s);
    return 0;
}

}  // extern "C"
