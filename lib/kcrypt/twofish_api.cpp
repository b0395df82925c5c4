// Twofish's reference programming interface (hex key material, direction, ECB mode) over
// the platform's block cipher.
#include <cstring>

#include "kcrypt/kcrypt.h"
#include "kcrypt/twofish_backend.h"

// Parses hex key text into a key object and runs whole 128-bit blocks through the backend. A
// caller prepares a key with makeKey and a mode with cipherInit, then passes both to blockEncrypt
// or blockDecrypt, which share run_blocks and differ only in the direction they demand of the key.
// Lengths are in bits at this interface and become bytes for the backend.
extern "C" int ParseHexDword(int bits, const char *text, unsigned char *bytes) {
    for (int i = 0; i < bits / 8; ++i) {
        int high = indexInHex(static_cast<unsigned char>(text[2 * i]));
        // The second digit is read only after a valid first one, and a bad first digit makes low
        // negative too, so one test covers both.
        int low = high < 0 ? -1 : indexInHex(static_cast<unsigned char>(text[2 * i + 1]));
        if (low < 0) return -1;
        // 'A' and 'b' give 10 << 4 | 11, which is 0xAB.
        bytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return 0;
}

extern "C" int makeKey(TwofishKey *key, int direction, int key_bits, const char *key_material) {
    if (!key) return TWOFISH_BAD_KEY_MAT;
    if (direction != TWOFISH_DIR_ENCRYPT && direction != TWOFISH_DIR_DECRYPT) return TWOFISH_BAD_KEY_DIR;
    // Each digit carries four bits, so 192 bits need 48 digits. A longer text is accepted and its
    // surplus ignored.
    if ((key_bits != 128 && key_bits != 192 && key_bits != 256) || !key_material ||
        strlen(key_material) < static_cast<size_t>(key_bits / 4))
        return TWOFISH_BAD_KEY_MAT;
    unsigned char bytes[32];
    if (ParseHexDword(key_bits, key_material, bytes) != 0) return TWOFISH_BAD_KEY_MAT;
    if (!twofish_backend_set_key(&key->schedule, bytes, key_bits / 8)) return TWOFISH_BAD_KEY_MAT;
    // Reached only once the backend has taken the key; a failed call leaves direction and key_bits
    // as they were.
    key->direction = direction;
    key->key_bits = key_bits;
    return TWOFISH_TRUE;
}

// The last argument is ignored, as ECB uses no initial vector.
extern "C" int cipherInit(TwofishCipher *cipher, int mode, const char *) {
    if (!cipher || mode != TWOFISH_MODE_ECB) return TWOFISH_BAD_CIPHER_MODE;
    cipher->mode = mode;
    return TWOFISH_TRUE;
}

namespace {

int run_blocks(const TwofishCipher *cipher, const TwofishKey *key, int direction, const unsigned char *input,
               int input_bits, unsigned char *output) {
    if (!cipher || cipher->mode != TWOFISH_MODE_ECB) return TWOFISH_BAD_CIPHER_MODE;
    if (!key || key->direction != direction) return TWOFISH_BAD_KEY_DIR;
    // Null buffers are allowed only with a length of zero. 256 bits pass as two blocks, while 64
    // are refused.
    if (input_bits < 0 || input_bits % 128 != 0 || (input_bits && (!input || !output))) return TWOFISH_BAD_INPUT;
    size_t length = static_cast<size_t>(input_bits / 8);
    // An empty input skips the backend and returns 0, which is a success with no bits processed.
    if (length && !twofish_backend_run(&key->schedule, direction == TWOFISH_DIR_ENCRYPT, input, length, output))
        return TWOFISH_BAD_INPUT;
    return input_bits;
}

}  // namespace

extern "C" int blockEncrypt(const TwofishCipher *cipher, const TwofishKey *key, const unsigned char *input,
                            int input_bits, unsigned char *output) {
    return run_blocks(cipher, key, TWOFISH_DIR_ENCRYPT, input, input_bits, output);
}

extern "C" int blockDecrypt(const TwofishCipher *cipher, const TwofishKey *key, const unsigned char *input,
                            int input_bits, unsigned char *output) {
    return run_blocks(cipher, key, TWOFISH_DIR_DECRYPT, input, input_bits, output);
}
