// Twofish-ECB of short texts as hex digits: each zero-padded 16-byte block enciphered 16 times.
#include <algorithm>
#include <cstring>
#include <vector>

#include "kcrypt/kcrypt.h"
#include "kcrypt/twofish_backend.h"

namespace {

// Enciphers short texts into hex digits with a 256-bit Twofish key and turns them back. Encryption
// cuts the text into 16-byte blocks, pads the last with zeros and writes 32 digits for each;
// decryption undoes this block by block. Both return the length of the result, or a negative
// number that tells which step failed.
constexpr int kBlock = 16;
constexpr int kRounds = 16;
// 64 hex digits make the 256 bits passed to makeKey.
constexpr int kKeyDigits = 64;

bool valid_key(const char *key) { return key && strlen(key) == kKeyDigits; }

// Deciphered bytes are a password: they are wiped before their memory goes back.
struct WipedBytes {
    std::vector<unsigned char> bytes;
    ~WipedBytes() { twofish_backend_wipe(bytes.data(), bytes.size()); }
};

}  // namespace

extern "C" int BlockCipherEncrypt(const char *text, char *output, int size, const char *key) {
    if (!valid_key(key)) return -1;
    TwofishCipher cipher;
    if (cipherInit(&cipher, TWOFISH_MODE_ECB, nullptr) != TWOFISH_TRUE) return -2;
    TwofishKey schedule;
    if (makeKey(&schedule, TWOFISH_DIR_ENCRYPT, 256, key) != TWOFISH_TRUE) return -3;
    long length = text ? static_cast<long>(strlen(text)) : 0;
    // Rounds up: 16 characters give 1 block, 17 give 2. For empty or null text -1 / 16 truncates
    // to 0, so one block of zeros is still enciphered.
    long blocks = (length - 1) / kBlock + 1;
    if (!output || size < 32 * blocks + 1) return -4;
    for (long b = 0; b < blocks; ++b) {
        unsigned char block[kBlock] = {};
        // For 17 characters the second block takes 1 byte and the rest stays zero. Empty text
        // takes 0, and the check below keeps a null pointer away from memcpy.
        long take = std::min<long>(kBlock, length - b * kBlock);
        if (take > 0) memcpy(block, text + b * kBlock, take);
        unsigned char next[kBlock];
        for (int r = 0; r < kRounds; ++r) {
            if (blockEncrypt(&cipher, &schedule, block, 128, next) != 128) return -5;
            // Each round works on the result of the one before.
            memcpy(block, next, kBlock);
        }
        byteString2HexString(block, kBlock, output + 32 * b);
    }
    return static_cast<int>(32 * blocks);
}

extern "C" int BlockCipherDecrypt(const char *text, char *output, int size, const char *key) {
    long length = text ? static_cast<long>(strlen(text)) : 0;
    if (length == 0 || length % 32 != 0) return -1;
    long blocks = length / 32;
    // The destructor wipes the buffer on each return below, early failures included.
    WipedBytes wiped{std::vector<unsigned char>(static_cast<size_t>(blocks * kBlock + 1))};
    std::vector<unsigned char> &bytes = wiped.bytes;
    if (hexString2ByteString(text, bytes.data(), static_cast<int>(blocks * kBlock)) != 0) return -2;
    if (!valid_key(key)) return -3;
    TwofishCipher cipher;
    if (cipherInit(&cipher, TWOFISH_MODE_ECB, nullptr) != TWOFISH_TRUE) return -4;
    TwofishKey schedule;
    if (makeKey(&schedule, TWOFISH_DIR_DECRYPT, 256, key) != TWOFISH_TRUE) return -5;
    if (!output || size < kBlock * blocks + 1) return -6;
    int last_length = 0;
    for (long b = 0; b < blocks; ++b) {
        unsigned char *block = bytes.data() + b * kBlock;
        unsigned char next[kBlock];
        for (int r = 0; r < kRounds; ++r) {
            if (blockDecrypt(&cipher, &schedule, block, 128, next) != 128) return -7;
            memcpy(block, next, kBlock);
        }
        memcpy(output + b * kBlock, block, kBlock);
        // Counts up to the first zero byte, so the padding is not part of the length; a full block
        // stops at 16.
        last_length = static_cast<int>(strnlen(reinterpret_cast<char *>(block), kBlock));
    }
    output[blocks * kBlock] = '\0';
    // Only the last block may be short: 2 blocks whose last holds 1 character give 16 + 1 = 17.
    return static_cast<int>(kBlock * (blocks - 1) + last_length);
}
