// The operating-system user and the installation user the process acts for: from the
// environment, a login user's file naming it, or the login name in lower case.
#include "al_1/user_env.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/log.h"
#include "al_1/qve_files.h"
#include "al_1/qve_roots.h"
#include "al_1/resources.h"
#include "al_1/runtime_settings.h"
#include "al_1/user_info.h"
#include "hal/hal.h"
#include "mb/uxs_iso.h"

namespace {

// Finds the operating-system user and the installation user and keeps both in one record for the
// process. The operating-system name has to come first, since the installation name may be derived
// from it. An environment name wins, then the name in the login user's file, then the login name
// itself. Only the combined entry point copies the result into the shared user record.
constexpr int kOsUserMax = 256;

struct UserNames {
    char os[kOsUserMax + 1] = "";
    char kelo[KELO_USER_MAX + 1] = "";
    bool bootstrapChained = false;
};

UserNames &names() {
    static UserNames n;
    return n;
}

// Treats an empty variable like an unset one, which is what lets unset_user_env_vars blank
// variables instead of removing them.
const char *nonEmptyEnv(const char *name) {
    const char *value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// A login name that can stand in a file name of the installation.
bool plainName(const std::string &name) { return name.find('/') == std::string::npos && name != "." && name != ".."; }

// The installation user named by the login user's file, or "" when there is none.
std::string userOfLoginFile(const std::string &login) {
    // The login becomes part of a path, "jdoe" giving lib/user/c/cjdoe, so a name that would
    // change the directory is turned away.
    if (!plainName(login)) return std::string();
    std::string file = "lib/user/c/c" + login;
    // Opened only to see whether the file exists: a missing file is normal and silent, while one
    // without the resource is logged below.
    Stream *probe = open_qve_file_ext2("%s", "r", 1, file.c_str());
    if (probe == nullptr) return std::string();
    std::string opened = get_last_exploded_fname_ptr() != nullptr ? get_last_exploded_fname_ptr() : file;
    sclose(probe);
    // Cleared first, so that a value left by an earlier load is not mistaken for one from this
    // file.
    al_kelouser[0] = '\0';
    int ignore = set_ignore_local_qve_files_flag(0);
    al_loadres(file.c_str());
    // Puts back the value handed out by the first call, limiting the changed setting to this one
    // load.
    set_ignore_local_qve_files_flag(ignore);
    if (al_kelouser[0] == '\0') {
        log_mesg(__FILE__, __LINE__, "user", 0, "kelouser resource not found in resource file '%s'", opened.c_str());
        return std::string();
    }
    return al_kelouser;
}

}  // namespace

extern "C" const char *get_os_user_name(void) { return names().os; }
extern "C" const char *get_kelo_user_name(void) { return names().kelo; }

extern "C" const char *getEnvUserName(void) {
    // The order is the priority: QVE_USER beats USER, and the single-sign-on name counts only when
    // both are empty.
    for (const char *variable : {"QVE_USER", "USER", "QVE_USER_AS_FOUND_BY_SSO"})
        if (const char *value = nonEmptyEnv(variable)) return value;
    return nullptr;
}

extern "C" const char *getLoginUserName(void) {
    // The boot user overrides the operating-system name, which is null here until initOSUserName
    // has succeeded.
    if (const char *boot = nonEmptyEnv("IPC_BOOT_USER")) return boot;
    return names().os[0] != '\0' ? names().os : nullptr;
}

extern "C" void initBootstrapResources(void) {
    UserNames &n = names();
    // The flag keeps the bootstrap table from being added twice when the names are determined
    // again.
    if (n.bootstrapChained) return;
    n.bootstrapChained = true;
    al_add_resources(al_bootstrap_resources);
}

extern "C" void unset_user_env_vars(void) {
    for (const char *variable : {"USER", "QVE_USER"})
        if (nonEmptyEnv(variable) != nullptr) setenv(variable, "", 1);
}

extern "C" int initOSUserName(int report) {
    UserNames &n = names();
    if (n.os[0] != '\0') return 1;
    if (HAL_CurUserName(n.os, sizeof n.os) == nullptr || n.os[0] == '\0') {
        // Leaves no partial name behind, so the next call tries again instead of returning early
        // with it.
        n.os[0] = '\0';
        if (report) log_mesg(__FILE__, __LINE__, "initOSUserName", 0, "Getting OS user failed");
        return 0;
    }
    return 1;
}

extern "C" int initKeloUserName(int report) {
    initBootstrapResources();
    std::string name;
    if (const char *env = getEnvUserName()) {
        name = env;
    } else {
        const char *login = getLoginUserName();
        if (login == nullptr) return 0;
        name = userOfLoginFile(login);
        if (name.empty()) {
            name = login;
            // Only this fallback is lowered; names from the environment or the file keep their
            // case.
            UxsAsciiStringToLower(name.data());
        }
    }
    // Eight characters and the terminator just fill the nine-byte field. A longer name fails and
    // leaves the stored one unchanged.
    if (name.size() > static_cast<size_t>(KELO_USER_MAX)) {
        if (report)
            log_mesg(__FILE__, __LINE__, "initKeloUserName", 0,
                     "Current user '%s' is not a valid Kelo user: name is too long (exceeds %d characters)",
                     name.c_str(), KELO_USER_MAX);
        return 0;
    }
    std::memcpy(names().kelo, name.c_str(), name.size() + 1);
    return 1;
}

extern "C" int initUsernames(int report) {
    if (!initOSUserName(report) || !initKeloUserName(report)) return 0;
    std::memcpy(user_info.user_name, names().kelo, sizeof user_info.user_name);
    return 1;
}
