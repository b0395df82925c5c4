// Finding the tools release from the directory of the tools object and deciding the release
// levels from it once per process.
#include "al_1/tools_release.h"

#include <cstring>
#include <string>

#include "al_1/file_names.h"
#include "al_1/log.h"
#include "al_1/user_info.h"

namespace {

constexpr size_t kVersionMax = 15;
// "/okqiex/oiex1287": the object's own directory and file after the version directory.
constexpr size_t kObjectTail = 16;

// Shared by all functions here. An empty version means the directory has not been found yet;
// determined tells that the three levels are settled.
struct ToolsRelease {
    char version[kVersionMax + 1] = "";
    bool determined = false;
    int tolvani = 0, vorne = 0, tarvek = 0;
};

ToolsRelease &state() {
    static ToolsRelease s;
    return s;
}

// The first question settles the levels. While the release cannot be determined the answer is 0,
// and the next question tries again.
int level(int ToolsRelease::*flag) {
    if (!state().determined) determine_DT_version();
    return state().*flag;
}

}  // namespace

// The directory name is kept once found, while a failed search returns "" and is repeated on the
// next call. A full name of "/x/okq64a/okqiex/oiex1287" loses its last 16 characters and gives
// "okq64a".
extern "C" const char *determine_tools_pVRC(void) {
    ToolsRelease &s = state();
    if (s.version[0] != '\0') return s.version;
    char full[1024];
    if (!al_full_object_name(TOOLS_OBJECT, full, sizeof full)) return s.version;
    std::string path = full;
    if (path.size() <= kObjectTail) return s.version;
    path.resize(path.size() - kObjectTail);
    size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? path : path.substr(slash + 1);
    // Cut to 15 characters so that the copy, with its NUL, fits the 16 bytes of version.
    directory.resize(directory.size() < kVersionMax ? directory.size() : kVersionMax);
    std::memcpy(s.version, directory.c_str(), directory.size() + 1);
    return s.version;
}

extern "C" const char *get_DT_version(void) { return determine_tools_pVRC(); }

extern "C" int _determine_DT_version(const char *identifier) {
    ToolsRelease &s = state();
    // Without an identifier, or for "Install", the newest level is assumed and all three questions
    // are answered with 1.
    if (identifier == nullptr || *identifier == '\0' || std::strcmp(identifier, "Install") == 0) {
        s.tolvani = s.vorne = s.tarvek = 1;
    } else if (std::strncmp(identifier, TOOLS_LEGACY_PREFIX, std::strlen(TOOLS_LEGACY_PREFIX)) != 0) {
        s.tolvani = std::strcmp(identifier, TOOLS_TOLVANI) >= 0;
        s.vorne = std::strcmp(identifier, TOOLS_VORNE) >= 0;
        s.tarvek = std::strcmp(identifier, TOOLS_TARVEK) >= 0;
    }
    s.determined = true;
    return 1;
}

// Settles the levels from the caller's identifier, so later questions do not look for the tools
// object.
extern "C" int set_DT_version(const char *identifier) { return _determine_DT_version(identifier); }

extern "C" int determine_DT_version(void) {
    // user_info.pacc must be filled in before the first level question, as the levels settled then
    // are kept.
    if (std::strcmp(user_info.pacc, "Install") == 0) return _determine_DT_version("Install");
    const char *version = determine_tools_pVRC();
    if (*version != '\0') return _determine_DT_version(version);
    log_mesg(__FILE__, __LINE__, "determine_DT_version", 0,
             "Failed to determine Development Tools version (could not explode 'F_OBJ:%s')", TOOLS_OBJECT);
    return 0;
}

extern "C" int is_GTEQ_Tolvani(void) { return level(&ToolsRelease::tolvani); }
extern "C" int is_GTEQ_Vorne(void) { return level(&ToolsRelease::vorne); }
extern "C" int is_GTEQ_Tarvek(void) { return level(&ToolsRelease::tarvek); }
