// The generic entry points: a method by type or by the text's tag.
#include <cstring>

#include "kcrypt/kcrypt.h"

namespace {

// Routes a text to the legacy scrambler or to a row of CryptMethodsTable, and looks after the tag
// and the output's state on failure. Enciphering chooses by type alone; deciphering goes by a
// recognised tag and uses the type only without one. Both entry points empty the output as soon as
// it is known to hold a byte. method_of_type() serves callers that have already handled type 0 and
// refused types outside 0 to 5.
const CryptMethod *method_of_type(int type) {
    switch (type) {
        case 1:
        case 2:
            return &CryptMethodsTable[0];
        case 3:
            return &CryptMethodsTable[1];
        case 4:
            return &CryptMethodsTable[2];
        case 5:
            return &CryptMethodsTable[3];
        default:
            return nullptr;
    }
}

int decipher_with(const CryptMethod *m, const char *text, char *output, int size) {
    const char *key = m->decrypt_key();
    if (!key) return -1;
    int r = m->decrypt(text, output, size, key);
    // Whatever a failed routine left in the buffer is hidden behind an empty text.
    if (r < 0) output[0] = '\0';
    return r;
}

}  // namespace

extern "C" {

GenericDecryptFn BGD = KeloGenericDecrypt;
GenericDecryptSizeFn BGDsz = KeloGenericDecryptGetBufferSize;

int KeloGenericEncrypt(const char *text, char *output, int size, int type, int options) {
    if (!output || size <= 0) return -1;
    output[0] = '\0';
    if (!text || type < 0 || type > 5) return -1;
    if (type == KCRYPT_LEGACY) {
        // kelo_encrypt() takes no size, so the room must be checked before the call.
        if (size < KCRYPT_LEGACY_LENGTH + 1 || kelo_encrypt(text, output) != 0) {
            output[0] = '\0';
            return -1;
        }
        return static_cast<int>(strlen(output));
    }
    const CryptMethod *m = method_of_type(type);
    const char *key = m->encrypt_key();
    if (!key) return -1;
    if (options & KCRYPT_NO_TAG) return m->encrypt(text, output, size, key);
    if (size <= KCRYPT_TAG_LENGTH) return -1;
    // The hex goes behind the room for the tag, which is written only on success. "abc" with type
    // 1 gives 4 + 32 = 36 characters.
    int r = m->encrypt(text, output + KCRYPT_TAG_LENGTH, size - KCRYPT_TAG_LENGTH, key);
    if (r < 0) return r;
    memcpy(output, m->tag, KCRYPT_TAG_LENGTH);
    return r + KCRYPT_TAG_LENGTH;
}

int KeloGenericDecrypt(const char *text, char *output, int size, int type) {
    if (!output || size <= 0) return -1;
    output[0] = '\0';
    if (!text) return -1;
    // This comes before the range check of type, so a tagged text is deciphered even with a type
    // such as 9.
    if (const CryptMethod *tagged = getCryptMethod(text))
        return decipher_with(tagged, text + strlen(tagged->tag), output, size);
    if (type < 0 || type > 5) return -1;
    if (type == KCRYPT_LEGACY) {
        if (kelo_decrypt(text, output, size) != 0) {
            output[0] = '\0';
            return -1;
        }
        return static_cast<int>(strlen(output));
    }
    return decipher_with(method_of_type(type), text, output, size);
}

int KeloGenericEncryptGetMinimumLength(int flag) { return flag == 0 ? KCRYPT_LEGACY_LENGTH : 40; }

int KeloGenericDecryptGetBufferSize(int length, int flag) { return flag ? length / 2 : 31; }

}  // extern "C"
