// Directory walks and drives on Windows.
#include "hal/hal_win_dir.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// Records one errno value both in errno and as the Windows last-error code, and returns -1 so that
// callers can return it directly.
int fail(int error) {
    errno = error;
    SetLastError(static_cast<DWORD>(error));
    return -1;
}

// Executable by the part of the name from its first dot: run.exe is, archive.tar.exe is not.
bool executable_name(const char *name) {
    const char *dot = name != nullptr ? strchr(name, '.') : nullptr;
    if (dot == nullptr) return false;
    for (const char *suffix : {".exe", ".cmd", ".bat", ".com"})
        if (_stricmp(dot, suffix) == 0) return true;
    return false;
}

}  // namespace

HANDLE hal_win_find_first(const char *directory, WIN32_FIND_DATAA *data) {
    std::string pattern = directory != nullptr ? directory : "";
    if (!pattern.empty()) pattern += "\\*";
    HANDLE handle = FindFirstFileA(pattern.c_str(), data);
    if (handle != INVALID_HANDLE_VALUE) return handle;
    // The last-error code is read before anything else can change it; fail then replaces it with
    // the errno value.
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_NO_MORE_FILES:
            fail(ENOENT);
            break;
        case ERROR_NOT_ENOUGH_MEMORY:
            fail(ENOMEM);
            break;
        default:
            fail(EINVAL);
    }
    return INVALID_HANDLE_VALUE;
}

const char *hal_win_find_next(HANDLE handle, WIN32_FIND_DATAA *data) {
    // The name lies inside data, so the next call on the same data overwrites it. Null stands for
    // a failure as well as for the end of the walk.
    return FindNextFileA(handle, data) ? data->cFileName : nullptr;
}

int hal_win_find_close(HANDLE handle) { return FindClose(handle) ? 0 : -1; }

int hal_win_entry_mode(const WIN32_FIND_DATAA *data, long *size, int *mode, const char *name) {
    if (data->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        *size = 0;
        *mode = 3;
        return 1;
    }
    *size = static_cast<long>(data->nFileSizeLow);
    *mode = 1 | ((data->dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0 : 2) | (executable_name(name) ? 4 : 0);
    // A writable run.exe gets mode 1 | 2 | 4 = 7 and a read-only notes.txt gets 1. The size comes
    // from the low 32 bits only.
    return 4;
}

int hal_win_for_each_drive(void (*add)(const char *root, void *slot), void *slot) {
    char strings[129] = {};
    DWORD length = GetLogicalDriveStringsA(128, strings);
    // A result above 128 is the room the call would have needed, not a length written, so the
    // buffer must not be walked then.
    if (length == 0 || length > 128) return fail(EINVAL);
    int count = 0;
    // The roots lie one after another, each with its own terminator, and an empty string ends the
    // list. After "C:\" the step is 3 + 1 = 4 characters.
    for (const char *root = strings; *root != '\0'; root += strlen(root) + 1, ++count) add(root, slot);
    return count;
}

int hal_win_drive_info(const char *root, int *kind, char *volume, int volume_size, unsigned long *serial) {
    *kind = static_cast<int>(GetDriveTypeA(root));
    if (*kind == DRIVE_NO_ROOT_DIR || *kind == DRIVE_UNKNOWN) {
        errno = ENOENT;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return -1;
    }
    DWORD number = 0;
    // volume and its size are passed straight on, so volume_size must count the terminator too.
    // The serial number goes through a local, which leaves *serial untouched on failure.
    if (!GetVolumeInformationA(root, volume, static_cast<DWORD>(volume_size), &number, nullptr, nullptr, nullptr, 0)) {
        DWORD error = GetLastError();
        return fail(static_cast<int>(error));
    }
    *serial = number;
    // Clears what an earlier call left in errno, so after success it reads 0.
    errno = 0;
    return 0;
}
