/*
 * Writes at a given offset by handing WriteFile the position in an OVERLAPPED, with failures
 * reported through errno.
 */
#include "hal/hal_win_pwrite.h"

#include <windows.h>

#include <errno.h>
#include <io.h>

ssize_t pwrite(int fd, const void *bytes, size_t count, int64_t offset) {
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (file == INVALID_HANDLE_VALUE || offset < 0) {
        errno = EINVAL;
        return -1;
    }
    OVERLAPPED at{};
    // The 64-bit offset travels as two 32-bit halves.
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    // WriteFile takes a 32-bit count, so one call writes at most 0x40000000 bytes; a caller with
    // more must go on from the returned count.
    DWORD chunk = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
    DWORD written = 0;
    if (!WriteFile(file, bytes, chunk, &written, &at)) {
        errno = GetLastError() == ERROR_DISK_FULL ? ENOSPC : EIO;
        return -1;
    }
    return static_cast<ssize_t>(written);
}
