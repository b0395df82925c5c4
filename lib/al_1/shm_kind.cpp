// The directory's kind (static or dynamic, directory service or object nodes), package
// contexts and the trace output of the shared-memory directory.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "al_1/qve_vars.h"
#include "al_1/shm_directory.h"
#include "al_1/user_info.h"

namespace {

// Reads SHMTYPE and SHMSDS through getvar to settle which kind of shared-memory directory this
// process uses, and picks the package context for its objects. The kind and the trace level are
// worked out on first use and kept in function statics, so a later change of a setting has no
// effect. A process that can load works under the context stored by ShmSetPacComb, the others
// under the one in user_info.
char g_pac_comb[9];

int trace_level() {
    static int level = -1;
    if (level < 0) {
        const char *value = getvar("SHMTRACE");
        level = value != nullptr ? atoi(value) : 0;
        // A value below 0 marks the level as not yet read, so a negative setting must become 0 or
        // the lookup would run again on the next call.
        if (level < 0) level = 0;
    }
    return level;
}

}  // namespace

extern "C" int ShmTrace(int level, const char *format, ...) {
    // Level 0 messages appear even without SHMTRACE; level 1 needs a setting of 1 or more.
    if (trace_level() < level) return level;
    char text[4096];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    fprintf(stderr, "shm: %s", text);
    return level;
}

extern "C" int ShmGetType(void) {
    static int kind = 0;
    if (kind != 0) return kind;
    const char *type = getvar("SHMTYPE");
    const char *sds = getvar("SHMSDS");
    kind = (type != nullptr && strcmp(type, "static") == 0) ? SHM_KIND_STATIC : SHM_KIND_DYNAMIC;
    kind |= (sds != nullptr && strcmp(sds, "0") == 0) ? SHM_KIND_NODES : SHM_KIND_SDS;
    ShmTrace(1, "ShmGetType is %s (default: dynamic) %s (default: sds)\n",
             (kind & SHM_KIND_STATIC) ? "static" : "dynamic", (kind & SHM_KIND_SDS) ? "sds" : "nodes");
    return kind;
}

extern "C" int ShmTypeIsStatic(void) { return (ShmGetType() & SHM_KIND_STATIC) != 0; }
extern "C" int ShmTypeIsDynamic(void) { return (ShmGetType() & SHM_KIND_DYNAMIC) != 0; }
extern "C" int ShmTypeIsSDS(void) { return (ShmGetType() & SHM_KIND_SDS) != 0; }
extern "C" int ShmTypeIsNodes(void) { return (ShmGetType() & SHM_KIND_NODES) != 0; }

// Tests the directory holding the file, which must have 6 or 7 characters and a slash before it.
// In "a/okqxyz/f" the last slash is at 8 and path[1] is a slash, so name points at "okqxyz" and
// the result is 1. A path without a slash is tested itself.
extern "C" int ShmIsObjectKQ(const char *path) {
    const char *slash = strrchr(path, '/');
    const char *name = path;
    if (slash != nullptr) {
        long last = slash - path;
        if (last >= 7 && path[last - 7] == '/')
            name = slash - 6;
        else if (last >= 8 && path[last - 8] == '/')
            name = slash - 7;
        else
            name = nullptr;
    }
    bool tools = name != nullptr && (name[0] == 'd' || name[0] == 'o' || name[0] == 'r') &&
                 (strncmp(name + 1, "kq", 2) == 0 || strncmp(name + 1, "tl", 2) == 0);
    ShmTrace(1, "ShmIsObjectKQ(%s) returns %s\n", path, tools ? "true" : "false");
    return tools ? 1 : 0;
}

extern "C" const char *ShmHaveContext(const char *path, const char *pac_comb) {
    const char *context = (pac_comb == nullptr || (path != nullptr && ShmIsObjectKQ(path))) ? nullptr : pac_comb;
    ShmTrace(1, "  ShmHaveCOntext('%s')\n", context != nullptr ? context : "<None>");
    return context;
}

extern "C" void ShmSetPacComb(const char *pac_comb) {
    ShmTrace(1, "ShmSetPacComb %s\n", pac_comb != nullptr ? pac_comb : "");
    // Longer names are cut to 8 characters; null stores the empty context.
    snprintf(g_pac_comb, sizeof g_pac_comb, "%s", pac_comb != nullptr ? pac_comb : "");
}

extern "C" const char *ShmGetPacComb(void) {
    ShmTrace(1, "ShmGetPacComb\n");
    const char *result = ShmLoadPossible() ? g_pac_comb : user_info.pacc;
    ShmTrace(1, "\tShmGetPacComb returns %s\n", result);
    return result;
}
