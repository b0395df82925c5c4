// Codec of BLOB requests. With an in-process driver the data crosses as the address of the
// caller's buffer (8 bytes on this platform) instead of a copy.
#include <cstring>
#include <string>

#include "al_1/kfx_errno.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_wire.h"

using namespace dbc_wire;

namespace {

bool has_locator(uint32_t action) { return action >= KFX_BLOB_READ && action <= KFX_BLOB_SIZE; }

std::string without_trailing_blanks(const char *text) {
    std::string t = text ? text : "";
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

bool put_address(Stream *s, const void *p) {
    uint64_t v = reinterpret_cast<uintptr_t>(p);
    return put_u32(s, static_cast<uint32_t>(v >> 32)) && put_u32(s, static_cast<uint32_t>(v));
}

}  // namespace

extern "C" {

// session u32, action u32; for 110..113: table, column, company u16, offset u32, in-process
// flag u16, data size u32, uuid (22), data (or its address in process) when the size is not 0.
int client_send_commu_exec_blob(kfx_commu *r, Stream *s) {
    if (!put_u8(s, EXE_BLOB) || !put_u32(s, static_cast<uint32_t>(r->session_id)) || !put_u32(s, r->action)) return -1;
    if (!has_locator(r->action)) return 0;
    if (!r->uuid || strnlen(r->uuid, KFX_BLOB_UUID_SIZE) < KFX_BLOB_UUID_SIZE || (r->data_size && !r->data)) {
        kfx_errno = KFX_E_ILLEGAL_ARGUMENT;
        return -1;
    }
    bool ok = put_string(s, r->table_name) && put_string(s, without_trailing_blanks(r->column_name).c_str()) &&
              put_u16(s, r->company) && put_u32(s, r->blob_offset) && put_u16(s, r->inprocess ? 1 : 0) &&
              put_u32(s, r->data_size) && put_bytes(s, r->uuid, KFX_BLOB_UUID_SIZE);
    if (ok && r->data_size) ok = r->inprocess ? put_address(s, r->data) : put_bytes(s, r->data, r->data_size);
    return ok ? 0 : -1;
}

// result u32; 110: in-process flag u16, size u32, data unless the flag is set; 113: size u32.
int client_get_commu_exec_blob(kfx_commu *r, Stream *s) {
    if (!get_i32(s, &r->result)) return -1;
    if (r->action == KFX_BLOB_READ) {
        int flag;
        uint32_t size;
        if (!get_u16(s, &flag) || !get_u32(s, &size)) return -1;
        if (!check_bound(s, static_cast<int32_t>(size), r->data ? r->data_size : 0, "BLOB data size")) return -1;
        if (size && !flag && !get_bytes(s, r->data, size)) return -1;
        r->data_size = size;
    } else if (r->action == KFX_BLOB_SIZE) {
        if (!get_u32(s, &r->data_size)) return -1;
    }
    return 0;
}

}  // extern "C"
