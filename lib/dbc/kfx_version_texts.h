// The release texts a driver reported when it refused the version exchange.
#pragma once

extern "C" {

struct kfx_version_mismatch {
    char release_set[64];  // "unknown, probably 7.1 or older" when the driver could not say
    char port[32];         // empty when not reported
};

// The texts of the last refused driver (empty until one refused).
extern kfx_version_mismatch version_mismatch_server_info;

// Keeps at most 63 and 31 characters of the two texts.
void kfx_set_version_mismatch(const char *release_set, const char *port);

}  // extern "C"
