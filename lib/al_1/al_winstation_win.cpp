// The private window station and desktop, and switching the process to them and back.
#include "al_1/al_winstation_win.h"

#include <windows.h>

#include <string>

#include "al_1/log.h"

namespace {

// Creates a named window station with a desktop on it, and moves the process there and back. The
// two tasks are separate: a switch merely opens objects by name, so the private pair must exist
// before mode 1 can succeed. The first switch request records the names of the current station and
// desktop, and gMode changes once a switch has gone through. Both tasks rely on a desktop being
// looked up on the station the process is attached to at that moment.
constexpr const char *kStation = "KeloWinstation";
constexpr const char *kDesktop = "KeloDesktop";

struct Origin {
    bool known = false;
    std::string station = "WinSta0";
    std::string desktop = "Default";
};

Origin gOrigin;
int gMode = 2;

// Empty when the query fails, for instance because the name needs more than 256 bytes;
// rememberOrigin then keeps its default name.
std::string objectName(HANDLE object) {
    char name[256] = "";
    DWORD needed = 0;
    if (!GetUserObjectInformationA(object, UOI_NAME, name, sizeof name, &needed)) return std::string();
    return name;
}

void rememberOrigin() {
    // Recorded once, before the first switch; a later recording would take the private station for
    // the origin.
    if (gOrigin.known) return;
    gOrigin.known = true;
    std::string station = objectName(GetProcessWindowStation());
    std::string desktop = objectName(GetThreadDesktop(GetCurrentThreadId()));
    if (!station.empty()) gOrigin.station = station;
    if (!desktop.empty()) gOrigin.desktop = desktop;
}

void stationMessage(const char *format, const char *name, DWORD error) {
    if (name != nullptr)
        log_mesg(__FILE__, __LINE__, "winstation", 0, format, name, static_cast<int>(error));
    else
        log_mesg(__FILE__, __LINE__, "winstation", 0, format, static_cast<int>(error));
}

// The station comes first because OpenDesktop searches the station the process is attached to.
// SetThreadDesktop moves just the calling thread and fails when that thread already has windows or
// hooks on its desktop.
bool attach(const std::string &station, const std::string &desktop) {
    HWINSTA stationHandle = OpenWindowStationA(station.c_str(), FALSE, WINSTA_ALL_ACCESS);
    if (stationHandle == nullptr) {
        stationMessage("OpenWindowStation for %s failed (error %d).", station.c_str(), GetLastError());
        return false;
    }
    if (!SetProcessWindowStation(stationHandle)) {
        stationMessage("SetProcessWindowStation failed (error %d).", nullptr, GetLastError());
        return false;
    }
    HDESK desktopHandle = OpenDesktopA(desktop.c_str(), 0, FALSE, GENERIC_ALL);
    if (desktopHandle == nullptr) {
        stationMessage("OpenDesktop '%s' failed (error %d).", desktop.c_str(), GetLastError());
        return false;
    }
    if (!SetThreadDesktop(desktopHandle)) {
        stationMessage("SetThreadDesktop failed (error %d).", nullptr, GetLastError());
        return false;
    }
    return true;
}

}  // namespace

extern "C" int CreateKeloWinStation(void) {
    const char *category = "CreateKeloWinStation";
    HWINSTA own = GetProcessWindowStation();
    if (own == nullptr) {
        log_mesg(__FILE__, __LINE__, category, 0, "GetProcessWindowStation failed: error %d",
                 static_cast<int>(GetLastError()));
        return FALSE;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HWINSTA station = OpenWindowStationA(kStation, TRUE, WINSTA_ALL_ACCESS);
    if (station == nullptr) station = CreateWindowStationA(kStation, 0, WINSTA_ALL_ACCESS, &inheritable);
    if (station == nullptr) {
        log_mesg(__FILE__, __LINE__, category, 0, "CreateWindowStation failed: error %d",
                 static_cast<int>(GetLastError()));
        return FALSE;
    }
    if (!SetProcessWindowStation(station)) {
        log_mesg(__FILE__, __LINE__, category, 0, "SetProcessWindowStation failed: error %d",
                 static_cast<int>(GetLastError()));
        return FALSE;
    }
    // A desktop failure is held here instead of returned at once, so that the process still goes
    // back to its own station first.
    bool made = true;
    HDESK desktop = OpenDesktopA(kDesktop, 0, TRUE, GENERIC_ALL);
    if (desktop == nullptr) desktop = CreateDesktopA(kDesktop, nullptr, nullptr, 0, GENERIC_ALL, &inheritable);
    if (desktop == nullptr) {
        log_mesg(__FILE__, __LINE__, category, 0, "CreateDesktop failed: error %d", static_cast<int>(GetLastError()));
        made = false;
    }
    if (!SetProcessWindowStation(own)) {
        log_mesg(__FILE__, __LINE__, category, 0, "SetProcessWindowStation back to current winstation failed: error %d",
                 static_cast<int>(GetLastError()));
        return FALSE;
    }
    return made ? TRUE : FALSE;
}

extern "C" int al_switch_desktop(int mode) {
    rememberOrigin();
    int before = gMode;
    bool done = mode == 1 ? attach(kStation, kDesktop) : attach(gOrigin.station, gOrigin.desktop);
    // A failed switch keeps the old mode. The caller gets the previous mode either way, so the
    // result does not tell whether the switch worked.
    if (done) gMode = mode;
    return before;
}
