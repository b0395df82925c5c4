// Host-name queries of the configuration layer.
#include "al_1/host_names.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/utsname.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstring>

#include "al_1/qve_vars.h"
#include "al_1/runtime_settings.h"

namespace {

// Answers each host query by copying the value into that query's own static buffer, so the
// returned pointer stays valid but its text changes with the next call of the same query. The host
// name prefers configured values over the system's, while the others take one uname field. On
// Windows, local versions of uname and gethostname let the same queries serve both platforms.
constexpr size_t kNameSize = 256;
char g_host[kNameSize], g_system[kNameSize], g_release[kNameSize], g_version[kNameSize];

#ifdef _WIN32
// The names uname gives, from the computer name and the system's version.
struct utsname {
    char nodename[kNameSize], sysname[kNameSize], release[kNameSize], version[kNameSize];
};

int uname(struct utsname *names) {
    DWORD size = sizeof names->nodename;
    if (!GetComputerNameA(names->nodename, &size)) return -1;
    OSVERSIONINFOA info{};
    // GetVersionExA requires the structure size to be filled in before the call.
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&info)) return -1;
#pragma GCC diagnostic pop
    std::snprintf(names->sysname, sizeof names->sysname, "Windows_NT");
    std::snprintf(names->release, sizeof names->release, "%lu.%lu", info.dwMajorVersion, info.dwMinorVersion);
    std::snprintf(names->version, sizeof names->version, "%lu", info.dwBuildNumber);
    return 0;
}

int gethostname(char *name, size_t size) {
    DWORD length = static_cast<DWORD>(size);
    return GetComputerNameA(name, &length) ? 0 : -1;
}
#endif

// Cuts the value to 255 bytes, leaving room for the NUL; the result is always terminated.
const char *keep(char *buffer, const char *value) {
    size_t length = strnlen(value, kNameSize - 1);
    memcpy(buffer, value, length);
    buffer[length] = '\0';
    return buffer;
}

// One field of uname into its buffer; "" when uname fails.
const char *uname_field(char *buffer, char *(*field)(struct utsname &)) {
    // Lives only for this call, so the chosen field has to be copied out before returning.
    struct utsname names;
    if (uname(&names) != 0) return keep(buffer, "");
    return keep(buffer, field(names));
}

}  // namespace

extern "C" const char *getsyshostname(void) {
    const char *variable = getvar("QVE_HOSTNAME");
    // A variable that is set but empty counts as unset and falls through to the next source.
    if (variable != nullptr && *variable != '\0') return keep(g_host, variable);
    if (al_hostname[0] != '\0') return keep(g_host, al_hostname);
    // Zero filling and passing one byte less keep the last byte NUL even if a long name is cut
    // without a terminator.
    char name[kNameSize] = {};
    if (gethostname(name, sizeof name - 1) == 0 && name[0] != '\0') return keep(g_host, name);
    return uname_field(g_host, [](struct utsname &u) { return u.nodename; });
}

extern "C" const char *getsyshostsysname(void) {
    return uname_field(g_system, [](struct utsname &u) { return u.sysname; });
}

extern "C" const char *getsyshostrelease(void) {
    return uname_field(g_release, [](struct utsname &u) { return u.release; });
}

extern "C" const char *getsyshostversion(void) {
    return uname_field(g_version, [](struct utsname &u) { return u.version; });
}
