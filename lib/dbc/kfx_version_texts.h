// The release texts a driver reported when it refused the version exchange.
#pragma once

extern "C" {

// Keeps at most 63 and 31 characters of the two texts.
void kfx_set_version_mismatch(const char *release_set, const char *release_number);
// The driver's release set and release number ("" until a driver refused).
const char *kfx_get_version_mismatch_release_set(void);
const char *kfx_get_version_mismatch_release_number(void);

}  // extern "C"
