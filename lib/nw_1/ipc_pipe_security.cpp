// The descriptor of a driver pipe: the current user (the token's SID) and SYSTEM only, so
// that no other account can open the pipe in the child's place.
#include "nw_1/ipc_pipe_security.h"

#include <memory>

namespace {

// Builds the security attributes that let only the current user and SYSTEM open a driver pipe.
// token_user asks for the token's user twice, first for the size and then for the data, and the
// SID it hands back points into the caller's buffer. build() keeps that buffer in the object and
// puts both SIDs into one access list.
bool token_user(std::unique_ptr<unsigned char[]> *buffer, PSID *sid) {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    buffer->reset(new unsigned char[size ? size : 1]);
    bool ok = size && GetTokenInformation(token, TokenUser, buffer->get(), size, &size);
    CloseHandle(token);
    if (ok) *sid = reinterpret_cast<TOKEN_USER *>(buffer->get())->User.Sid;
    return ok;
}

}  // namespace

bool PipeSecurity::build() {
    PSID user;
    DWORD system_size = sizeof system_sid_;
    if (!token_user(&user_buffer_, &user) ||
        !CreateWellKnownSid(WinLocalSystemSid, nullptr, reinterpret_cast<PSID>(system_sid_), &system_size))
        return false;
    PSID system = reinterpret_cast<PSID>(system_sid_);
    // ACCESS_ALLOWED_ACE already counts the first four bytes of its SID, so this sum is slightly
    // larger than needed, never smaller.
    DWORD acl_size = sizeof(ACL) + 2 * sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(user) + GetLengthSid(system);
    acl_buffer_.reset(new unsigned char[acl_size]);
    PACL acl = reinterpret_cast<PACL>(acl_buffer_.get());
    if (!InitializeAcl(acl, acl_size, ACL_REVISION) || !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, user) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, system) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE))
        return false;
    // The attributes point to descriptor_, which points to acl_buffer_, so the object must stay
    // alive and unmoved while they are in use.
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    return true;
}
