// The version-mismatch texts: two bounded fields, filled when a driver refuses the version exchange.
#include "dbc/kfx_version_texts.h"

#include <cstdio>

kfx_version_mismatch version_mismatch_server_info;

extern "C" void kfx_set_version_mismatch(const char *release_set, const char *port) {
    std::snprintf(version_mismatch_server_info.release_set, sizeof version_mismatch_server_info.release_set, "%s",
                  release_set != nullptr ? release_set : "");
    std::snprintf(version_mismatch_server_info.port, sizeof version_mismatch_server_info.port, "%s",
                  port != nullptr ? port : "");
}
