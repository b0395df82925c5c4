// The hooks of the request layer, unset until their layers install them, and the default
// data-dictionary environment text of the attach request.
#include <cctype>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "al_1/qve_roots.h"
#include "al_1/user_env.h"
#include "nw_1/sock_platform.h"
#include "dbc/dbc_commu_seams.h"

namespace {

// Supplies the function pointers through which the codecs reach other layers, plus a fallback that
// builds the dictionary environment text. The text is composed on the first call and kept in a
// static string, so later calls return the same pointer and ignore later environment changes. With
// remote "srv" and combination "p" it is "srv p"; without a remote, root "/q" on host "HostA"
// gives "/q@hosta p".
const char *default_dd_env() {
    static std::string text;
    if (text.empty()) {
        const char *pac = alGetPacComb();
        const char *remote = get_qve_rem();
        if (remote && *remote) {
            text = std::string(remote) + " " + (pac ? pac : "");
        } else {
            char host[256] = "";
            // The zero-filled last byte stays outside the given size, so a truncated name is still
            // terminated; if startup fails, the host part is empty.
            if (sock_startup()) gethostname(host, sizeof host - 1);
            std::string lower = host;
            for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
            text = std::string(get_qve()) + "@" + lower + " " + (pac ? pac : "");
        }
    }
    return text.c_str();
}

}  // namespace

extern "C" {

// While this is null, the permission encoder fails with KFX_E_ILLEGAL_STATE before writing its
// request code.
int (*dbc_send_roles_hook)(Stream *) = nullptr;
int (*dbc_send_compnrs_hook)(Stream *) = nullptr;
int (*audit_send_auditcols_hook)(Stream *) = nullptr;
int (*dbc_send_dd_info_hook)(kfx_commu *, Stream *) = nullptr;
int (*dbc_send_updates_hook)(kfx_commu *, Stream *) = nullptr;
int (*tolvani_qpc_to_server_hook)(void *, intptr_t, Stream *) = nullptr;
int (*tolvani_qpc_from_server_hook)(void *, void *, Stream *) = nullptr;
// Only a negative return fails the request; the answer bytes are already in the record's
// sql_answer.
int (*SQLNetAgentClientPacketsHandler_hook)(kfx_commu *, long) = nullptr;
const char *(*qpdDDGetEnv_hook)(void) = default_dd_env;
const char *(*dbc_company_env_hook)(void) = nullptr;
int (*kfx_references_disabled_hook)(void) = nullptr;
// Optional: the update decoder skips the message when this is null.
void (*kfx_add_client_message_hook)(const char *) = nullptr;

}  // extern "C"
