// The generic entry points: tags, types, options, lengths and refused texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kcrypt/kcrypt.h"

namespace {

// Exercises the generic entry points through two helpers that return the result as a string, or a
// negative code in angle brackets such as "<-1>", so that one comparison covers both outcomes. The
// last test rebuilds a cipher text from the single-block interface and compares it with
// BlockCipherEncrypt(). Tests that need exact buffer sizes call the library directly.
std::string encrypt(const std::string &text, int type, int options = 0) {
    char out[256];
    int r = KeloGenericEncrypt(text.c_str(), out, sizeof out, type, options);
    // Built from the returned length and not from the terminator, so a wrong length shows up as a
    // wrong string.
    return r < 0 ? "<" + std::to_string(r) + ">" : std::string(out, static_cast<size_t>(r));
}

std::string decrypt(const std::string &text, int type) {
    char out[256];
    int r = KeloGenericDecrypt(text.c_str(), out, sizeof out, type);
    return r < 0 ? "<" + std::to_string(r) + ">" : std::string(out, static_cast<size_t>(r));
}

TEST(GenericCrypt, EveryTaggedTypeRoundTripsWithItsTag) {
    const struct {
        int type;
        const char *tag;
    } cases[] = {{1, "$1S$"}, {2, "$1S$"}, {3, "$2S$"}, {4, "$1C$"}, {5, "$1A$"}};
    // Lengths around the block limit: empty, 3, exactly 16, 17 (two blocks) and 20 bytes with
    // spaces and non-ASCII bytes.
    const std::string texts[] = {"", "abc", "exactly16chars!!", "seventeen chars!!", "p@ss w\xc3\xb6rd with more"};
    for (const auto &c : cases)
        for (const std::string &t : texts) {
            SCOPED_TRACE(std::to_string(c.type) + " " + t);
            std::string e = encrypt(t, c.type);
            ASSERT_EQ(e.substr(0, 4), c.tag);
            // This alone would accept a bare tag; the round trip below does not, so the empty text
            // has to yield a block too.
            EXPECT_EQ((e.size() - 4) % 32, 0u);
            EXPECT_EQ(e.find_first_not_of("0123456789ABCDEF", 4), std::string::npos);
            EXPECT_EQ(decrypt(e, 0), t);  // the tag decides, whatever the type
            // With the tag cut off, only the type can lead to the right key.
            EXPECT_EQ(decrypt(e.substr(4), c.type), t);
        }
}

TEST(GenericCrypt, LengthsFollowTheBlockCount) {
    // The tag and one block: 36 characters (the minimum length of 40 is a bound, not a size).
    EXPECT_EQ(encrypt("abc", 1).size(), 36u);
    EXPECT_EQ(encrypt("abc", 1, KCRYPT_NO_TAG).size(), 32u);
    // A full block gets no extra padding block: 16 bytes stay at 4 + 32 characters, while 17 need
    // two blocks.
    EXPECT_EQ(encrypt(std::string(16, 'x'), 1).size(), 36u);
    EXPECT_EQ(encrypt(std::string(17, 'x'), 1, KCRYPT_NO_TAG).size(), 64u);
    EXPECT_EQ(KeloGenericEncryptGetMinimumLength(0), 32);
    EXPECT_EQ(KeloGenericEncryptGetMinimumLength(1), 40);
    EXPECT_EQ(KeloGenericDecryptGetBufferSize(64, 1), 32);
    EXPECT_EQ(KeloGenericDecryptGetBufferSize(64, 0), 31);
}

TEST(GenericCrypt, MethodsUseDifferentKeys) {
    std::string login = encrypt("secret", 1, KCRYPT_NO_TAG);
    EXPECT_NE(login, encrypt("secret", 3, KCRYPT_NO_TAG));
    // Under the wrong key the result may be an error or garbage; it just must not be the clear
    // text.
    EXPECT_NE(decrypt(login, 3), "secret");
}

TEST(GenericCrypt, RefusesBadArgumentsAndMalformedTexts) {
    char out[64] = "junk";
    EXPECT_EQ(KeloGenericEncrypt("a", nullptr, 10, 1, 0), -1);
    EXPECT_EQ(KeloGenericEncrypt("a", out, 0, 1, 0), -1);
    EXPECT_EQ(KeloGenericEncrypt("a", out, sizeof out, 6, 0), -1);
    EXPECT_EQ(KeloGenericEncrypt("a", out, sizeof out, -1, 0), -1);
    // The tag leaves 20 - 4 = 16 bytes, but a block needs 33. The block cipher's own code comes
    // through unchanged.
    EXPECT_EQ(KeloGenericEncrypt("a", out, 20, 1, 0), -4);  // no room for a block
    EXPECT_EQ(KeloGenericEncrypt("a", out, 32, 0, 0), -1);  // legacy needs 33
    // One digit too few and one too many are both length errors; the right length with a 'G' in it
    // is a digit error, -2.
    EXPECT_EQ(decrypt(std::string(31, 'A'), 1), "<-1>");
    EXPECT_EQ(decrypt(std::string(33, 'A'), 1), "<-1>");
    EXPECT_EQ(decrypt(std::string(31, 'A') + "G", 1), "<-2>");
    // A tag with nothing behind it is recognised, then refused for its length.
    EXPECT_EQ(decrypt("$1S$", 0), "<-1>");
    EXPECT_EQ(decrypt("abc", 6), "<-1>");
    // Untagged text goes to the scrambler, which takes only 32 characters.
    EXPECT_EQ(decrypt(encrypt(std::string(17, 'x'), 1, KCRYPT_NO_TAG), 0), "<-1>");
    char small[8];
    // One block needs 16 + 1 = 17 bytes. The tag picks the method although type 0 is passed, and
    // the output must end up empty.
    EXPECT_EQ(KeloGenericDecrypt(encrypt("x", 1).c_str(), small, sizeof small, 0), -6);
    EXPECT_STREQ(small, "");
}

TEST(GenericCrypt, TagRecognitionIsExact) {
    EXPECT_NE(getCryptMethod("$1S$00"), nullptr);
    // Well formed, but no row of the table has this tag; the next two break the pattern itself,
    // with a second letter and with no digit.
    EXPECT_EQ(getCryptMethod("$3S$00"), nullptr);
    EXPECT_EQ(getCryptMethod("$1SS$"), nullptr);
    EXPECT_EQ(getCryptMethod("$S$"), nullptr);
    EXPECT_EQ(getCryptMethod(""), nullptr);
    EXPECT_EQ(BGD, &KeloGenericDecrypt);
}

// Repeats by hand what BlockCipherEncrypt() does to one block, so a change in the padding, the
// number of passes or the hex form shows up here.
TEST(BlockCipher, SixteenFoldBlocksAgainstTheBlockInterface) {
    const char *key = GetKeloginEncryptionSecretKey();
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(strlen(key), 64u);
    TwofishCipher cipher;
    TwofishKey schedule;
    ASSERT_EQ(cipherInit(&cipher, TWOFISH_MODE_ECB, nullptr), TWOFISH_TRUE);
    ASSERT_EQ(makeKey(&schedule, TWOFISH_DIR_ENCRYPT, 256, key), TWOFISH_TRUE);
    // The bytes after 'c' are zero, which matches the zero padding of a short text.
    unsigned char block[16] = {'a', 'b', 'c'}, next[16];
    for (int i = 0; i < 16; ++i) {
        // Each pass enciphers the result of the one before, so next is copied back into block.
        blockEncrypt(&cipher, &schedule, block, 128, next);
        memcpy(block, next, 16);
    }
    char expected[33];
    byteString2HexString(block, 16, expected);
    char out[64];
    ASSERT_EQ(BlockCipherEncrypt("abc", out, sizeof out, key), 32);
    EXPECT_STREQ(out, expected);
    // 32 digits and the terminator need 33 bytes, so 32 is one too small.
    EXPECT_EQ(BlockCipherEncrypt("abc", out, 32, key), -4);
    EXPECT_EQ(BlockCipherEncrypt("abc", out, sizeof out, "short"), -1);
    // The same bad key is -1 when enciphering but -3 here: the two directions number their errors
    // differently.
    EXPECT_EQ(BlockCipherDecrypt(expected, out, sizeof out, "short"), -3);
    // One byte short of the 17 that a block needs.
    EXPECT_EQ(BlockCipherDecrypt(expected, out, 16, key), -6);
}

}  // namespace
