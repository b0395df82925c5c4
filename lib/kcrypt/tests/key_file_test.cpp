// The key file named by the environment replaces the built-in values; an unsafe or
// malformed file leaves the cipher unusable rather than silently using other keys.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "kcrypt/crypt_values.h"
#include "kcrypt/kcrypt.h"
#include "kcrypt/kcrypt_values.h"
#include "temp_dir.h"

namespace {

class KeyFile : public ::testing::Test {
protected:
    void TearDown() override {
        unsetenv(kcrypt_values::kKeyFileVariable);
        crypt_values_reset();
    }
    void use(const std::string &path) {
        setenv(kcrypt_values::kKeyFileVariable, path.c_str(), 1);
        crypt_values_reset();
    }
    zamo_test::TempDir dir;
};

const std::string kKey(64, 'A');

TEST_F(KeyFile, ReplacesKeysAndGeneratorConstants) {
    std::string builtin = GetStorageEncryptionSecretKey();
    char legacy[33];
    ASSERT_EQ(kelo_encrypt("text", legacy), 0);
    dir.write("keys", "# deployment keys\nstorage " + kKey + "\nlcg 0000000B 00000001\n");
    chmod(dir.file("keys").c_str(), 0600);
    use(dir.file("keys"));
    EXPECT_EQ(std::string(GetStorageEncryptionSecretKey()), kKey);
    EXPECT_STRNE(GetStorageEncryptionSecretKey(), builtin.c_str());
    EXPECT_NE(std::string(GetKeloginEncryptionSecretKey()), kKey);  // not named: kept
    char out[64];
    EXPECT_NE(KeloGenericDecrypt(legacy, out, sizeof out, 0) == 4 && std::string(out) == "text", true);
    ASSERT_EQ(kelo_encrypt("text", legacy), 0);
    EXPECT_EQ(KeloGenericDecrypt(legacy, out, sizeof out, 0), 4);
}

TEST_F(KeyFile, RefusedFilesDisableTheCipher) {
    dir.write("open", "login " + kKey + "\n");
    chmod(dir.file("open").c_str(), 0622);
    dir.write("bad", "login 1234\n");
    chmod(dir.file("bad").c_str(), 0600);
    dir.write("unknown", "colour blue\n");
    chmod(dir.file("unknown").c_str(), 0600);
    mkdir(dir.file("folder").c_str(), 0700);
    const std::string refused[] = {dir.file("open"),   dir.file("bad"),     dir.file("unknown"),
                                   dir.file("folder"), dir.file("missing"), "/dev/null"};
    for (const std::string &path : refused) {
        SCOPED_TRACE(path);
        use(path);
        char out[64];
        EXPECT_EQ(GetKeloginEncryptionSecretKey(), nullptr);
        EXPECT_LT(KeloGenericEncrypt("x", out, sizeof out, 1, 0), 0);
        EXPECT_LT(KeloGenericEncrypt("x", out, sizeof out, 0, 0), 0);
    }
}

TEST(KeyValues, ParserChecksEveryLine) {
    CryptValues v{};
    EXPECT_TRUE(crypt_values_parse("\n# c\n  \n", &v));
    EXPECT_FALSE(crypt_values_parse("lcg 2 1\n", &v));  // the multiplier must be odd
    EXPECT_FALSE(crypt_values_parse("start 1 2 3\n", &v));
    std::string masks = "masks";
    for (int i = 0; i < 64; ++i) masks += " FF";
    EXPECT_TRUE(crypt_values_parse(masks.c_str(), &v));
    EXPECT_FALSE(crypt_values_parse((masks + " FF").c_str(), &v));
}

}  // namespace
