// Codecs of session and system requests: a code and a block each way.
#include "al_1/kfx_errno.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_wire.h"

using namespace dbc_wire;

namespace {

bool put_block(kfx_commu *r, Stream *s) {
    return put_u32(s, static_cast<uint32_t>(r->exec_code)) && put_u16(s, r->block_length) &&
           put_bytes(s, r->block, r->block_length);
}

bool valid_block(const kfx_commu *r) {
    if (r->block_length >= 0 && r->block_length <= 0xFFFF && (r->block || r->block_length == 0)) return true;
    kfx_errno = KFX_E_ILLEGAL_ARGUMENT;
    return false;
}

// block length u16, block (into in_buf), result u32; a zero length keeps the block pointer.
int get_block(kfx_commu *r, Stream *s) {
    int length;
    if (!get_u16(s, &length) || !check_bound(s, length, KFX_IN_BUF_SIZE, "answer block length") ||
        !get_bytes(s, in_buf, length) || !get_i32(s, &r->result))
        return -1;
    r->block_length = length;
    if (length) r->block = in_buf;
    return 0;
}

}  // namespace

extern "C" {

// session u32, code u32, block length u16, block.
int client_send_commu_exec_session(kfx_commu *r, Stream *s) {
    if (!valid_block(r)) return -1;
    return put_u8(s, EXE_SESSION) && put_u32(s, static_cast<uint32_t>(r->session_id)) && put_block(r, s) ? 0 : -1;
}

int client_get_commu_exec_session(kfx_commu *r, Stream *s) { return get_block(r, s); }

// code u32, block length u16, block.
int client_send_commu_exec_server(kfx_commu *r, Stream *s) {
    if (!valid_block(r)) return -1;
    return put_u8(s, EXE_SYSTEM) && put_block(r, s) ? 0 : -1;
}

int client_get_commu_exec_server(kfx_commu *r, Stream *s) { return get_block(r, s); }

}  // extern "C"
