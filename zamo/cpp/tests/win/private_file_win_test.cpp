// Trace and capture files on Windows: owned by the user, with an access list of their own that
// lets in the owner alone, whatever the folder's list (checked where the file system keeps
// lists); a file that is not the user's own regular, singly linked file is refused before
// anything in it changes.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PrivateFile.h"
#include "temp_dir.h"

namespace {

std::vector<unsigned char> currentUser() {
    HANDLE token = nullptr;
    std::vector<unsigned char> user;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return user;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user.resize(size);
    if (!GetTokenInformation(token, TokenUser, user.data(), size, &size)) user.clear();
    CloseHandle(token);
    return user;
}

// The file's owner and access list as the system keeps them: whether the user owns it, and
// whether its list is protected and grants the user alone.
struct Access {
    bool ownedByUser = false, protectedList = false, userAlone = false;
};

Access accessOf(const std::string &path) {
    std::vector<unsigned char> user = currentUser();
    PSID sid = reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid;
    PSID owner = nullptr;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    Access access;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS)
        return access;
    access.ownedByUser = owner != nullptr && EqualSid(owner, sid);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    access.protectedList = (control & SE_DACL_PROTECTED) != 0;
    if (acl != nullptr && acl->AceCount == 1) {
        ACCESS_ALLOWED_ACE *ace = nullptr;
        access.userAlone = GetAce(acl, 0, reinterpret_cast<void **>(&ace)) &&
                           ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
                           EqualSid(reinterpret_cast<PSID>(&ace->SidStart), sid);
    }
    LocalFree(descriptor);
    return access;
}

std::string contentOf(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeThrough(std::FILE *stream, const char *text) {
    std::fputs(text, stream);
    std::fclose(stream);
}

// Whether the file system keeps the access list a file is given: Wine answers every file with a
// list made from its Unix mode.
bool keepsAccessLists(const zamo_test::TempDir &dir) {
    std::string probe = dir.file("probe");
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;OW)", SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, 0, nullptr);
    LocalFree(descriptor);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    bool kept = accessOf(probe).protectedList;
    DeleteFileA(probe.c_str());
    return kept;
}

void expectOwnerOnly(const zamo_test::TempDir &dir, const std::string &path) {
    Access access = accessOf(path);
    EXPECT_TRUE(access.ownedByUser) << path;
    if (!keepsAccessLists(dir)) return;
    EXPECT_TRUE(access.protectedList) << path;
    EXPECT_TRUE(access.userAlone) << path;
}

}  // namespace

TEST(PrivateFileWin, NewAndOwnFilesGetAnOwnerOnlyListAndAreTruncatedOrAppended) {
    zamo_test::TempDir dir;
    std::FILE *fresh = openPrivateFile(dir.file("new").c_str(), false);
    ASSERT_NE(fresh, nullptr);
    writeThrough(fresh, "fresh\n");
    expectOwnerOnly(dir, dir.file("new"));

    // A file made the ordinary way takes its folder's list until it is opened as private.
    dir.write("old", "kept\n");
    std::FILE *appended = openPrivateFile(dir.file("old").c_str(), true);
    ASSERT_NE(appended, nullptr);
    writeThrough(appended, "more\n");
    EXPECT_EQ(contentOf(dir.file("old")), "kept\nmore\n");
    expectOwnerOnly(dir, dir.file("old"));
    std::FILE *truncated = openPrivateFile(dir.file("old").c_str(), false);
    ASSERT_NE(truncated, nullptr);
    writeThrough(truncated, "new\n");
    EXPECT_EQ(contentOf(dir.file("old")), "new\n");
}

TEST(PrivateFileWin, FoldersAndHardLinkedFilesAreRefusedUntouched) {
    zamo_test::TempDir dir;
    ASSERT_TRUE(CreateDirectoryA(dir.file("folder").c_str(), nullptr));
    dir.write("linked", "secret\n");
    ASSERT_TRUE(CreateHardLinkA(dir.file("second").c_str(), dir.file("linked").c_str(), nullptr));
    const struct {
        const char *name;
        int error;
    } cases[] = {{"folder", EINVAL}, {"linked", EPERM}, {"second", EPERM}};
    for (const auto &c : cases) {
        for (bool append : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (append ? " appending" : " truncating"));
            errno = 0;
            EXPECT_EQ(openPrivateFile(dir.file(c.name).c_str(), append), nullptr);
            EXPECT_EQ(errno, c.error);
        }
    }
    EXPECT_EQ(contentOf(dir.file("linked")), "secret\n");
    if (keepsAccessLists(dir)) {
        EXPECT_FALSE(accessOf(dir.file("linked")).protectedList);
    }
}
