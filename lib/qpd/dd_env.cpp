// The DD environment string that identifies this process's dictionary to a driver.
#include <cstring>
#include <string>

#include "al_1/host_names.h"
#include "al_1/qve_roots.h"
#include "al_1/user_info.h"
#include "mb/uxs_compare.h"
#include "qpd/dd_load.h"

// Builds the environment string on the first call and keeps it, so later changes to QVE_REM or
// user_info do not show. A non-empty QVE_REM replaces the root@host part; the user_info.pacc text
// follows in both cases. The returned pointer refers to static storage.
extern "C" const char *qpdDDGetEnv(void) {
    static std::string env;
    static bool built = false;
    if (built) return env.c_str();
    const char *remote = getenv("QVE_REM");
    if (remote != nullptr && *remote != '\0') {
        env = std::string(remote) + " " + user_info.pacc;
    } else {
        std::string host = getsyshostname();
        if (!host.empty())
            UxsStringConvertCase(reinterpret_cast<unsigned char *>(host.data()), static_cast<int>(host.size()), 0);
        const char *root = get_qve();
        env = std::string(root != nullptr ? root : "") + "@" + host + " " + user_info.pacc;
    }
    built = true;
    return env.c_str();
}
