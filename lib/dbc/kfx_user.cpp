// The getters of the user record the client's callers read.
#include <cstring>

#include "al_1/user_info.h"
#include "dbc/kfx_client.h"

namespace {

// Hands out fields of the global user_info record, the texts through copyInto. A null buffer
// yields the record's own text, which the caller must not change or free; otherwise the buffer
// needs room for the text and its terminator.
char *copyInto(char *buffer, const char *text) {
    if (buffer == nullptr) return const_cast<char *>(text);
    return std::strcpy(buffer, text);
}

}  // namespace

// The cast keeps the sign: a stored byte of 0xFF is returned as -1.
extern "C" int kfx_user_info_get_language(void) { return static_cast<signed char>(user_info.language); }
extern "C" int kfx_user_info_get_user_type(void) { return static_cast<signed char>(user_info.usertype); }
extern "C" char *kfx_user_info_get_locale(char *buffer) { return copyInto(buffer, user_info.locale); }
extern "C" char *kfx_user_info_get_package_combination(char *buffer) { return copyInto(buffer, user_info.pacc); }
extern "C" char *kfx_user_info_get_timezone(char *buffer) { return copyInto(buffer, user_info.timezone); }
extern "C" char *kfx_user_info_get_user_name(char *buffer) { return copyInto(buffer, user_info.user_name); }
