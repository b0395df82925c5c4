// The tagged methods and their keys.
#include <cstring>

#include "kcrypt/crypt_values.h"
#include "kcrypt/kcrypt.h"

namespace {

// Finds the cipher functions and key getters that belong to the tag in front of a stored text,
// such as $1S$. The table holds getters rather than keys, so a key is looked up only when it is
// needed, and the getter returns null when no values are available.
const char *key_of(int index) {
    const CryptValues *v = crypt_values();
    return v ? v->keys[index] : nullptr;
}

}  // namespace

extern "C" {

const char *GetKeloginEncryptionSecretKey(void) { return key_of(CRYPT_KEY_LOGIN); }
const char *GetStorageEncryptionSecretKey(void) { return key_of(CRYPT_KEY_STORAGE); }
const char *GetClientEncryptionSecretKey(void) { return key_of(CRYPT_KEY_CLIENT); }
const char *GetAdmStorageEncryptionSecretKey(void) { return key_of(CRYPT_KEY_ADMIN); }

const CryptMethod CryptMethodsTable[] = {
    {"$1S$", GetKeloginEncryptionSecretKey, GetKeloginEncryptionSecretKey, BlockCipherEncrypt, BlockCipherDecrypt},
    {"$2S$", GetStorageEncryptionSecretKey, GetStorageEncryptionSecretKey, BlockCipherEncrypt, BlockCipherDecrypt},
    {"$1C$", GetClientEncryptionSecretKey, GetClientEncryptionSecretKey, BlockCipherEncrypt, BlockCipherDecrypt},
    {"$1A$", GetAdmStorageEncryptionSecretKey, GetAdmStorageEncryptionSecretKey, BlockCipherEncrypt,
     BlockCipherDecrypt},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Accepts a dollar sign, one or more digits, a single letter and a dollar sign; null or other text
// gives null.
const CryptMethod *getCryptMethod(const char *text) {
    if (!text || text[0] != '$') return nullptr;
    int i = 1;
    while (text[i] >= '0' && text[i] <= '9') ++i;
    if (i == 1) return nullptr;
    char c = text[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) || text[i + 1] != '$') return nullptr;
    // For "$1S$abc" the letter is at index 2, so the tag is 4 long.
    size_t tag_length = static_cast<size_t>(i + 2);
    // Comparing lengths first makes the match exact. It is case-sensitive: "$1s$" has the right
    // shape but finds no entry.
    for (const CryptMethod *m = CryptMethodsTable; m->tag; ++m)
        if (strlen(m->tag) == tag_length && strncmp(m->tag, text, tag_length) == 0) return m;
    return nullptr;
}

}  // extern "C"
