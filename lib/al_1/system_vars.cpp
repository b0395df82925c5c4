// Prepares the environment for a child program: KELOHOME and LD_LIBRARY_PATH, each text
// limited to the size the environment of the installation's programs allows.
#include "al_1/system_vars.h"

#include <cstring>
#include <string>

#include "al_1/log.h"
#include "al_1/qve_vars.h"

namespace {

constexpr size_t kMaxEnvironmentText = 2048;

// Puts NAME=value into the environment, cut to fit; true when it had to be cut.
bool putLimited(const char *name, std::string &value) {
    size_t room = kMaxEnvironmentText - 1 - std::strlen(name) - 1;
    bool cut = value.size() > room;
    if (cut) value.resize(room);
    kelo_setenv(name, value.c_str(), 1);
    return cut;
}

}  // namespace

extern "C" int setSystemVarsEx(const char *directory, int prepend) {
    if (const char *home = getvar("KELOHOME"); home != nullptr) {
        std::string value = home;
        if (putLimited("KELOHOME", value))
            LOG_MESG(
                "setSystemVars", 0,
                "Environment variable KELOHOME exceeds maximum of %d characters, and is truncated to this maximum.",
                static_cast<int>(kMaxEnvironmentText));
    }
    // This platform's loader needs no default directories.
    const char *current = getvar("LD_LIBRARY_PATH");
    std::string value = current != nullptr ? current : "";
    bool haveDirectory = directory != nullptr && *directory != '\0';
    if (haveDirectory) {
        if (value.empty())
            value = directory;
        else if (value.find(directory) == std::string::npos)
            value = (prepend & 1) ? std::string(directory) + ":" + value : value + ":" + directory;
    } else if (current == nullptr) {
        return 0;
    }
    if (putLimited("LD_LIBRARY_PATH", value))
        LOG_MESG("setSystemVars", 0,
                 "Value of environment variable %s exceeds maximum of %d characters, and is truncated to '%s'.",
                 "LD_LIBRARY_PATH", static_cast<int>(kMaxEnvironmentText), value.c_str());
    return 0;
}

extern "C" int setSystemVars(const char *directory) { return setSystemVarsEx(directory, 0); }
