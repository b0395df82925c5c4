// The installation as lib/mb sees it. The root comes from QVE (default /usr/qve) and the
// release is the default one, until the runtime's installation files are available here.
#include "mb/uxs_install.h"

#include <cstdlib>
#include <string>

namespace uxs {

FILE *openModeFile() {
    const char *root = std::getenv("QVE");
    std::string path = root != nullptr && *root != '\0' ? root : "/usr/qve";
    path += "/lib/uxs_mbstore6.2";
    return std::fopen(path.c_str(), "r");
}

const char *variable(const char *name) { return std::getenv(name); }

}  // namespace uxs
