// The login name of the process's real user.
#include <algorithm>
#include <cstring>
#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>
#endif

#include "hal/hal.h"

extern "C" char *HAL_CurUserName(char *buffer, int size) {
    // Shared by all calls that pass a null buffer: each overwrites the name an earlier one
    // returned, so threads need buffers of their own.
    static char own[257];
#ifdef _WIN32
    const char *name = hal_win_user_name();
#else
    const passwd *pw = getpwuid(getuid());
    const char *name = pw ? pw->pw_name : nullptr;
#endif
    if (!name) return nullptr;
    if (!buffer) {
        buffer = own;
        size = sizeof own;
    }
    if (size <= 0) return nullptr;
    // One byte is kept for the terminator and a longer name is cut: with size 5, "daemon" becomes
    // "daem".
    size_t room = static_cast<size_t>(size) - 1;
    size_t n = std::min(strlen(name), room);
    memcpy(buffer, name, n);
    buffer[n] = '\0';
    return buffer;
}
