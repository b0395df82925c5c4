// Twofish through its reference interface against the published test vectors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kcrypt/kcrypt.h"

namespace {

// Runs fixed vectors through the Twofish interface in both directions, then checks its refusals
// and the hex helpers beneath it. A vector's hex text becomes bytes, is encrypted with one key
// object, decrypted with another, and compared as hex text after each step. The cipher mode and
// the keys have to be set up before a block is run, and a key object serves only the direction it
// was made for.
struct Vector {
    int bits;
    const char *key;
    const char *plain;
    // Written in upper case, since it is compared with the text from hex(), which has upper-case
    // digits.
    const char *cipher;
};

// The last vector uses the first one's ciphertext as its key.
const Vector kVectors[] = {
    {128, "00000000000000000000000000000000", "00000000000000000000000000000000", "9F589F5CF6122C32B6BFEC2F2AE8C35A"},
    {192, "0123456789ABCDEFFEDCBA98765432100011223344556677", "00000000000000000000000000000000",
     "CFD1D2E5A9BE9CDF501F13B892BD2248"},
    {256, "0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF", "00000000000000000000000000000000",
     "37527BE0052334B89F0CFCCAE87CFA20"},
    {256, "0000000000000000000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
     "57FF739D4DC92C1BD7FC01700CC8216F"},
    {128, "9F589F5CF6122C32B6BFEC2F2AE8C35A", "D491DB16E7B1C39E86CB086B789F5419", "019F9809DE1711858FAAC3A3BA20FBC3"},
};

std::string hex(const unsigned char *bytes, int n) {
    // Room for 64 digits and the terminator, so n may be at most 32 bytes.
    char out[65];
    byteString2HexString(bytes, n, out);
    return out;
}

TEST(Twofish, PublishedVectorsBothDirections) {
    for (const Vector &v : kVectors) {
        SCOPED_TRACE(v.key);
#ifdef _WIN32
        // libgcrypt, the Windows build's cipher, has no 192-bit Twofish.
        if (v.bits == 192) {
            TwofishKey key;
            EXPECT_EQ(makeKey(&key, TWOFISH_DIR_ENCRYPT, v.bits, v.key), TWOFISH_BAD_KEY_MAT);
            continue;
        }
#endif
        TwofishCipher cipher;
        ASSERT_EQ(cipherInit(&cipher, TWOFISH_MODE_ECB, nullptr), TWOFISH_TRUE);
        TwofishKey enc, dec;
        ASSERT_EQ(makeKey(&enc, TWOFISH_DIR_ENCRYPT, v.bits, v.key), TWOFISH_TRUE);
        ASSERT_EQ(makeKey(&dec, TWOFISH_DIR_DECRYPT, v.bits, v.key), TWOFISH_TRUE);
        // The plaintext buffer has a 17th byte because hexString2ByteString writes a zero after
        // the bytes it converts.
        unsigned char plain[17], out[16], back[16];
        ASSERT_EQ(hexString2ByteString(v.plain, plain, 16), 0);
        // Lengths are given in bits, and success returns the number of bits processed: 128 for one
        // block of 16 bytes.
        ASSERT_EQ(blockEncrypt(&cipher, &enc, plain, 128, out), 128);
        EXPECT_EQ(hex(out, 16), v.cipher);
        ASSERT_EQ(blockDecrypt(&cipher, &dec, out, 128, back), 128);
        EXPECT_EQ(hex(back, 16), v.plain);
    }
}

TEST(Twofish, RefusesBadKeysModesAndPartialBlocks) {
    TwofishKey key;
    // The four calls fail on different grounds: a length of 100 bits, an unknown direction, a
    // character that is not a hex digit, and 4 digits where 128 bits need 32.
    EXPECT_LT(makeKey(&key, TWOFISH_DIR_ENCRYPT, 100, "00"), 0);
    EXPECT_LT(makeKey(&key, 7, 128, "00000000000000000000000000000000"), 0);
    EXPECT_LT(makeKey(&key, TWOFISH_DIR_ENCRYPT, 128, "0000000000000000000000000000000G"), 0);
    EXPECT_LT(makeKey(&key, TWOFISH_DIR_ENCRYPT, 128, "0000"), 0);
    TwofishCipher cipher;
    EXPECT_LT(cipherInit(&cipher, 2, nullptr), 0);
    ASSERT_EQ(cipherInit(&cipher, TWOFISH_MODE_ECB, nullptr), TWOFISH_TRUE);
    // The mode and the key are valid from here on, so the two refusals below come from the half
    // block and from the direction.
    ASSERT_EQ(makeKey(&key, TWOFISH_DIR_ENCRYPT, 128, "00000000000000000000000000000000"), TWOFISH_TRUE);
    unsigned char in[16] = {}, out[16];
    EXPECT_LT(blockEncrypt(&cipher, &key, in, 64, out), 0);
    EXPECT_LT(blockDecrypt(&cipher, &key, in, 128, out), 0);  // key made for the other direction
}

TEST(HexForms, ReadBothCasesWriteUpperAndRefuseOthers) {
    unsigned char bytes[4];
    EXPECT_EQ(hexString2ByteString("aBc9", bytes, 2), 0);
    EXPECT_EQ(bytes[0], 0xAB);
    EXPECT_EQ(bytes[1], 0xC9);
    // The zero written after the two converted bytes; a caller's buffer needs room for it.
    EXPECT_EQ(bytes[2], 0);
    EXPECT_EQ(hex(bytes, 2), "ABC9");
    EXPECT_EQ(hexString2ByteString("ABxz", bytes, 2), -1);
    EXPECT_EQ(indexInHex('f'), 15);
    EXPECT_EQ(indexInHex('g'), -1);
}

}  // namespace
