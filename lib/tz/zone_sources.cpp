// Where zones come from: the installation's zoneinfo directory and the user's zone setting.
#include <string>

#include "al_1/qve_roots.h"
#include "al_1/user_info.h"
#include "tz/own_zone.h"
#include "tz/zone_state.h"

namespace tz {

const char *zoneinfoDirectory() {
    static std::string directory;
    directory = std::string(get_qve()) + "/lib/zoneinfo";
    return directory.c_str();
}

// The resource `timezone` (default Europe/Amsterdam, overridden by KELOTZ) as the user
// record holds it once the resources are loaded.
const char *userTimezone() { return user_info.timezone; }

}  // namespace tz
