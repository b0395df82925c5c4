// What both builds of the shared-memory module share: its log, the parameter file that
// gives the area's key, the compatibility mode and the interface version.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "al_1/log.h"
#include "al_1/qve_roots.h"
#include "al_1/resources.h"
#include "al_1/runtime_settings.h"
#include "al_1/shm.h"
#include "al_1/shm_common.h"

namespace {

constexpr const char *kCategory = "shared memory";

// The default resources are loaded once, before the mode is first read or set.
void load_default_resources_once() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    al_load_default_res();
}

}  // namespace

bool &shm_quiet() {
    static bool quiet = false;
    return quiet;
}

void shm_log(const char *file, int line, int flags, const char *format, ...) {
    if (shm_quiet()) return;
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    log_mesg(file, line, kCategory, flags, "%s", text);
}

std::string shm_param_path() {
    return std::string(get_qve()) + "/lib/" + (shm_get_compat_mode() ? kShmParamFile : kShmConfigFile);
}

extern "C" int shm_get_compat_mode(void) {
    load_default_resources_once();
    return al_shm_compat_mode != 0 ? 1 : 0;
}

extern "C" int shm_set_compat_mode(int mode) {
    load_default_resources_once();
    int wanted = mode != 0 ? 1 : 0;
    bool changed = (al_shm_compat_mode != 0 ? 1 : 0) != wanted;
    al_shm_compat_mode = wanted;
    return changed ? 1 : 0;
}

extern "C" int get_shm_tiv(void) { return 100; }

extern "C" char *shm_strsave(const char *text) {
    if (text == nullptr) return nullptr;
    size_t length = strlen(text);
    auto *copy = static_cast<char *>(shm_brk(static_cast<long>(length + 1)));
    if (copy != nullptr) memcpy(copy, text, length + 1);
    return copy;
}
