// The key file on Windows: a regular file (no link, no device) owned by the user, SYSTEM or
// the administrators, whose access list lets no one else write or re-permission it.
#include <windows.h>
// after windows.h
#include <aclapi.h>

#include <memory>

#include "kcrypt/key_file.h"

namespace {

// Opens the key file once and runs the checks and the read on that one handle, so they concern the
// same file even if the path changes meanwhile. key_file_read_trusted() checks kind and size, then
// has trusted_security() compare the owner and the plain allow entries with the user, SYSTEM and
// the administrators. The mask counts WRITE_DAC, WRITE_OWNER and DELETE as writing, since their
// holder can grant himself access or replace the file.
constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | WRITE_DAC |
                               WRITE_OWNER | DELETE | GENERIC_WRITE | GENERIC_ALL;

struct UserSid {
    // Owns the memory that sid points into, so it must live as long as sid is used.
    std::unique_ptr<unsigned char[]> buffer;
    PSID sid = nullptr;
};

bool current_user(UserSid *user) {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    DWORD size = 0;
    // Asks only for the size: the call fails by design and stores the number of bytes needed.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user->buffer.reset(new unsigned char[size ? size : 1]);
    bool ok = size && GetTokenInformation(token, TokenUser, user->buffer.get(), size, &size);
    CloseHandle(token);
    if (ok) user->sid = reinterpret_cast<TOKEN_USER *>(user->buffer.get())->User.Sid;
    return ok;
}

bool trusted_sid(PSID sid, PSID user) {
    return EqualSid(sid, user) || IsWellKnownSid(sid, WinLocalSystemSid) ||
           IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

bool trusted_security(HANDLE file) {
    UserSid user;
    if (!current_user(&user)) return false;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner, nullptr,
                        &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    // No access list lets everyone do everything.
    bool ok = owner && dacl && trusted_sid(owner, user.sid);
    for (DWORD i = 0; ok && i < dacl->AceCount; ++i) {
        ACE_HEADER *header;
        if (!GetAce(dacl, i, reinterpret_cast<void **>(&header)))
            ok = false;
        else if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto *ace = reinterpret_cast<ACCESS_ALLOWED_ACE *>(header);
            // SidStart is the first part of a SID stored inside the entry, hence its address. An
            // allow entry that gives others read access alone passes.
            if ((ace->Mask & kWriteRights) && !trusted_sid(&ace->SidStart, user.sid)) ok = false;
        }
    }
    // owner and dacl point into this block, so it is freed only after the loop.
    LocalFree(descriptor);
    return ok;
}

}  // namespace

bool key_file_read_trusted(const char *path, std::string *text, long max_size) {
    // Sharing only reads keeps others from opening the file for writing while it is read. The
    // reparse flag opens a link itself, so the attribute check below can refuse it.
    HANDLE file = CreateFileA(path, GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
              !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
              info.nFileSizeHigh == 0 && static_cast<long>(info.nFileSizeLow) <= max_size && trusted_security(file);
    char buffer[4096];
    while (ok) {
        DWORD got = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) ok = false;
        if (!ok || got == 0) break;
        text->append(buffer, got);
        if (static_cast<long>(text->size()) > max_size) ok = false;
    }
    CloseHandle(file);
    return ok;
}
