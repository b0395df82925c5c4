// The key file on Windows: a file of the user is taken; one that others may write, a folder
// or a device is refused and leaves the cipher unusable.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <aclapi.h>

#include <cstdlib>
#include <string>

#include "kcrypt/crypt_values.h"
#include "kcrypt/kcrypt.h"
#include "kcrypt/kcrypt_values.h"
#include "temp_dir.h"

namespace {

// Checks which paths the key loader accepts on Windows, judged by the getters and by a round trip
// through the cipher. Each test creates its files in a temporary directory, switches to a path
// with use(), and relies on the reset there to drop the values loaded before. A helper widens a
// file's access list, so that a complete and well-formed file can be refused for its permissions
// alone.
class KeyFileWin : public ::testing::Test {
protected:
    void TearDown() override {
        _putenv_s(kcrypt_values::kKeyFileVariable, "");
        crypt_values_reset();
    }
    void use(const std::string &path) {
        _putenv_s(kcrypt_values::kKeyFileVariable, path.c_str());
        crypt_values_reset();
    }
    zamo_test::TempDir dir;
};

// Holds all seven entries with full counts, 32 start values and 64 masks, so its content gives no
// ground for a refusal.
std::string whole_file() {
    std::string start = "start", masks = "masks";
    for (int i = 0; i < 32; ++i) start += " " + std::to_string(1000 + i);
    for (int row = 0; row < 16; ++row) masks += " FF000000 00FF0000 0000FF00 000000FF";
    return "login " + std::string(64, 'B') + "\nstorage " + std::string(64, 'A') + "\nclient " + std::string(64, 'C') +
           "\nadmin " + std::string(64, 'D') + "\nlcg 0000000B 00000001\n" + start + "\n" + masks + "\n";
}

// Adds an entry that lets Everyone write the file.
bool open_to_everyone(const std::string &path) {
    PACL old_dacl = nullptr, new_dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // On success old_dacl points into the descriptor's memory, so the descriptor must stay
    // allocated until the lists have been merged. On failure there is nothing to free yet.
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &old_dacl,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    EXPLICIT_ACCESSA access = {};
    access.grfAccessPermissions = GENERIC_WRITE;
    // Adds the right to what the existing list grants instead of replacing it, so the user can
    // still read the file.
    access.grfAccessMode = GRANT_ACCESS;
    access.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
    // The structure's field is not const, although the name is only read.
    access.Trustee.ptstrName = const_cast<char *>("EVERYONE");
    // The new list is applied only if the merge succeeded; otherwise new_dacl is still null, and a
    // null list would give everyone full access.
    bool ok = SetEntriesInAclA(1, &access, old_dacl, &new_dacl) == ERROR_SUCCESS &&
              SetNamedSecurityInfoA(const_cast<char *>(path.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, new_dacl, nullptr) == ERROR_SUCCESS;
    // LocalFree accepts null, so this also serves when the merge failed.
    LocalFree(new_dacl);
    LocalFree(descriptor);
    return ok;
}

TEST_F(KeyFileWin, TheUsersFileReplacesTheKeys) {
    dir.write("keys", whole_file());
    use(dir.file("keys"));
    // Stops the test on null, from which the next line could not build a string.
    ASSERT_NE(GetStorageEncryptionSecretKey(), nullptr);
    EXPECT_EQ(std::string(GetStorageEncryptionSecretKey()), std::string(64, 'A'));
    char out[128], back[64];
    ASSERT_GT(KeloGenericEncrypt("secret", out, sizeof out, 3, 0), 0);
    EXPECT_EQ(KeloGenericDecrypt(out, back, sizeof back, 0), 6);
    EXPECT_STREQ(back, "secret");
}

TEST_F(KeyFileWin, FilesOthersMayWriteFoldersAndDevicesAreRefused) {
    dir.write("open", whole_file());
    // If the access list could not be widened, a refusal below would prove nothing, so the test
    // stops here.
    ASSERT_TRUE(open_to_everyone(dir.file("open")));
    ASSERT_TRUE(CreateDirectoryA(dir.file("folder").c_str(), nullptr));
    for (const std::string &path : {dir.file("open"), dir.file("folder"), std::string("NUL"), dir.file("missing")}) {
        SCOPED_TRACE(path);
        use(path);
        char out[64];
        EXPECT_EQ(GetKeloginEncryptionSecretKey(), nullptr);
        EXPECT_LT(KeloGenericEncrypt("x", out, sizeof out, 1, 0), 0);
    }
}

}  // namespace
