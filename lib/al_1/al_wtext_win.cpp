// Texts of the Windows build: string resources and the split of a command line.
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "al_1/al_winstation_win.h"

namespace {

// Fills the caller's buffers with text: one method loads a string resource and formats it, the
// other cuts a command line into fixed-size slots. They share no state.
constexpr size_t kArgumentSize = 60;
constexpr size_t kResourceSize = 4096;

}  // namespace

extern "C" char *al_rc_string(char *buffer, unsigned int id, size_t size, ...) {
    if (buffer == nullptr || size == 0) return buffer;
    char format[kResourceSize];
    if (LoadStringA(GetModuleHandleA(nullptr), id, format, sizeof format) <= 0) {
        std::snprintf(buffer, size, "RC string id %d not found", static_cast<int>(id));
        return buffer;
    }
    va_list arguments;
    va_start(arguments, size);
    // Without FORMAT_MESSAGE_ARGUMENT_ARRAY the call takes the va_list itself, and the resource
    // uses inserts such as %1. A result too long for buffer yields 0 and so an empty string.
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_STRING, format, 0, 0, buffer, static_cast<DWORD>(size), &arguments);
    va_end(arguments);
    if (length == 0) buffer[0] = '\0';
    return buffer;
}

extern "C" int al_win_split_command_line(const char *line, char (*arguments)[kArgumentSize + 1], int max) {
    int count = 0;
    // Words past max are dropped and longer ones cut to 60 bytes; the module path takes the first
    // slot.
    auto add = [&](const std::string &word) {
        if (count >= max) return;
        std::snprintf(arguments[count++], kArgumentSize + 1, "%s", word.c_str());
    };
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, sizeof path);
    add(path);
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (const char *p = line != nullptr ? line : ""; *p != '\0'; ++p) {
        if (quote != 0) {
            if (*p == quote)
                quote = 0;
            else
                word += *p;
        } else if (*p == '"' || *p == '\'') {
            // Setting inWord here makes an empty pair of quotes count as an argument. Quotes may
            // also stand inside a word: a"b c"d gives ab cd.
            quote = *p;
            inWord = true;
        } else if (*p == ' ' || *p == '\t') {
            if (inWord) add(word);
            word.clear();
            inWord = false;
        } else {
            word += *p;
            inWord = true;
        }
    }
    if (inWord) add(word);
    return count;
}
