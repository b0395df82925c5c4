// The scramble methods of the login-daemon credentials.
#include <cstring>

#include "al_1/log.h"
#include "kcrypt/kcrypt.h"
#include "nw_1/kelologin.h"

namespace {

// Turns a method number into an encrypt and decrypt pair and runs one of the two on a credential
// text. KLEncrypt and KLDecrypt find the pair through GetCryptMethod in a constant table, whose
// wrappers call the generic kcrypt routines with a fixed selector and map a non-negative result to
// 1 and a negative one to 0. The simple pair stands outside the table and is reached by direct
// call.
int KLKeloEncrypt(const char *text, char *output, int size) {
    return KeloGenericEncrypt(text, output, size, KCRYPT_LEGACY, 0) >= 0 ? 1 : 0;
}
int KLKeloDecrypt(const char *text, char *output, int size) {
    return KeloGenericDecrypt(text, output, size, KCRYPT_LEGACY) >= 0 ? 1 : 0;
}
int KLCipherEncrypt(const char *text, char *output, int size) {
    return KeloGenericEncrypt(text, output, size, KCRYPT_LOGIN, KCRYPT_NO_TAG) >= 0 ? 1 : 0;
}
int KLCipherDecrypt(const char *text, char *output, int size) {
    return KeloGenericDecrypt(text, output, size, KCRYPT_LOGIN) >= 0 ? 1 : 0;
}

// The row with method 0 ends the scan in GetCryptMethod, so it must stay last and 0 cannot number
// a real method.
const CryptMethodEntry CryptTable[] = {
    {1, KLKeloEncrypt, KLKeloDecrypt},
    {3, KLCipherEncrypt, KLCipherDecrypt},
    {4, KLCipherEncrypt, KLCipherDecrypt},
    {0, nullptr, nullptr},
};

}  // namespace

extern "C" {

// Shifts each byte up by one: "AB" becomes "BC" and needs a size of 3 with the NUL. A smaller size
// gives 0 and leaves the output untouched.
int KLSimpleEncrypt(const char *text, char *output, int size) {
    int n = static_cast<int>(strlen(text));
    if (n + 1 > size) return 0;
    for (int i = 0; i < n; ++i) output[i] = static_cast<char>(text[i] + 1);
    output[n] = '\0';
    return 1;
}

int KLSimpleDecrypt(const char *text, char *output, int size) {
    int n = static_cast<int>(strlen(text));
    if (n + 1 > size) return 0;
    for (int i = 0; i < n; ++i) output[i] = static_cast<char>(text[i] - 1);
    output[n] = '\0';
    return 1;
}

const CryptMethodEntry *GetCryptMethod(int method) {
    for (const CryptMethodEntry *e = CryptTable; e->method != 0; ++e)
        if (e->method == method) return e;
    LOG_MESG("GetCryptMethod", LOG_DEST_FILE, "Unknown crypt-method %d", method);
    return nullptr;
}

int KLEncrypt(const char *text, char *output, int size, int method) {
    const CryptMethodEntry *e = GetCryptMethod(method);
    return e ? e->encrypt(text, output, size) : 0;
}

int KLDecrypt(const char *text, char *output, int size, int method) {
    const CryptMethodEntry *e = GetCryptMethod(method);
    return e ? e->decrypt(text, output, size) : 0;
}

}  // extern "C"
