// The login name of the process's real user.
#include <algorithm>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

#include "hal/hal.h"

extern "C" char *HAL_CurUserName(char *buffer, int size) {
    static char own[257];
    const passwd *pw = getpwuid(getuid());
    if (!pw || !pw->pw_name) return nullptr;
    if (!buffer) {
        buffer = own;
        size = sizeof own;
    }
    if (size <= 0) return nullptr;
    size_t room = static_cast<size_t>(size) - 1;
    size_t n = std::min(strlen(pw->pw_name), room);
    memcpy(buffer, pw->pw_name, n);
    buffer[n] = '\0';
    return buffer;
}
