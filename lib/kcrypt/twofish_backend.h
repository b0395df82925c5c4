// The block cipher under the reference interface: nettle, or libgcrypt in the Windows build
// (nettle has no MinGW package there).
#pragma once

#include <cstddef>

#include "kcrypt/kcrypt.h"

// False when the platform's cipher does not take a key of that many bytes.
bool twofish_backend_set_key(TwofishSchedule *schedule, const unsigned char *key, int length);
// ECB over whole blocks; false when the cipher fails.
bool twofish_backend_run(const TwofishSchedule *schedule, bool encrypt, const unsigned char *input, size_t length,
                         unsigned char *output);
// Zeroes memory in a way the compiler keeps (explicit_bzero, SecureZeroMemory on Windows).
void twofish_backend_wipe(void *p, size_t size);
