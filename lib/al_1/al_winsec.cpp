// The shared objects' descriptor. A null access list would let any user take over or
// delete the object; this one keeps the use open to every signed-in user and its control
// with the creator, SYSTEM and the administrators. Openers ask only for the rights of use.
#include "al_1/al_winsec.h"

#include <sddl.h>

#include <string>

#include "al_1/log.h"

namespace {

constexpr const char *kCategory = "wutil";

bool failed(const char *call) {
    DWORD error = GetLastError();
    log_mesg(__FILE__, __LINE__, kCategory, 0, "%s failed: error %d", call, static_cast<int>(error));
    SetLastError(error);
    return false;
}

// The process token's user as a SID string; empty after logging when it cannot be read.
std::string token_user() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return failed("OpenProcessToken"), "";
    std::string text;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    char *sid_text = nullptr;
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        failed("GetTokenInformation");
    else if (!ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &sid_text))
        failed("ConvertSidToStringSid");
    else
        text = sid_text;
    if (sid_text != nullptr) LocalFree(sid_text);
    CloseHandle(token);
    return text;
}

// Synchronise, read the security, and read and write (a mutex's or semaphore's release, a
// mapping's view, a pipe's data); no delete, no change of security or owner.
constexpr char kUseRights[] = "0x0012019f";

// The access list, built once and kept for the life of the process: every shared object's
// descriptor points at it. Null after logging when it cannot be built (tried again then).
PACL shared_access_list() {
    std::string user = token_user();
    if (user.empty()) return nullptr;
    std::string sddl = "D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;" + user + ")(A;;" + kUseRights + ";;;AU)";
    PSECURITY_DESCRIPTOR built = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &built, nullptr))
        return failed("ConvertStringSecurityDescriptorToSecurityDescriptor"), nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    PACL list = nullptr;
    if (!GetSecurityDescriptorDacl(built, &present, &list, &defaulted) || !present || list == nullptr)
        return failed("GetSecurityDescriptorDacl"), nullptr;
    return list;
}

}  // namespace

extern "C" BOOL WinSecurityAllowAll(SECURITY_ATTRIBUTES *attributes, SECURITY_DESCRIPTOR *descriptor) {
    if (attributes == nullptr || descriptor == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    static PACL list = nullptr;
    if (list == nullptr) list = shared_access_list();
    if (list == nullptr) return FALSE;
    if (!InitializeSecurityDescriptor(descriptor, SECURITY_DESCRIPTOR_REVISION))
        return failed("InitializeSecurityDescriptor");
    if (!SetSecurityDescriptorDacl(descriptor, TRUE, list, FALSE)) return failed("SetSecurityDescriptorDacl");
    if (!SetSecurityDescriptorControl(descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return failed("SetSecurityDescriptorControl");
    attributes->nLength = sizeof *attributes;
    attributes->lpSecurityDescriptor = descriptor;
    attributes->bInheritHandle = FALSE;
    return TRUE;
}
