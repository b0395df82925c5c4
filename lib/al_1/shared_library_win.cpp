// The loader's dlopen calls on Windows. A library's own dependencies are searched in its
// folder first, then where the program's search allows.
#include <windows.h>

#include <cstdio>
#include <string>

#include "al_1/shared_library_win.h"

namespace {

// Maps the dlopen family onto the Windows loader. Loading and symbol lookup pass their result
// through one helper, which on null stores a readable message here, and dlerror hands that message
// out once. The text is shared by the whole process, not kept per thread.
std::string g_error;

void *remember(void *result, const char *what, const char *name) {
    if (result == nullptr) {
        // Read first, since later calls may overwrite the thread's last error code.
        DWORD code = GetLastError();
        char text[512] = "";
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof text,
                       nullptr);
        char line[1024];
        std::snprintf(line, sizeof line, "%s %s: error %lu %s", what, name, code, text);
        g_error = line;
        while (!g_error.empty() && (g_error.back() == '\n' || g_error.back() == '\r')) g_error.pop_back();
    }
    return result;
}

}  // namespace

void *dlopen(const char *path, int) {
    HMODULE module = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    return remember(reinterpret_cast<void *>(module), "LoadLibrary", path);
}

void *dlsym(void *handle, const char *name) {
    FARPROC address = GetProcAddress(static_cast<HMODULE>(handle), name);
    return remember(reinterpret_cast<void *>(address), "GetProcAddress", name);
}

int dlclose(void *handle) { return FreeLibrary(static_cast<HMODULE>(handle)) ? 0 : -1; }

const char *dlerror(void) {
    static std::string last;
    if (g_error.empty()) return nullptr;
    // The swap keeps the text alive in a static, so the returned pointer holds until a later call
    // swaps again.
    last.swap(g_error);
    g_error.clear();
    return last.c_str();
}
