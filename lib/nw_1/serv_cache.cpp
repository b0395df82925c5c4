// Services-database lookups through a cache of 64 entries; misses are cached too.
#include <cstring>
#include <string>

#include "nw_1/sock.h"
#include "nw_1/sock_platform.h"

namespace {

// Answers service lookups from a table filled in call order and searched linearly by the exact
// service and protocol pair, a null protocol counting as the empty string. An entry owns its
// strings, and its servent points into them; since the array never moves and filled slots are not
// rewritten, a returned pointer stays valid.
struct CachedService {
    std::string service, protocol;
    bool known = false;
    servent entry{};
    std::string name;
};

constexpr int kEntries = 64;
CachedService cache[kEntries];
int used = 0;

}  // namespace

extern "C" const servent *cached_getservbyname(const char *service, const char *protocol) {
    if (!service || !sock_startup()) return nullptr;
    std::string proto = protocol ? protocol : "";
    for (int i = 0; i < used; ++i)
        if (cache[i].service == service && cache[i].protocol == proto)
            return cache[i].known ? &cache[i].entry : nullptr;
    const servent *found = getservbyname(service, protocol);
    // A full table evicts nothing: the resolver's own entry goes back, which a later getservbyname
    // may overwrite.
    if (used == kEntries) return found;
    CachedService &c = cache[used++];
    c.service = service;
    c.protocol = proto;
    c.known = found != nullptr;
    if (found) {
        c.name = found->s_name ? found->s_name : "";
        c.entry.s_port = found->s_port;
        c.entry.s_name = c.name.data();
        c.entry.s_proto = c.protocol.data();
        c.entry.s_aliases = nullptr;
    }
    return c.known ? &c.entry : nullptr;
}
