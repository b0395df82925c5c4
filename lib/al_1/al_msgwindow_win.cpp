// The hidden message window of a process and sending data to another process's window.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "al_1/al_winstation_win.h"
#include "al_1/log.h"
#include "al_1/resources.h"

namespace {

// Gives a process a window that others can find by its process id, and passes blocks of bytes
// between processes through WM_COPYDATA. The receiver registers a class and creates a window, both
// named after its own id; a sender builds the same name from the target's id, looks the window up
// and sends. Arriving data goes to the single callback kept for the process. One resource turns
// off both sides.
constexpr int kWindowSize = 50;

AlMsgWindowFn gCallback = nullptr;

// A failed lookup, an empty value and "0" leave messaging on; other text, such as "1" or "no",
// turns it off.
bool disabledByResource() {
    char value[1024] = "";
    if (al_getres_by_name("no_ipc_msg_window", value) != 1) return false;
    return value[0] != '\0' && std::strcmp(value, "0") != 0;
}

// The text serves as class name and window title alike, so both sides must build it here; process
// 1234 gives "KeloWnd1234".
void windowName(unsigned long pid, char (&name)[32]) { std::snprintf(name, sizeof name, "KeloWnd%lu", pid); }

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA && gCallback != nullptr) {
        auto *copy = reinterpret_cast<const COPYDATASTRUCT *>(lParam);
        // wParam carries the sender's process id, as SendMessageToPid puts it there. The data is
        // valid only until this call returns, so the callback must copy what it wants to keep.
        gCallback(static_cast<unsigned long>(wParam), static_cast<unsigned long>(copy->dwData), copy->lpData,
                  copy->cbData);
        return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

extern "C" int al_create_msg_window(AlMsgWindowFn callback) {
    if (disabledByResource()) return FALSE;
    char name[32];
    windowName(GetCurrentProcessId(), name);
    gCallback = callback;
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = name;
    // A repeated call in the same process finds the class registered already and still goes on to
    // create a window.
    if (!RegisterClassA(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return FALSE;
    HWND window = CreateWindowA(name, name, WS_OVERLAPPEDWINDOW, 0, 0, kWindowSize, kWindowSize, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
    return window != nullptr ? TRUE : FALSE;
}

extern "C" int SendMessageToPid(unsigned long pid, unsigned long number, unsigned long size, const void *data) {
    if (disabledByResource()) {
        log_mesg(__FILE__, __LINE__, "wutil", 0, "SendMessageToPid disabled by resource 'no_ipc_msg_window:1'\n");
        return -1;
    }
    int before = al_switch_desktop(1);
    char name[32];
    windowName(pid, name);
    HWND window = FindWindowA(name, name);
    int result = -1;
    if (window == nullptr) {
        log_mesg(__FILE__, __LINE__, "wutil", 0, "FindWindow() for process %d failed\n", static_cast<int>(pid));
    } else {
        COPYDATASTRUCT copy{number, static_cast<DWORD>(size), const_cast<void *>(data)};
        // SendMessageA returns only after the receiver has handled the message, so copy and the
        // caller's data stay valid while they are read.
        SendMessageA(window, WM_COPYDATA, static_cast<WPARAM>(GetCurrentProcessId()), reinterpret_cast<LPARAM>(&copy));
        result = 0;
    }
    al_switch_desktop(before == 1 ? 1 : 2);
    return result;
}
