// Codecs of the requests whose bodies other layers write: dictionary information,
// permissions, the company map, audit columns and classic-processor views.
#include "al_1/kfx_errno.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_commu_seams.h"
#include "dbc/dbc_wire.h"

using namespace dbc_wire;

namespace {

int no_writer() {
    kfx_errno = KFX_E_ILLEGAL_STATE;
    return -1;
}

int body(Stream *s, int code, int (*writer)(Stream *)) {
    if (!writer) return no_writer();
    if (!put_u8(s, code)) return -1;
    return writer(s) == 0 ? 0 : -1;
}

}  // namespace

extern "C" {

// session u32, then the table's dictionary body.
int client_send_commu_ddinfo(kfx_commu *r, Stream *s) {
    if (!dbc_send_dd_info_hook) return no_writer();
    if (!put_u8(s, DD_INFO_TABLE) || !put_u32(s, static_cast<uint32_t>(r->session_id))) return -1;
    return dbc_send_dd_info_hook(r, s) == 0 ? 0 : -1;
}

int client_get_commu_ddinfo(kfx_commu *r, Stream *s) { return client_get_commu_detach_server(r, s); }

int client_send_commu_permission(kfx_commu *, Stream *s) { return body(s, PERMISSION, dbc_send_roles_hook); }
int client_get_commu_permission(kfx_commu *r, Stream *s) { return client_get_commu_detach_server(r, s); }

int client_send_commu_compnr(kfx_commu *, Stream *s) {
    if (!dbc_send_compnrs_hook) return no_writer();
    if (!put_u8(s, SEND_COMPNR)) return -1;
    return dbc_send_compnrs_hook(s);
}
int client_get_commu_compnr(kfx_commu *r, Stream *s) { return client_get_commu_detach_server(r, s); }

int client_send_commu_auditcols(kfx_commu *, Stream *s) { return body(s, AUDITCOLS, audit_send_auditcols_hook); }
int client_get_commu_auditcols(kfx_commu *r, Stream *s) { return client_get_commu_detach_server(r, s); }

// view id u32, session u32, the view message.
int client_send_commu_tolvani_sql(kfx_commu *r, Stream *s) {
    if (!tolvani_qpc_to_server_hook) return no_writer();
    if (!put_u8(s, TOLVANI_SQL) || !put_u32(s, static_cast<uint32_t>(r->view_id)) ||
        !put_u32(s, static_cast<uint32_t>(r->session_id)))
        return -1;
    if (tolvani_qpc_to_server_hook(r->view, r->view_value, s) != 0) return no_writer();
    return 0;
}

// view id u32 (stored back), the view answer; the result is 0.
int client_get_commu_tolvani_sql(kfx_commu *r, Stream *s) {
    uint32_t id;
    if (!get_u32(s, &id)) return -1;
    r->view_id = static_cast<int>(id);
    r->result = 0;
    if (!tolvani_qpc_from_server_hook) return no_writer();
    kfx_errno = 0;
    if (tolvani_qpc_from_server_hook(r->view, r->view_data, s) == 0) return 0;
    // A broken answer keeps its own number; any other reader failure is the illegal state.
    return kfx_errno == KFX_E_LOST_CONNECTION ? -1 : no_writer();
}

}  // extern "C"
