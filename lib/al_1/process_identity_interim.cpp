// Interim identity and log suppression until the start-up work lands: the program name and
// path as start-up keeps them, and the suppression depth the real log will honour.
#include "al_1/log_suppression.h"
#include "al_1/process_identity.h"

#include <string>

namespace {
std::string g_progname;
std::string g_fullpath;
bool g_initialised = false;
int g_suppressed = 0;
}  // namespace

extern "C" void BaseInit(const char *name) {
    if (g_initialised || name == nullptr) return;
    g_initialised = true;
    std::string cut(name);
    cut = cut.substr(0, cut.find(' '));
    size_t slash = cut.rfind('/');
    g_progname = slash == std::string::npos ? cut : cut.substr(slash + 1);
    if (!cut.empty() && cut.find_first_of("@:") == std::string::npos) g_fullpath = cut;
}

extern "C" const char *BasePrognameGet(void) { return g_progname.c_str(); }

extern "C" const char *log_get_progname(void) { return BasePrognameGet(); }

extern "C" const char *get_program_fullpath(void) { return g_fullpath.empty() ? nullptr : g_fullpath.c_str(); }

extern "C" void set_program_fullpath(const char *path) {
    if (path != nullptr) g_fullpath = path;
}

extern "C" void al_disable_log_mesg(void) { ++g_suppressed; }

extern "C" void al_enable_log_mesg(void) {
    if (g_suppressed > 0) --g_suppressed;
}
