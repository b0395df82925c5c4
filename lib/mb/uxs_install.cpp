// The installation as lib/mb sees it: the mode file and configuration variables.
#include "mb/uxs_install.h"

#include <string>

#include "al_1/qve_files.h"
#include "al_1/qve_roots.h"
#include "al_1/qve_vars.h"

namespace uxs {

FILE *openModeFile() {
    std::string opened;
    return open_installation_file(std::string("lib/uxs_mbstore") + get_release(), false, &opened);
}

const char *variable(const char *name) { return getvar(name); }

}  // namespace uxs
