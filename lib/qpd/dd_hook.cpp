// The object-load hook: reports every domain list and table loaded with the bytes it took.
#include <cstdio>

#include "qpd/dd_internal.h"

namespace {
DdObjectLoadFn g_hook = nullptr;
}

extern "C" void set_OC_object_load(DdObjectLoadFn hook) { g_hook = hook; }

extern "C" void update_OC(int kind, const char *name, int from_shm) {
    if (g_hook == nullptr) return;
    char file[32];
    if (kind == 'd')
        snprintf(file, sizeof file, "d%2.2s.pd", name);
    else if (kind == 't')
        snprintf(file, sizeof file, "d%s", name);
    else
        snprintf(file, sizeof file, "%.8s", name);
    long bytes = DD_info.allocated != nullptr ? DD_info.allocated() : 0;
    g_hook(kind, file, from_shm, bytes);
    if (DD_info.reset != nullptr) DD_info.reset();
}
