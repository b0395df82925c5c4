// The shared objects' descriptor. A null access list would let any user take over or
// delete the object; this one keeps the use open to every signed-in user and its control
// with the creator, SYSTEM and the administrators. Openers ask only for the rights of use.
#include "al_1/al_winsec.h"

#include <sddl.h>

#include <string>

namespace {

// The process token's user as a SID string; empty when the token cannot be read.
std::string token_user() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    std::string text;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    char *sid_text = nullptr;
    if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &sid_text)) {
        text = sid_text;
        LocalFree(sid_text);
    }
    CloseHandle(token);
    return text;
}

// Synchronise, read the security, and read and write (a mutex's or semaphore's release, a
// mapping's view, a pipe's data); no delete, no change of security or owner.
constexpr char kUseRights[] = "0x0012019f";

PSECURITY_DESCRIPTOR build_descriptor() {
    std::string user = token_user();
    if (user.empty()) return nullptr;
    std::string sddl = "D:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;GA;;;" + user + ")(A;;" + kUseRights + ";;;AU)";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    return descriptor;
}

}  // namespace

extern "C" BOOL WinSecurityAllowAll(SECURITY_ATTRIBUTES *attributes) {
    // Built once and kept for the life of the process: every shared object uses it.
    static PSECURITY_DESCRIPTOR descriptor = build_descriptor();
    if (descriptor == nullptr || attributes == nullptr) {
        if (attributes == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    attributes->nLength = sizeof *attributes;
    attributes->lpSecurityDescriptor = descriptor;
    attributes->bInheritHandle = FALSE;
    return TRUE;
}
