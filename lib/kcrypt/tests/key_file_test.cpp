// The key file named by the environment replaces the built-in values; an unsafe or
// malformed file leaves the cipher unusable rather than silently using other keys.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kcrypt/crypt_values.h"
#include "kcrypt/kcrypt.h"
#include "kcrypt/kcrypt_values.h"
#include "temp_dir.h"

namespace {

// Drives key loading from outside: each fixture test writes a file into its own temporary
// directory, points the environment variable at it through use(), and reads the outcome back from
// the getters and the encrypt calls. The loaded values are shared by the whole process, so use()
// and TearDown() both reset them. TearDown() clears the variable before its reset, otherwise the
// next test could load a path from a directory that is already gone. The parser is tested without
// files, on complete texts with one line changed.
class KeyFile : public ::testing::Test {
protected:
    void TearDown() override {
        unsetenv(kcrypt_values::kKeyFileVariable);
        crypt_values_reset();
    }
    void use(const std::string &path) {
        setenv(kcrypt_values::kKeyFileVariable, path.c_str(), 1);
        // The reset makes the following getter or cipher call look at the new path, which lets one
        // test go through several files in a loop.
        crypt_values_reset();
    }
    zamo_test::TempDir dir;
};

// Sixty-four hex digits, as for each of the four keys here. The entries use different letters, A
// to D, so a getter that returned another entry's key would be noticed.
const std::string kKey(64, 'A');

// One line per entry of a key file, in the order the entries are named.
std::vector<std::string> whole_file_lines() {
    std::string start = "start", masks = "masks";
    // Thirty-two values, 1000 to 1031.
    for (int i = 0; i < 32; ++i) start += " " + std::to_string(1000 + i);
    // Sixteen rows of four words give 64 masks, and the four words of a row together cover all 32
    // bits without overlap.
    for (int row = 0; row < 16; ++row) masks += " FF000000 00FF0000 0000FF00 000000FF";
    // ParserChecksEveryLine replaces lines by their position: login is 0, lcg 4, start 5 and masks
    // 6. Reordering the entries means renumbering its cases.
    return {"login " + std::string(64, 'B'),
            "storage " + kKey,
            "client " + std::string(64, 'C'),
            "admin " + std::string(64, 'D'),
            "lcg 0000000B 00000001",
            start,
            masks};
}

std::string joined(const std::vector<std::string> &lines) {
    // Every joined text begins with a comment line, so the accepted ones also show that comments
    // are skipped.
    std::string text = "# deployment keys\n";
    for (const std::string &line : lines) text += line + "\n";
    return text;
}

TEST_F(KeyFile, ReplacesKeysAndGeneratorConstants) {
    // Copied into a string, so that the later comparison does not depend on the getter's pointer
    // outliving the reset in use().
    std::string builtin = GetStorageEncryptionSecretKey();
    char legacy[33];
    ASSERT_EQ(kelo_encrypt("text", legacy), 0);
    dir.write("keys", joined(whole_file_lines()));
    chmod(dir.file("keys").c_str(), 0600);
    use(dir.file("keys"));
    EXPECT_EQ(std::string(GetStorageEncryptionSecretKey()), kKey);
    EXPECT_STRNE(GetStorageEncryptionSecretKey(), builtin.c_str());
    EXPECT_EQ(std::string(GetKeloginEncryptionSecretKey()), std::string(64, 'B'));
    EXPECT_EQ(std::string(GetClientEncryptionSecretKey()), std::string(64, 'C'));
    EXPECT_EQ(std::string(GetAdmStorageEncryptionSecretKey()), std::string(64, 'D'));
    char out[64];
    // A text scrambled under the built-in constants must no longer decode to itself. Only the pair
    // of length 4 and "text" counts as a failure, since other constants may still produce some
    // well-formed result.
    EXPECT_NE(KeloGenericDecrypt(legacy, out, sizeof out, 0) == 4 && std::string(out) == "text", true);
    ASSERT_EQ(kelo_encrypt("text", legacy), 0);
    EXPECT_EQ(KeloGenericDecrypt(legacy, out, sizeof out, 0), 4);
}

// A file that leaves out an entry, or names one twice, would run partly on the built-in
// values: it is refused as a malformed one is.
TEST_F(KeyFile, PartialFilesAreRefused) {
    const std::vector<std::string> whole = whole_file_lines();
    std::vector<std::string> texts = {"", "# only a comment\n", "storage " + kKey + "\n"};
    // Seven entries give seven texts that lack one and seven that name one twice; with the three
    // above, 17 texts are tried.
    for (size_t k = 0; k < whole.size(); ++k) {
        std::vector<std::string> lacking = whole, twice = whole;
        lacking.erase(lacking.begin() + static_cast<long>(k));
        twice.push_back(whole[k]);
        texts.push_back(joined(lacking));
        texts.push_back(joined(twice));
    }
    for (const std::string &text : texts) {
        SCOPED_TRACE(text);
        dir.write("keys", text);
        chmod(dir.file("keys").c_str(), 0600);
        use(dir.file("keys"));
        char out[64];
        EXPECT_EQ(GetStorageEncryptionSecretKey(), nullptr);
        EXPECT_LT(KeloGenericEncrypt("x", out, sizeof out, 3, 0), 0);
        EXPECT_LT(KeloGenericEncrypt("x", out, sizeof out, 0, 0), 0);
    }
}

TEST_F(KeyFile, RefusedFilesDisableTheCipher) {
    dir.write("open", "login " + kKey + "\n");
    chmod(dir.file("open").c_str(), 0622);
    dir.write("bad", "login 1234\n");
    chmod(dir.file("bad").c_str(), 0600);
    dir.write("unknown", "colour blue\n");
    chmod(dir.file("unknown").c_str(), 0600);
    mkdir(dir.file("folder").c_str(), 0700);
    // A path that cannot be opened counts as refused too: naming a missing file must not fall back
    // to the built-in keys.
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
    std::vector<std::string> lines = whole_file_lines();
    EXPECT_TRUE(crypt_values_parse(joined(lines).c_str(), &v));
    EXPECT_FALSE(crypt_values_parse("\n# c\n  \n", &v));  // nothing named
    // Each case spoils one line of an otherwise complete text, so the refusal comes from that line
    // and not from a missing entry.
    struct {
        size_t line;  // the line replaced; past the end: added
        std::string text;
    } const bad[] = {{4, "lcg 2 1"},  // the multiplier must be odd
                     {5, "start 1 2 3"},
                     {0, "login 1234"},
                     {6, lines[6] + " FF"},  // a 65th mask word
                     {7, "colour blue"}};
    for (const auto &b : bad) {
        SCOPED_TRACE(b.text);
        std::vector<std::string> with = lines;
        // There are seven lines, so index 7 is past the end and its text is appended.
        if (b.line < with.size())
            with[b.line] = b.text;
        else
            with.push_back(b.text);
        EXPECT_FALSE(crypt_values_parse(joined(with).c_str(), &v));
    }
}

}  // namespace
