// Twofish on nettle.
#include <cstring>

#include "kcrypt/twofish_backend.h"

// Passes keys and blocks straight to nettle, whose calls report no errors, so both functions
// return true and depend on the caller for a valid key length and whole blocks.
bool twofish_backend_set_key(TwofishSchedule *schedule, const unsigned char *key, int length) {
    twofish_set_key(schedule, static_cast<size_t>(length), key);
    return true;
}

bool twofish_backend_run(const TwofishSchedule *schedule, bool encrypt, const unsigned char *input, size_t length,
                         unsigned char *output) {
    if (encrypt)
        twofish_encrypt(schedule, length, output, input);
    else
        twofish_decrypt(schedule, length, output, input);
    return true;
}

void twofish_backend_wipe(void *p, size_t size) { explicit_bzero(p, size); }
