// The cipher library: short secrets (OS passwords) enciphered with Twofish under built-in
// keys behind a method tag, or with the legacy 32-character scrambler. Logs nothing.
#pragma once

#include <cstddef>

#ifdef _WIN32
// libgcrypt keys a cipher handle per call, so the key keeps its bytes.
struct TwofishSchedule {
    unsigned char bytes[32];
    int length;
};
#else
#include <nettle/twofish.h>
using TwofishSchedule = twofish_ctx;
#endif

// Types of the generic entry points.
enum KcryptType : int {
    KCRYPT_LEGACY = 0,   // the 32-character scrambler
    KCRYPT_LOGIN = 1,    // "$1S$" (also type 2)
    KCRYPT_STORAGE = 3,  // "$2S$"
    KCRYPT_CLIENT = 4,   // "$1C$"
    KCRYPT_ADMIN = 5,    // "$1A$"
};
// Encipher option: leave the method tag out.
constexpr int KCRYPT_NO_TAG = 1;
// Characters of a legacy text, and of a method tag.
constexpr int KCRYPT_LEGACY_LENGTH = 32;
constexpr int KCRYPT_TAG_LENGTH = 4;

typedef const char *(*CryptKeyFn)(void);
typedef int (*CryptRoutineFn)(const char *text, char *output, int size, const char *key);

// One row of the method table; the table ends with a row whose tag is null.
struct CryptMethod {
    const char *tag;
    CryptKeyFn encrypt_key;
    CryptKeyFn decrypt_key;
    CryptRoutineFn encrypt;
    CryptRoutineFn decrypt;
};

typedef int (*GenericDecryptFn)(const char *text, char *output, int size, int type);
typedef int (*GenericDecryptSizeFn)(int length, int flag);

extern "C" {

extern const CryptMethod CryptMethodsTable[];
// The decipher entries the transport calls through.
extern GenericDecryptFn BGD;
extern GenericDecryptSizeFn BGDsz;

// Enciphers text into output (size bytes, terminated); the output's length, or negative
// (bad output, unknown type, too small, key unavailable). Type 0 needs 33 bytes.
int KeloGenericEncrypt(const char *text, char *output, int size, int type, int options);
// Deciphers by the text's method tag, else by type; the clear text's length, or negative.
// The output is the empty text after a failure.
int KeloGenericDecrypt(const char *text, char *output, int size, int type);
// 32 for flag 0 (legacy), else 40.
int KeloGenericEncryptGetMinimumLength(int flag);
// The output size a decipher needs: length / 2 for a non-zero flag, else 31.
int KeloGenericDecryptGetBufferSize(int length, int flag);
// The method of a text's tag ("$", digits, a letter, "$" held by the table), else null.
const CryptMethod *getCryptMethod(const char *text);

// Twofish-ECB of text (zero-padded 16-byte blocks, each enciphered 16 times) as upper-case
// hex: 32 per block, or -1 bad key, -2 set-up, -3 key schedule, -4 output too small, -5 cipher.
int BlockCipherEncrypt(const char *text, char *output, int size, const char *key);
// The reverse; the clear length, or -1 length, -2 not hex, -3 bad key, -4 set-up,
// -5 key schedule, -6 output too small (needs 16n + 1), -7 cipher.
int BlockCipherDecrypt(const char *text, char *output, int size, const char *key);

// Two upper-case digits per byte and a terminating zero; output needs 2 * count + 1.
void byteString2HexString(const unsigned char *bytes, int count, char *output);
// count bytes from 2 * count digits (either case), output[count] = 0; 0, or -1 at a non-digit.
int hexString2ByteString(const char *text, unsigned char *output, int count);
// The value of a hexadecimal digit, or -1.
int indexInHex(int character);

// The four built-in keys (64 hex digits), or null when a configured key file was refused.
const char *GetKeloginEncryptionSecretKey(void);
const char *GetStorageEncryptionSecretKey(void);
const char *GetClientEncryptionSecretKey(void);
const char *GetAdmStorageEncryptionSecretKey(void);

// Legacy scrambler. kelo_encrypt: output needs 33 bytes; 0, or -1 when the escaped text
// exceeds 31 characters or the generator is unavailable.
int kelo_encrypt(const char *text, char *output);
// 0, or -1 for a text that is not 32 characters from '!' to '~' with a seed of 0 to 90,
// or an output smaller than 32 bytes.
int kelo_decrypt(const char *text, char *output, int size);
// The key text deciphered, scrambled with the first four scrambled clear characters, then
// the scrambled clear text: 64 characters; output needs 65. -1 when the key text is refused.
int kelo_encrypt64(const char *text, const char *key_text, char *output);
// (time mod 10) + (|pid| mod 10) * 9: 0 to 90.
int get_seed(void);
// rnd_ri(93).
int rand_shift(void);

// The lagged-Fibonacci generator of the scrambler.
void rnd_init(unsigned seed);
unsigned rnd_u(void);
int rnd_i(void);
int rnd_ri(int n);
double rnd_01d(void);
double rnd_ned(double rate);

}  // extern "C"

// Twofish in its reference programming interface, over nettle (libgcrypt on Windows).
constexpr int TWOFISH_DIR_ENCRYPT = 0;
constexpr int TWOFISH_DIR_DECRYPT = 1;
constexpr int TWOFISH_MODE_ECB = 1;
constexpr int TWOFISH_TRUE = 1;
constexpr int TWOFISH_BAD_KEY_MAT = -2;
constexpr int TWOFISH_BAD_KEY_DIR = -1;
constexpr int TWOFISH_BAD_CIPHER_MODE = -4;
constexpr int TWOFISH_BAD_INPUT = -6;

struct TwofishKey {
    int direction;
    int key_bits;
    TwofishSchedule schedule;
};
struct TwofishCipher {
    int mode;
};

extern "C" {
// key_material: key_bits / 4 hex digits (128, 192 or 256 bits). TWOFISH_TRUE or an error.
int makeKey(TwofishKey *key, int direction, int key_bits, const char *key_material);
int cipherInit(TwofishCipher *cipher, int mode, const char *iv);
// Whole blocks only: input_bits a multiple of 128; the bits done, or an error.
int blockEncrypt(const TwofishCipher *cipher, const TwofishKey *key, const unsigned char *input, int input_bits,
                 unsigned char *output);
int blockDecrypt(const TwofishCipher *cipher, const TwofishKey *key, const unsigned char *input, int input_bits,
                 unsigned char *output);
// Reads bits / 4 hex digits as bytes in the order of the text; 0, or -1 at a non-digit.
int ParseHexDword(int bits, const char *text, unsigned char *bytes);
}
