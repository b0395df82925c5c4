// The 17 client resources: their table, the files they load from, and run-time changes.
#include <cstdlib>
#include <string>

#include "al_1/kfx_errno.h"
#include "al_1/resources.h"
#include "dbc/kfx_client.h"

namespace {

// Binds the client resource names to fields of kfx_info.resources and fills those fields from
// resource files. dbc_set_resources loads the files in a fixed order and then registers the table.
// dbc_update_resources and dbc_set_resource_mutfun work on the same table, the first by command
// string, the second by name.
constexpr uint32_t kEnv = RES_ENVVAR;
constexpr uint32_t kChangeable = RES_CHANGEABLE;

kfx_resources &r = kfx_info.resources;

// A row gives the name, the field's address, type and option flags, and a default as text. The
// type flag has to agree with the field's type, since the address itself carries none. The row
// with a null name ends the table and must stay last.
AlResource client_resources[] = {
    {"ssts_set_rows", &r.ssts_set_rows, RES_INT | kEnv, 0, "-1", nullptr, nullptr, nullptr},
    {"kfx_max_server_schedule", &r.kfx_max_server_schedule, RES_INT | kEnv, 0, "-1", nullptr, nullptr, nullptr},
    {"rds_full", &r.rds_full, RES_INT | kEnv, 0, "5", nullptr, nullptr, nullptr},
    {"kq_sql_trace", &r.kq_sql_trace, RES_LONG | RES_OCTAL | kChangeable | kEnv, 0, "0", nullptr, nullptr, nullptr},
    {"use_shm_info", &r.use_shm_info, RES_INT | kEnv, 0, "1", nullptr, nullptr, nullptr},
    {"kfx_debug", &r.kfx_debug, RES_LONG | RES_OCTAL | kChangeable | kEnv, 0, "0", nullptr, nullptr, nullptr},
    {"kfx_driver", &r.kfx_driver, RES_STRING | kEnv, 0, "", nullptr, nullptr, nullptr},
    {"log_locking_start", &r.log_locking_start, RES_LONG | kEnv, 0, "", nullptr, nullptr, nullptr},
    {"log_locking_end", &r.log_locking_end, RES_LONG | kEnv, 0, "", nullptr, nullptr, nullptr},
    {"log_locking_threshold", &r.log_locking_threshold, RES_LONG | kEnv, 0, "", nullptr, nullptr, nullptr},
    {"log_locking_logfile", &r.log_locking_logfile, RES_STRING | kEnv, 0, "", nullptr, nullptr, nullptr},
    {"dbcinit", &r.dbcinit, RES_INT | RES_OCTAL | kEnv, 0, "-1", nullptr, nullptr, nullptr},
    {"audit_per_compnr", &r.audit_per_compnr, RES_INT | kEnv, 0, "0", nullptr, nullptr, nullptr},
    {"kelo_sql_trace", &r.kelo_sql_trace, RES_INT | RES_OCTAL | kChangeable | kEnv, 0, "0", nullptr, nullptr, nullptr},
    {"kelo_sql_stmt_cache_size", &r.kelo_sql_stmt_cache_size, RES_INT | kEnv, 0, "-1", nullptr, nullptr, nullptr},
    {"kelo_sql_cacherows", &r.kelo_sql_cacherows, RES_INT | kEnv, 0, "-1", nullptr, nullptr, nullptr},
    {"kelo_sql_soft_close_delay", &r.kelo_sql_soft_close_delay, RES_INT | kEnv, 0, "-1", nullptr, nullptr, nullptr},
    {nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

extern "C" int dbc_set_resources(void) {
    al_load_specified_res("lib/defaults/db_resource", client_resources);
    al_load_specified_res("lib/defaults/logging", client_resources);
    const char *own = std::getenv("USR_DBC_RES");
    // With USR_DBC_RES set to my/res the loader gets "@my/res"; unset or empty, the step is
    // skipped. The temporary string lives until the call returns.
    if (own != nullptr && *own != '\0') al_load_specified_res((std::string("@") + own).c_str(), client_resources);
    al_add_resources(client_resources);
    return 0;
}

extern "C" int dbc_update_resources(const char *command) {
    // The client table is tried first. The command goes on with a null table only after a result
    // of 0; a negative result is returned as it is.
    int changed = al_updreses_by_comstring(command, client_resources);
    return changed != 0 ? changed : al_updreses_by_comstring(command, nullptr);
}

extern "C" int dbc_set_resource_mutfun(const char *name, int (*function)(void)) {
    // An unknown name is refused here, as the result of al_setres_mutfun is not looked at.
    if (al_findres_by_name_from_resrange(client_resources, name, 0) == nullptr) {
        kfx_errno = 215;
        return -1;
    }
    al_setres_mutfun(name, function, client_resources);
    return 0;
}
