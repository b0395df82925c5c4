// The version-mismatch texts: two bounded fields, filled when a driver refuses the version exchange.
#include "dbc/kfx_version_texts.h"

#include <cstdio>

namespace {

struct VersionMismatch {
    char release_set[64];
    char release_number[32];
};

VersionMismatch g_mismatch;

}  // namespace

extern "C" void kfx_set_version_mismatch(const char *release_set, const char *release_number) {
    std::snprintf(g_mismatch.release_set, sizeof g_mismatch.release_set, "%s",
                  release_set != nullptr ? release_set : "");
    std::snprintf(g_mismatch.release_number, sizeof g_mismatch.release_number, "%s",
                  release_number != nullptr ? release_number : "");
}

extern "C" const char *kfx_get_version_mismatch_release_set(void) { return g_mismatch.release_set; }
extern "C" const char *kfx_get_version_mismatch_release_number(void) { return g_mismatch.release_number; }
