// The descriptor of shared kernel objects: full access for the creator, SYSTEM and the
// administrators; only use for the other signed-in users.
#include <gtest/gtest.h>
#include <windows.h>

#include <sddl.h>

#include <map>
#include <string>

#include "al_1/al_winsec.h"

namespace {

// The access mask granted to each SID of the descriptor's access list.
std::map<std::string, DWORD> grants(PSECURITY_DESCRIPTOR descriptor) {
    std::map<std::string, DWORD> out;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    // A descriptor without a list, or with a null one, which Windows takes as access for everyone,
    // gives an empty map and so fails the count of 4 in the test.
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || !present || dacl == nullptr) return out;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE *ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void **>(&ace)) || ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        char *sid = nullptr;
        // The SID is stored inside the entry from SidStart on, so the address of that field is the
        // SID.
        if (ConvertSidToStringSidA(&ace->SidStart, &sid)) {
            out[sid] = ace->Mask;
            // The string was allocated by the conversion and has to be freed with LocalFree.
            LocalFree(sid);
        }
    }
    return out;
}

TEST(SharedObjectSecurity, UseForEveryoneControlForTheCreator) {
    SECURITY_ATTRIBUTES attributes{};
    SECURITY_DESCRIPTOR descriptor{};
    ASSERT_TRUE(WinSecurityAllowAll(&attributes, &descriptor));
    EXPECT_FALSE(attributes.bInheritHandle);
    EXPECT_EQ(attributes.nLength, sizeof attributes);
    // The attributes hold just a pointer, so the descriptor must live as long as they are used.
    ASSERT_EQ(attributes.lpSecurityDescriptor, &descriptor);  // the caller's descriptor, filled
    EXPECT_TRUE(IsValidSecurityDescriptor(&descriptor));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(&descriptor, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PRESENT);
    // A protected list takes over no inheritable entries from a parent.
    EXPECT_TRUE(control & SE_DACL_PROTECTED);
    std::map<std::string, DWORD> granted = grants(&descriptor);
    ASSERT_EQ(granted.size(), 4u);  // SYSTEM, administrators, the creator, authenticated users
    EXPECT_EQ(granted["S-1-5-18"], static_cast<DWORD>(GENERIC_ALL));
    EXPECT_EQ(granted["S-1-5-32-544"], static_cast<DWORD>(GENERIC_ALL));
    // A SID that is not in the map reads as 0, which fails the check of the rights below.
    DWORD users = granted["S-1-5-11"];
    EXPECT_EQ(
        users & (SYNCHRONIZE | MUTEX_MODIFY_STATE | SEMAPHORE_MODIFY_STATE | FILE_MAP_READ | FILE_MAP_WRITE),
        static_cast<DWORD>(SYNCHRONIZE | MUTEX_MODIFY_STATE | SEMAPHORE_MODIFY_STATE | FILE_MAP_READ | FILE_MAP_WRITE));
    EXPECT_EQ(users & (DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_ALL), 0u);
    EXPECT_FALSE(WinSecurityAllowAll(nullptr, &descriptor));
    EXPECT_FALSE(WinSecurityAllowAll(&attributes, nullptr));
    // Read straight after the refused call, before another call can change the last error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(SharedObjectSecurity, ObjectsOpenForUse) {
    SECURITY_ATTRIBUTES attributes{};
    SECURITY_DESCRIPTOR descriptor{};
    ASSERT_TRUE(WinSecurityAllowAll(&attributes, &descriptor));
    // The process id keeps test runs side by side from opening each other's mutex.
    std::string name = "Local\\zamo-winsec-" + std::to_string(GetCurrentProcessId());
    // Asks for exactly the rights of use, where plain CreateMutexA would ask for full access.
    HANDLE mutex = CreateMutexExA(&attributes, name.c_str(), 0, SYNCHRONIZE | MUTEX_MODIFY_STATE);
    ASSERT_NE(mutex, nullptr);
    HANDLE again = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
    ASSERT_NE(again, nullptr);
    // The mutex belongs to the waiting thread and not to a handle, so the same thread can release
    // it through this second handle.
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(again));
    CloseHandle(again);
    CloseHandle(mutex);
}

}  // namespace
