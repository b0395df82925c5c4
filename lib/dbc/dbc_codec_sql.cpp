// Codec of SQL engine packets: a counted block each way; the answer has no result field and
// goes to the packet handler in the SQL receive buffer, which only ever grows.
#include "al_1/kfx_errno.h"
#include "al_1/mal.h"
#include "al_1/stream.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_commu_seams.h"
#include "dbc/dbc_wire.h"

using namespace dbc_wire;

namespace {

unsigned char *receive_buffer = nullptr;
long receive_capacity = -1;

bool make_room(long length) {
    if (length <= receive_capacity) return true;
    if (receive_buffer) mal_free(receive_buffer);
    receive_buffer =
        static_cast<unsigned char *>(mal_allocater(length > 0 ? length : 1, MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
    receive_capacity = receive_buffer ? length : -1;
    return receive_buffer != nullptr;
}

}  // namespace

extern "C" {

// length u32, packets.
int client_send_commu_sql(kfx_commu *r, Stream *s) {
    if (r->sql_length < 0 || static_cast<unsigned long long>(r->sql_length) > 0xFFFFFFFFull ||
        (r->sql_length && !r->sql_data)) {
        kfx_errno = KFX_E_ILLEGAL_ARGUMENT;
        return -1;
    }
    return put_u8(s, SQL_MESSAGE) && put_u32(s, static_cast<uint32_t>(r->sql_length)) &&
                   put_bytes(s, r->sql_data, r->sql_length)
               ? 0
               : -1;
}

// length u32, that many bytes.
int client_get_commu_sql(kfx_commu *r, Stream *s) {
    uint32_t length;
    if (!get_u32(s, &length) || !check_bound(s, static_cast<long>(length), KFX_SQL_ANSWER_MAX, "SQL answer length"))
        return -1;
    if (!make_room(static_cast<long>(length))) {
        // The answer is taken off the channel so that the next request starts clean.
        if (sskip(s, static_cast<long>(length)) != 0) return broken(s, "answer cut off");
        kfx_errno = KFX_E_MEMORY;
        return -1;
    }
    if (!get_bytes(s, receive_buffer, static_cast<long>(length))) return -1;
    r->sql_answer = receive_buffer;
    r->sql_answer_length = static_cast<long>(length);
    // The answer is taken off the channel first, so that the next request starts clean.
    if (!SQLNetAgentClientPacketsHandler_hook) {
        kfx_errno = KFX_E_ILLEGAL_STATE;
        return -1;
    }
    if (SQLNetAgentClientPacketsHandler_hook(r, r->sql_answer_length) < 0) return -1;
    r->result = 0;
    return 0;
}

}  // extern "C"
