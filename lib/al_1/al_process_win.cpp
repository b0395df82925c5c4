// Start-up services of the Windows process.
#include "al_1/al_process_win.h"

#include <winsock2.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "al_1/al_exception_win.h"
#include "al_1/al_wutil.h"
#include "al_1/log.h"
#include "al_1/process_identity.h"

namespace {

// Prepares a Windows process at start-up: crash handling, error mode, sockets and DLL search come
// first, then the process is bound to processors. The processor mask comes from registry values of
// the installation root. A socket failure ends the process, while the result of the affinity step
// is ignored.
constexpr char kAffinityKey[] = "ProcessAffinity";

// A DWORD of the root's affinity key; a missing one is created with 0.
DWORD affinity_value(const char *root, const char *name) {
    DWORD value = 0;
    if (!al_reg_get_value(root, &value, kAffinityKey, name)) al_reg_set_dword(name, 0, root, kAffinityKey);
    return value;
}

}  // namespace

extern "C" int al_set_process_affinity(void) {
    using SetMask = BOOL(WINAPI *)(HANDLE, DWORD_PTR);
    static const SetMask set_mask = reinterpret_cast<SetMask>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetProcessAffinityMask")));
    if (set_mask == nullptr) return TRUE;
    const char *root = al_win_get_qve_name();
    std::string program = log_get_progname();
    // Cuts at the first dot, so "prog.exe" becomes "prog"; without a dot the whole name is kept.
    program = program.substr(0, program.find('.'));
    DWORD own = program.empty() ? 0 : affinity_value(root, program.c_str());
    // Read even when the program has its own mask, so that a missing default value gets created.
    DWORD fallback = affinity_value(root, "default");
    DWORD mask = own != 0 ? own : fallback;
    if (mask == 0) return TRUE;
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return FALSE;
    // Drops processors the system does not have. Mask 0xF0 on a system with 0x0F leaves 0, which
    // Windows would refuse as a mask.
    DWORD_PTR chosen = mask & system;
    if (chosen == 0) return FALSE;
    return set_mask(GetCurrentProcess(), chosen);
}

extern "C" void al_win_base_init(void) {
    if (std::getenv("CORE") == nullptr) al_install_exception_filter();
    SetErrorMode(SEM_FAILCRITICALERRORS);
    WSADATA sockets;
    if (WSAStartup(MAKEWORD(1, 1), &sockets) != 0) {
        log_mesg(__FILE__, __LINE__, "BaseInit", 0, "WSAStartup( 1, 1 ) failed, errno %d", WSAGetLastError());
        std::exit(-1);
    }
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    al_set_process_affinity();
}
