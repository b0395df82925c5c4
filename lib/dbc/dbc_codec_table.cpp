// Codecs of table actions, positioned row reads and table alterations.
#include <cctype>
#include <string>

#include "al_1/kfx_errno.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_wire.h"

using namespace dbc_wire;

namespace {

std::string table_name(const kfx_commu *r) {
    std::string name = r->table_name ? r->table_name : "";
    if (r->upper_first && !name.empty()) name[0] = static_cast<char>(toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// The missing-dictionary list of a 513 answer into in_buf.
bool missing_list(kfx_commu *r, Stream *s) {
    if (r->result != KFX_E_NO_DD) return true;
    if (!get_dd_list(s, in_buf, KFX_IN_BUF_SIZE)) return false;
    r->dd_missing = in_buf;
    return true;
}

}  // namespace

extern "C" {

// session u32, table name, company u16, action u32, argument u32, sequence u32.
int client_send_commu_exec_table(kfx_commu *r, Stream *s) {
    return put_u8(s, EXE_TBL_CNTR) && put_u32(s, static_cast<uint32_t>(r->session_id)) &&
                   put_string(s, table_name(r).c_str()) && put_u16(s, r->company) && put_u32(s, r->action) &&
                   put_u32(s, r->argument) && put_u32(s, r->sequence)
               ? 0
               : -1;
}

// argument u32 (stored back), result u32, [513: missing list].
int client_get_commu_exec_table(kfx_commu *r, Stream *s) {
    if (!get_u32(s, &r->argument) || !get_i32(s, &r->result) || !missing_list(r, s)) return -1;
    return 0;
}

// session u32, table name, company u16, read kind u32, key length u16, key.
int client_send_commu_exec_row(kfx_commu *r, Stream *s) {
    if (r->key_length < 0 || r->key_length > 0xFFFF) {
        kfx_errno = KFX_E_ILLEGAL_ARGUMENT;
        return -1;
    }
    return put_u8(s, EXE_ROW_CNTR) && put_u32(s, static_cast<uint32_t>(r->session_id)) &&
                   put_string(s, table_name(r).c_str()) && put_u16(s, r->company) &&
                   put_u32(s, static_cast<uint32_t>(r->read_kind)) && put_u16(s, r->key_length) &&
                   put_bytes(s, r->key, r->key_length)
               ? 0
               : -1;
}

// row length u16, row (into the caller's buffer), result u32, [513: missing list].
int client_get_commu_exec_row(kfx_commu *r, Stream *s) {
    int length;
    if (!get_u16(s, &length) || !check_bound(s, length, r->row ? r->row_size : 0, "row length") ||
        !get_bytes(s, r->row, length))
        return -1;
    r->row_length = length;
    if (!get_i32(s, &r->result) || !missing_list(r, s)) return -1;
    return 0;
}

// table name, company u32, alteration u32, session u32, block length u32, block.
int client_send_commu_alter_table(kfx_commu *r, Stream *s) {
    return put_u8(s, ALTER_TABLE) && put_string(s, table_name(r).c_str()) &&
                   put_u32(s, static_cast<uint32_t>(static_cast<int16_t>(r->company))) && put_u32(s, r->alteration) &&
                   put_u32(s, static_cast<uint32_t>(r->session_id)) && put_u32(s, r->default_row_length) &&
                   put_bytes(s, r->default_row, static_cast<long>(r->default_row_length))
               ? 0
               : -1;
}

// result u32, missing count u32, 20 bytes of up to two entries, return value u32.
int client_get_commu_alter_table(kfx_commu *r, Stream *s) {
    int count;
    if (!get_i32(s, &r->result) || !get_i32(s, &count) || !check_bound(s, count, 2, "missing-dictionary count") ||
        !get_bytes(s, r->alter_missing, sizeof r->alter_missing) || !get_i32(s, &r->alter_return))
        return -1;
    r->alter_missing_count = count;
    return 0;
}

}  // extern "C"
