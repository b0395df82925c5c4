// The login daemon's port from the rexec configuration library, loaded by its full path
// under the Windows directory for the one call.
#include <windows.h>

#include <string>

#include "nw_1/kelologin.h"

int remcfg_daemon_port(void) {
    char windows[MAX_PATH];
    UINT n = GetWindowsDirectoryA(windows, sizeof windows);
    if (n == 0 || n >= sizeof windows) return 0;
    std::string path = std::string(windows) + "\\kelo\\bin\\remcfg.dll";
    HMODULE library = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) return 0;
    typedef DWORD(WINAPI * PortFn)(void);
    auto entry =
        reinterpret_cast<PortFn>(reinterpret_cast<void *>(GetProcAddress(library, "GetDaemonPortFromRegistry")));
    int port = entry ? static_cast<int>(entry()) : 0;
    FreeLibrary(library);
    return port;
}
