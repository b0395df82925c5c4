// Owner-only trace and capture files on Windows: a file's access is its access list, which a
// new file would take from its folder, so the file gets one of its own that lets in its owner
// alone.
#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <vector>

#include "PrivateFile.h"

namespace {

// The user the process runs as.
bool currentUser(std::vector<unsigned char> &user) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user.resize(size);
    bool ok = size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    CloseHandle(token);
    return ok;
}

// An access list of one entry: full access for sid; LocalFree'd by the caller.
PACL ownerOnly(PSID sid) {
    EXPLICIT_ACCESSA access{};
    access.grfAccessPermissions = GENERIC_ALL;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_USER;
    access.Trustee.ptstrName = static_cast<LPSTR>(sid);
    PACL acl = nullptr;
    return SetEntriesInAclA(1, &access, nullptr, &acl) == ERROR_SUCCESS ? acl : nullptr;
}

// Whether sid owns the open file.
bool ownedBy(HANDLE file, PSID sid) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                        &descriptor) != ERROR_SUCCESS)
        return false;
    bool same = owner != nullptr && EqualSid(owner, sid);
    LocalFree(descriptor);
    return same;
}

// Why the open file is not taken (an errno value), or 0.
int refusal(HANDLE file, PSID user) {
    if (GetFileType(file) != FILE_TYPE_DISK) return EINVAL;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return EIO;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return ELOOP;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return EINVAL;
    if (info.nNumberOfLinks != 1 || !ownedBy(file, user)) return EPERM;
    return 0;
}

int errnoOf(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        default:
            return EIO;
    }
}

}  // namespace

std::FILE *openPrivateFile(const char *path, bool append, int buffering) {
    std::vector<unsigned char> user;
    if (!currentUser(user)) {
        errno = EIO;
        return nullptr;
    }
    PSID sid = reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid;
    PACL acl = ownerOnly(sid);
    if (acl == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    // A new file is made with its owner and its list in one step, protected from its folder's.
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorOwner(&descriptor, sid, FALSE);
    SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    // Never truncated by the open and never through a link: an existing file is judged first.
    HANDLE file = CreateFileA(path, GENERIC_WRITE | READ_CONTROL | WRITE_DAC, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &attributes, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD failure = GetLastError();
        LocalFree(acl);
        // A folder cannot be opened as a file at all.
        const DWORD kind = GetFileAttributesA(path);
        errno = kind != INVALID_FILE_ATTRIBUTES && (kind & FILE_ATTRIBUTE_DIRECTORY) ? EINVAL : errnoOf(failure);
        return nullptr;
    }
    int error = refusal(file, sid);
    if (error == 0 && existed &&
        SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, acl, nullptr) != ERROR_SUCCESS)
        error = EACCES;
    LocalFree(acl);
    if (error == 0 && !append && existed && !SetEndOfFile(file)) error = EIO;
    if (error != 0) {
        CloseHandle(file);
        errno = error;
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | (append ? _O_APPEND : 0));
    if (fd < 0) {
        CloseHandle(file);
        return nullptr;
    }
    std::FILE *stream = _fdopen(fd, append ? "a" : "w");
    if (stream == nullptr) {
        _close(fd);
        return nullptr;
    }
    std::setvbuf(stream, nullptr, buffering, 0);
    return stream;
}
