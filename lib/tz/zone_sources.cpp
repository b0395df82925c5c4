// Where zones come from: the installation's zoneinfo directory and the user's zone setting.
// Both read the environment directly until the installation root and the user record are
// available to this module.
#include <cstdlib>
#include <string>

#include "tz/own_zone.h"
#include "tz/zone_state.h"

namespace tz {

const char *zoneinfoDirectory() {
    static std::string directory;
    const char *root = std::getenv("QVE");
    std::string wanted = root != nullptr && *root != '\0' ? root : "/usr/qve";
    if (wanted.size() > 1 && wanted.back() == '/') wanted.pop_back();
    directory = wanted + "/lib/zoneinfo";
    return directory.c_str();
}

const char *userTimezone() {
    // The resource `timezone` with its environment override KELOTZ.
    const char *name = std::getenv("KELOTZ");
    return name != nullptr && *name != '\0' ? name : kDefaultTimezone;
}

}  // namespace tz
