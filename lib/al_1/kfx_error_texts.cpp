// errno access and the texts of system and database error numbers.
#include "al_1/kfx_error_texts.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "al_1/kfx_error_table.h"

namespace {
char g_errorstr_buffer[64];
char g_kfxerrorstr_buffer[64];
}  // namespace

extern "C" int al_GetErrno(void) { return errno; }

extern "C" int al_SetErrno(int value) {
    errno = value;
    return value;
}

extern "C" const char *errorstr(void) {
    int saved = errno;
    // strerror answers "Unknown error N" for numbers it does not know; keep our own form then.
    const char *text = nullptr;
    if (saved > 0) {
        char probe[32];
        snprintf(probe, sizeof probe, "Unknown error %d", saved);
        text = strerror(saved);
        if (text != nullptr && strcmp(text, probe) == 0) text = nullptr;
    }
    if (text == nullptr) {
        snprintf(g_errorstr_buffer, sizeof g_errorstr_buffer, "Error %d", saved);
        text = g_errorstr_buffer;
    }
    errno = saved;
    return text;
}

extern "C" const char *kfxerrorstr(int number) {
    if (number == 0) return "";
    if (number > 1000) {
        snprintf(g_kfxerrorstr_buffer, sizeof g_kfxerrorstr_buffer, "database error %d", number - 1000);
        return g_kfxerrorstr_buffer;
    }
    for (const KfxErrorText &row : kfx_error_table())
        if (row.number == number) return row.text;
    snprintf(g_kfxerrorstr_buffer, sizeof g_kfxerrorstr_buffer, "kfx_errno %d", number);
    return g_kfxerrorstr_buffer;
}
