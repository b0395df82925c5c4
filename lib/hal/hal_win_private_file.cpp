// Files only the user may read, in the Windows build: a file's access is its access list,
// which a new file would take from its folder, so the file gets one of its own that lets in
// its owner alone. A reparse point (a link) is opened as itself, never followed.
#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "hal/hal_private_file.h"

namespace {

// The user the process runs as.
bool current_user(std::vector<unsigned char> &user) {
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
PACL owner_only(PSID sid) {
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
bool owned_by(HANDLE file, PSID sid) {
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
    if (info.nNumberOfLinks != 1 || !owned_by(file, user)) return EPERM;
    return 0;
}

int errno_of(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_DISK_FULL:
            return ENOSPC;
        default:
            return EIO;
    }
}

// The rights a kind opens with. An appending handle has no right to write elsewhere, so the
// system puts every write whole at the end, as O_APPEND does, also among processes.
DWORD rights_of(int kind, int flags) {
    const DWORD judging = READ_CONTROL | FILE_READ_ATTRIBUTES | ((flags & HAL_PRIVATE_NARROW) ? WRITE_DAC : 0);
    if (kind == HAL_PRIVATE_NEW) return GENERIC_READ | GENERIC_WRITE;
    if (kind == HAL_PRIVATE_APPEND) return judging | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
    return judging | GENERIC_WRITE;
}

// Judges what was opened: a file found at the path must pass the checks, then is narrowed
// when asked and truncated for TRUNCATE. 0, or an errno value.
int accept(HANDLE file, bool existed, int kind, int flags, PSID user, PACL acl) {
    if (kind == HAL_PRIVATE_NEW) return 0;
    int error = refusal(file, user);
    if (error != 0 || !existed) return error;
    if ((flags & HAL_PRIVATE_NARROW) &&
        SetSecurityInfo(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, acl, nullptr) != ERROR_SUCCESS)
        return EACCES;
    if (kind == HAL_PRIVATE_TRUNCATE && !SetEndOfFile(file)) return EIO;
    return 0;
}

int descriptor_flags(int kind) {
    if (kind == HAL_PRIVATE_NEW) return _O_RDWR;
    return kind == HAL_PRIVATE_APPEND ? _O_WRONLY | _O_APPEND : _O_WRONLY;
}

}  // namespace

extern "C" int HAL_openPrivateFile(const char *path, int flags) {
    const int kind = hal_private_kind(flags);
    std::vector<unsigned char> user;
    if (kind == 0) {
        errno = EINVAL;
        return -1;
    }
    if (!current_user(user)) {
        errno = EIO;
        return -1;
    }
    PSID sid = reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid;
    PACL acl = owner_only(sid);
    if (acl == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    // A new file is made with its owner and its list in one step, protected from its folder's.
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorOwner(&descriptor, sid, FALSE);
    SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE);
    SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    // Never truncated by the open: an existing file is judged first.
    HANDLE file = CreateFileA(path, rights_of(kind, flags), FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                              kind == HAL_PRIVATE_NEW ? CREATE_NEW : OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const DWORD outcome = GetLastError();
    if (file == INVALID_HANDLE_VALUE) {
        LocalFree(acl);
        // A folder cannot be opened as a file at all.
        const DWORD found = GetFileAttributesA(path);
        if (found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY))
            errno = kind == HAL_PRIVATE_NEW ? EEXIST : EINVAL;
        else
            errno = errno_of(outcome);
        return -1;
    }
    const int error = accept(file, outcome == ERROR_ALREADY_EXISTS, kind, flags, sid, acl);
    LocalFree(acl);
    if (error != 0) {
        CloseHandle(file);
        errno = error;
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), descriptor_flags(kind));
    if (fd < 0) CloseHandle(file);
    return fd;
}
