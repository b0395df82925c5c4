// Host ids: the four address bytes of a host's first IPv4 address.
#include <cstdio>
#include <cstring>

#include "nw_1/sock_platform.h"
#include "vorp/vorp.h"

namespace {

// 0 when the name does not resolve to an IPv4 address.
int32_t resolve(const char *name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo *found = nullptr;
    // Every failure gives 0, which callers take as no address.
    if (!sock_startup() || getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return 0;
    int32_t id = 0;
    for (addrinfo *a = found; a != nullptr; a = a->ai_next)
        if (a->ai_family == AF_INET) {
            id = static_cast<int32_t>(reinterpret_cast<sockaddr_in *>(a->ai_addr)->sin_addr.s_addr);
            break;
        }
    freeaddrinfo(found);
    return id;
}

}  // namespace

extern "C" {

int32_t vorp_get_hid(void) {
    // Worked out on the first call and kept for the life of the process. When the host's own name
    // gives no address the id is the loopback address, so it is never 0.
    static int32_t own = [] {
        char name[256] = {};
        int32_t id = sock_startup() && gethostname(name, sizeof name - 1) == 0 ? resolve(name) : 0;
        return id != 0 ? id : static_cast<int32_t>(htonl(INADDR_LOOPBACK));
    }();
    return own;
}

// An unresolved name gives 0 here; only a null or empty name falls back to the own id.
int32_t vorp_get_hid_host(const char *name) {
    if (name == nullptr || *name == '\0') return vorp_get_hid();
    return resolve(name);
}

const char *vorp_hid_to_hostname(int32_t host_id, char *text, int size) {
    // One-entry cache for runs of records from the same host. The flag is needed because 0 is also
    // a possible id. A failed lookup is cached too, as "unknown".
    static int32_t lastId;
    static char lastName[NI_MAXHOST];
    static bool known = false;
    if (!known || lastId != host_id) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = static_cast<decltype(address.sin_addr.s_addr)>(host_id);
        // NI_NAMEREQD makes an address without a name fail instead of coming back as digits.
        if (!sock_startup() || getnameinfo(reinterpret_cast<sockaddr *>(&address), sizeof address, lastName,
                                           sizeof lastName, nullptr, 0, NI_NAMEREQD) != 0)
            std::snprintf(lastName, sizeof lastName, "unknown");
        lastId = host_id;
        known = true;
    }
    if (text != nullptr && size > 0) std::snprintf(text, static_cast<size_t>(size), "%s", lastName);
    return text;
}

}  // extern "C"
