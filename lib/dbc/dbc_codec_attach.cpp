// Codecs of attaching and detaching drivers and driver sessions.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "al_1/data_langs.h"
#include "al_1/kfx_errno.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_commu_seams.h"
#include "dbc/dbc_wire.h"

using namespace dbc_wire;

namespace {

bool within(const char *text, size_t max) { return !text || strlen(text) <= max; }

int illegal_argument() {
    kfx_errno = KFX_E_ILLEGAL_ARGUMENT;
    return -1;
}

// The data languages as the runtime's iterator gives them; empty without a list.
std::vector<std::pair<std::string, char>> data_languages() {
    std::vector<std::pair<std::string, char>> out;
    int count = get_no_data_langs_with_hidden();
    int index = 0;
    char *code = nullptr;
    char status = 0;
    while (count > 0 && static_cast<int>(out.size()) < count && get_next_data_lang(&index, &code, &status) == 1)
        out.emplace_back(code ? code : "", status);
    return out;
}

}  // namespace

extern "C" {

// server id u32, 1 u16, 1 u16, protocol u32, logon name, tools release, company environment,
// ["NO REFS\0"], "<dd env> <server name> <driver arguments>", language count u32, per language name + u8.
int client_send_commu_attach_server(kfx_commu *r, Stream *s) {
    const char *company_env = dbc_company_env_hook ? dbc_company_env_hook() : "";
    const char *dd_env = qpdDDGetEnv_hook ? qpdDDGetEnv_hook() : "";
    std::string driverArgs = std::string(dd_env ? dd_env : "") + " " + (r->server_name ? r->server_name : "") + " " +
                             (r->server_spec ? r->server_spec : "");
    if (!within(r->logon_name, KFX_LOGON_NAME_MAX) || !within(r->tools_release, KFX_TOOLS_RELEASE_MAX) ||
        !within(company_env, KFX_COMPANY_ENV_MAX) || driverArgs.size() > KFX_DRIVER_SPEC_MAX)
        return illegal_argument();
    bool ok = put_u8(s, ATT_SERVER) && put_u32(s, static_cast<uint32_t>(r->server_id)) &&
              put_u16(s, KFX_TOOLS_FILE_FORMAT) && put_u16(s, KFX_SECOND_FORMAT_WORD) && put_u32(s, KFX_SQL_PROTOCOL) &&
              put_string(s, r->logon_name) && put_string(s, r->tools_release) && put_string(s, company_env);
    if (ok && kfx_references_disabled_hook && kfx_references_disabled_hook())
        ok = put_bytes(s, KFX_NO_REFS, sizeof KFX_NO_REFS);
    auto languages = data_languages();
    ok = ok && put_string(s, driverArgs.c_str()) && put_u32(s, static_cast<uint32_t>(languages.size()));
    for (const auto &[name, status] : languages) ok = ok && put_string(s, name.c_str()) && put_u8(s, status);
    return ok ? 0 : -1;
}

// max sessions u32, driver pid u32, level flags u32, SQL protocol u32, idle limit u8, result u32.
int client_get_commu_attach_server(kfx_commu *r, Stream *s) {
    uint32_t sessions, pid, level, protocol;
    int idle;
    if (!get_u32(s, &sessions) || !get_u32(s, &pid) || !get_u32(s, &level) || !get_u32(s, &protocol) ||
        !get_u8(s, &idle) || !get_i32(s, &r->result))
        return -1;
    r->max_sessions = static_cast<int>(sessions);
    r->driver_pid = static_cast<int>(pid);
    r->level_flags = static_cast<int>(level);
    r->sql_protocol = static_cast<int>(protocol);
    r->idle_limit = idle;
    return 0;
}

int client_send_commu_detach_server(kfx_commu *, Stream *s) { return put_u8(s, DET_SERVER) ? 0 : -1; }

// Answers that are the result alone.
int client_get_commu_detach_server(kfx_commu *r, Stream *s) { return get_i32(s, &r->result) ? 0 : -1; }

// transaction name (at most 15 characters).
int client_send_commu_attach_session(kfx_commu *r, Stream *s) {
    if (!within(r->transaction_name, KFX_TRANSACTION_NAME_MAX)) return illegal_argument();
    return put_u8(s, ATT_SESSION) && put_string(s, r->transaction_name) ? 0 : -1;
}

// driver session id u32, result u32.
int client_get_commu_attach_session(kfx_commu *r, Stream *s) {
    uint32_t id;
    if (!get_u32(s, &id) || !get_i32(s, &r->result)) return -1;
    r->session_id = static_cast<int>(id);
    return 0;
}

// driver session id u32, mode u8.
int client_send_commu_detach_session(kfx_commu *r, Stream *s) {
    return put_u8(s, DET_SESSION) && put_u32(s, static_cast<uint32_t>(r->session_id)) && put_u8(s, r->mode) ? 0 : -1;
}

int client_get_commu_detach_session(kfx_commu *r, Stream *s) { return client_get_commu_detach_server(r, s); }

}  // extern "C"
