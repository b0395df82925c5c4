// The rexec configuration library: GetDaemonPortFromRegistry answers the DWORD "DaemonPort"
// under HKEY_CURRENT_USER\Software\Kelo\remcfg, else 0. Built without the entry as
// remcfg_without_entry.dll.
#include <windows.h>

#ifndef REMCFG_WITHOUT_ENTRY
extern "C" __declspec(dllexport) DWORD WINAPI GetDaemonPortFromRegistry(void) {
    DWORD port = 0, size = sizeof port;
    if (RegGetValueA(HKEY_CURRENT_USER, "Software\\Kelo\\remcfg", "DaemonPort", RRF_RT_REG_DWORD, nullptr, &port,
                     &size) != ERROR_SUCCESS)
        return 0;
    return port;
}
#endif

extern "C" __declspec(dllexport) int remcfg_version(void) { return 1; }
