// A file's owner and access list, read back for the Windows tests of private files.
#include "private_access_win.h"

#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <vector>

namespace zamo_test {

namespace {

// The buffer holds a TOKEN_USER whose Sid points into the same buffer, so the SID is valid only
// while the vector lives. Empty means failure.
std::vector<unsigned char> currentUser() {
    HANDLE token = nullptr;
    std::vector<unsigned char> user;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return user;
    DWORD size = 0;
    // Called without a buffer, this fails by design and only reports the size needed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user.resize(size);
    if (!GetTokenInformation(token, TokenUser, user.data(), size, &size)) user.clear();
    CloseHandle(token);
    return user;
}

}  // namespace

// A failed query returns early with all three flags still false, so the ownership check in
// expectOwnerOnly fails as well.
FileAccess accessOf(const std::string &path) {
    FileAccess access;
    std::vector<unsigned char> user = currentUser();
    if (user.empty()) return access;
    PSID sid = reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid;
    PSID owner = nullptr;
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                              &owner, nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS)
        return access;
    // Both owner and acl point into descriptor, so everything is read from them before LocalFree.
    access.ownedByUser = owner != nullptr && EqualSid(owner, sid);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    access.protectedList = (control & SE_DACL_PROTECTED) != 0;
    // A null list grants everyone access and an empty one nobody, so both leave userAlone false.
    if (acl != nullptr && acl->AceCount == 1) {
        ACCESS_ALLOWED_ACE *ace = nullptr;
        // SidStart is just the first word of the SID, which runs on past the structure; hence the
        // cast of its address.
        access.userAlone = GetAce(acl, 0, reinterpret_cast<void **>(&ace)) &&
                           ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
                           EqualSid(reinterpret_cast<PSID>(&ace->SidStart), sid);
    }
    LocalFree(descriptor);
    return access;
}

bool keepsAccessLists(const std::string &folder) {
    const std::string probe = folder + "/access-list-probe";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // A protected list with a single entry that allows full access to the owner.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;FA;;;OW)", SDDL_REVISION_1, &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    // CREATE_NEW refuses an existing file, so the list read back belongs to a file made here with
    // these attributes.
    HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, 0, nullptr);
    LocalFree(descriptor);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    const bool kept = accessOf(probe).protectedList;
    DeleteFileA(probe.c_str());
    return kept;
}

void expectOwnerOnly(const std::string &path) {
    const FileAccess access = accessOf(path);
    EXPECT_TRUE(access.ownedByUser) << path;
    // For "C:/t/a.txt" this gives "C:/t", where the probe file is then made.
    const std::string folder = path.substr(0, path.find_last_of("/\\"));
    if (!keepsAccessLists(folder)) return;
    EXPECT_TRUE(access.protectedList) << path;
    EXPECT_TRUE(access.userAlone) << path;
}

}  // namespace zamo_test
