// Host-name queries of the configuration layer.
#include "al_1/host_names.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>

#include "al_1/qve_vars.h"
#include "al_1/runtime_settings.h"

namespace {

constexpr size_t kNameSize = 256;
char g_host[kNameSize], g_system[kNameSize], g_release[kNameSize], g_version[kNameSize];

const char *keep(char *buffer, const char *value) {
    size_t length = strnlen(value, kNameSize - 1);
    memcpy(buffer, value, length);
    buffer[length] = '\0';
    return buffer;
}

// One field of uname into its buffer; "" when uname fails.
const char *uname_field(char *buffer, char *(*field)(struct utsname &)) {
    struct utsname names;
    if (uname(&names) != 0) return keep(buffer, "");
    return keep(buffer, field(names));
}

}  // namespace

extern "C" const char *getsyshostname(void) {
    const char *variable = getvar("QVE_HOSTNAME");
    if (variable != nullptr && *variable != '\0') return keep(g_host, variable);
    if (al_hostname[0] != '\0') return keep(g_host, al_hostname);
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
