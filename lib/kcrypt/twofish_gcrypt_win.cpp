// Twofish on libgcrypt, which knows 128- and 256-bit keys only.
#include <gcrypt.h>
#include <windows.h>

#include <cstring>

#include "kcrypt/twofish_backend.h"

namespace {

// Runs Twofish through a libgcrypt handle that is opened, keyed and closed within each call, so
// the schedule holds only the raw key and its length and there is no handle for the owner to
// release. The library is set up once, on the first run, by a static local that keeps the outcome
// for later calls.
bool gcrypt_ready() {
    static const bool ready = [] {
        // libgcrypt wants the version check before its other calls, and secure memory settled
        // before initialization is declared finished.
        if (!gcry_check_version(GCRYPT_VERSION)) return false;
        gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    return ready;
}

}  // namespace

bool twofish_backend_set_key(TwofishSchedule *schedule, const unsigned char *key, int length) {
    if (length != 16 && length != 32) return false;
    memcpy(schedule->bytes, key, static_cast<size_t>(length));
    schedule->length = length;
    return true;
}

bool twofish_backend_run(const TwofishSchedule *schedule, bool encrypt, const unsigned char *input, size_t length,
                         unsigned char *output) {
    if (!gcrypt_ready()) return false;
    gcry_cipher_hd_t handle;
    int algorithm = schedule->length == 16 ? GCRY_CIPHER_TWOFISH128 : GCRY_CIPHER_TWOFISH;
    if (gcry_cipher_open(&handle, algorithm, GCRY_CIPHER_MODE_ECB, 0) != 0) return false;
    // The steps stop at the first failure, but the handle is closed on either path.
    bool ok = gcry_cipher_setkey(handle, schedule->bytes, static_cast<size_t>(schedule->length)) == 0 &&
              (encrypt ? gcry_cipher_encrypt(handle, output, length, input, length)
                       : gcry_cipher_decrypt(handle, output, length, input, length)) == 0;
    gcry_cipher_close(handle);
    return ok;
}

void twofish_backend_wipe(void *p, size_t size) { SecureZeroMemory(p, size); }
