// Reading the table definitions lazily, entry by entry, and the driver definitions they name.
#include "dbc/tabledef.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nw_1/sock_platform.h"
#include "al_1/debug_level.h"
#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/log_suppression.h"
#include "al_1/mal.h"
#include "al_1/qve_files.h"
#include "al_1/qve_roots.h"
#include "al_1/user_info.h"
#include "dbc/auditcols.h"
#include "dbc/dbc_file.h"
#include "dbc/tabledef_state.h"
#include "nw_1/ipc.h"

namespace {

// Turns the servers text of a table definition into linked server_spec elements and keeps one
// serv_spec per distinct driver definition in a process-wide list. parse_servers cuts the text
// into items, define_driver decides whether an item names an audit driver, a database driver or a
// host and finds or creates its record, and appendCopy chains the copies. In the text '&' starts a
// further copy and '|' an alternative of the current one. The state behind tabledef_state is
// shared with the lookups, which pass their lines to parse_servers.
constexpr int kHostCacheSize = 32;

// One answer of the name lookup; a failed one is kept as well, with resolved false and address 0.
struct HostAddress {
    std::string name;
    bool resolved;
    uint32_t address;
};

std::vector<HostAddress> &hostCache() {
    static std::vector<HostAddress> cache;
    return cache;
}

// Answers from the cache when it holds the name, failures included, so a dead name is not looked
// up again. Once 32 names are held, further ones are looked up on each call.
bool resolve(const std::string &name, uint32_t &address) {
    for (const HostAddress &h : hostCache())
        if (h.name == name) {
            address = h.address;
            return h.resolved;
        }
    struct hostent *entry = sock_startup() ? gethostbyname(name.c_str()) : nullptr;
    bool resolved = entry != nullptr && entry->h_addrtype == AF_INET && entry->h_addr_list[0] != nullptr;
    if (resolved) std::memcpy(&address, entry->h_addr_list[0], sizeof address);
    if (hostCache().size() < kHostCacheSize) hostCache().push_back({name, resolved, resolved ? address : 0});
    return resolved;
}

// Compares addresses, not spellings, so an alias with this machine's address counts as local. A
// name that cannot be resolved counts as remote.
bool isLocalHost(const std::string &host) {
    char local[256] = "";
    if (!sock_startup() || gethostname(local, sizeof local - 1) != 0) return false;
    uint32_t a = 0, b = 0;
    if (!resolve(host, a)) return false;
    return resolve(local, b) && a == b;
}

// A local host with remote settings (the remote-host file, or Init's override) is reached
// as a remote one.
bool hasRemoteSettings(const std::string &host) {
    ipc_remote_host record;
    // A host without settings is a normal answer here, so logging is switched off around the
    // lookup.
    al_disable_log_mesg();
    bool known = ipc_remote_info(&record, host.c_str()) == 0;
    al_enable_log_mesg();
    memset(record.password, 0, sizeof record.password);
    return known;
}

// Goes by prefix, so "oracle8" is a database driver. Whatever matches no prefix is taken for a
// host name.
uint32_t typeOfName(const char *name) {
    if (std::strncmp(name, "audit", 5) == 0) return SERV_TYPE_AUDIT;
    for (const char *prefix : {"oracle", "informix", "db2", "msql", "mysql"})
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) return SERV_TYPE_RDBMS;
    return SERV_TYPE_HOST;
}

char *copy(const std::string &text) { return mal_strsave(text.c_str(), MAL_DEFAULT | MAL_FREEABLE, 0); }

}  // namespace

TabledefState &tabledef_state() {
    static TabledefState s;
    return s;
}

serv_spec *define_driver(const std::string &fullName, const std::string &driverArgs, const std::string &defaultHost,
                         bool read) {
    TabledefState &s = tabledef_state();
    std::string host, name = fullName;
    size_t bang = fullName.find('!');
    if (bang != std::string::npos) {
        host = fullName.substr(0, bang);
        name = fullName.substr(bang + 1);
    }
    uint32_t flags = typeOfName(name.c_str()) | (read ? static_cast<uint32_t>(SERV_READ_DRIVER) : 0u);
    if (flags == SERV_TYPE_AUDIT && s.audit_disabled) return nullptr;
    std::string defined;
    if (flags == SERV_TYPE_HOST) {
        // A host in front of a name that is no known driver, such as "h1!foo", is an error,
        // whereas "foo" alone is a host.
        if (!host.empty()) {
            kfx_errno = 505;
            log_mesg(__FILE__, __LINE__, "tabledef", 0, "Unknown driver type: %s", fullName.c_str());
            return nullptr;
        }
        // Null without an error: when a default host applies, an item naming this machine is
        // simply left out by parse_servers.
        if (!defaultHost.empty() && isLocalHost(name)) return nullptr;
        defined = name;
    } else {
        if (host.empty()) host = defaultHost;
        // The host stays in the name when it must be reached remotely: "h1!oracle" remains so for
        // a remote h1 and becomes "oracle" when h1 is this machine without remote settings.
        if (!host.empty() && (!isLocalHost(host) || hasRemoteSettings(host))) {
            defined = host + "!" + name;
            flags |= SERV_HAS_HOST;
        } else {
            defined = name;
        }
    }
    for (serv_spec *e = s.specs; e != nullptr; e = e->next) {
        // An equal definition is reused, so a pointer can stand for the definition, which copyOf
        // relies on. "oracle" and "oracle+" stay separate records, as do differing arguments; for
        // hosts the name is enough.
        if (std::strcmp(e->name, defined.c_str()) != 0) continue;
        if ((flags & SERV_TYPE_MASK) == SERV_TYPE_HOST && (e->flags & SERV_TYPE_MASK) == SERV_TYPE_HOST) return e;
        if (e->driverArgs != nullptr && driverArgs == e->driverArgs &&
            (e->flags & SERV_READ_DRIVER) == (flags & SERV_READ_DRIVER))
            return e;
    }
    auto *e = static_cast<serv_spec *>(mal_allocater(sizeof(serv_spec), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
    if (e == nullptr || (e->name = copy(defined)) == nullptr ||
        ((flags & SERV_TYPE_MASK) != SERV_TYPE_HOST && (e->driverArgs = copy(driverArgs)) == nullptr)) {
        kfx_errno = 501;
        return nullptr;
    }
    // Linked in after name and arguments exist, so the list holds no half-filled record.
    e->flags = flags;
    e->next = s.specs;
    s.specs = e;
    return e;
}

server_spec *new_server_spec(serv_spec *driverArgs) {
    auto *element =
        static_cast<server_spec *>(mal_allocater(sizeof(server_spec), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
    if (element == nullptr)
        kfx_errno = 501;
    else
        element->driverArgs = driverArgs;
    return element;
}

// Name, read mark and arguments of one item; the cursor ends on its delimiter.
static void parseItem(const char *&p, std::string &name, std::string &driverArgs, bool &read) {
    name.clear();
    driverArgs.clear();
    while (*p != '\0' && std::strchr("(&|:", *p) == nullptr) name += *p++;
    read = false;
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    // The read mark is the last character once trailing blanks are gone: "oracle +" gives the name
    // "oracle" with read set.
    if (!name.empty() && name.back() == '+') {
        read = true;
        name.pop_back();
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
    if (*p != '(') return;
    ++p;
    bool quoted = false;
    // Commas become 0x01 separators and quotes are dropped; inside quotes a comma or ')' is plain
    // text. So (a,'b,c') yields two arguments, a and b,c.
    for (; *p != '\0' && (quoted || *p != ')'); ++p) {
        if (*p == '\'')
            quoted = !quoted;
        else
            driverArgs += (*p == ',' && !quoted) ? '\x01' : *p;
    }
    if (*p == ')') ++p;
    while (*p == ' ' || *p == '\t') ++p;
}

// runStart just tells whether a copy exists yet; the new element goes to the end, so copies keep
// their order in the text.
static void appendCopy(server_spec *&first, server_spec *runStart, server_spec *element) {
    if (runStart == nullptr) {
        first = element;
        return;
    }
    server_spec *copyEnd = first;
    while (copyEnd->next_copy != nullptr) copyEnd = copyEnd->next_copy;
    copyEnd->next_copy = element;
}

server_spec *parse_servers(const char *text, const std::string &defaultHost) {
    TabledefState &s = tabledef_state();
    server_spec *first = nullptr, *runStart = nullptr, *current = nullptr;
    char delimiter = 0;
    const char *p = text;
    for (;;) {
        std::string name, driverArgs;
        bool read = false;
        parseItem(p, name, driverArgs, read);
        // With audit columns in use client_get_tabledef adds the audit copy itself, so audit items
        // are left out here.
        bool dropped = audit_using_auditcols() && typeOfName(name.c_str()) == SERV_TYPE_AUDIT;
        serv_spec *defined = (dropped || name.empty()) ? nullptr : define_driver(name, driverArgs, defaultHost, read);
        if (defined != nullptr) {
            server_spec *element = new_server_spec(defined);
            if (element == nullptr) return first;
            // "oracle&db2|informix" gives two copies, oracle and db2, with informix as the
            // alternative of db2.
            if (delimiter == '|' && current != nullptr) {
                current->alternative = element;
            } else {
                appendCopy(first, runStart, element);
                runStart = element;
            }
            current = element;
        }
        delimiter = *p;
        if (*p == '&' || *p == '|') {
            ++p;
            continue;
        }
        break;
    }
    if (delimiter != ':') return first;
    ++p;
    std::string field, driverArgs;
    bool read = false;
    parseItem(p, field, driverArgs, read);
    // The field after ':' asks for an audit copy: N means none, Y one on the default host, and
    // other text is taken as the audit host, with its arguments passed on. So ":h1(x)" defines
    // "h1!audit" with argument x when h1 is remote and KFX_AUDIT_SERVER is unset.
    if (s.audit_disabled || field == "N" || field == "n" || audit_using_auditcols()) return first;
    const char *auditName = std::getenv("KFX_AUDIT_SERVER");
    std::string driver = auditName != nullptr && *auditName != '\0' ? auditName : "audit";
    serv_spec *audit = (field == "Y" || field == "y") ? define_driver(driver, "", defaultHost, false)
                                                      : define_driver(driver, driverArgs, field, false);
    if (audit != nullptr)
        if (server_spec *element = new_server_spec(audit)) appendCopy(first, runStart, element);
    return first;
}

extern "C" void specify_server(const char *servers) {
    TabledefState &s = tabledef_state();
    if (s.fixed != nullptr) {
        log_mesg(__FILE__, __LINE__, "server_spec", 0, "Can't redefine server ('%s' ignored)", servers);
        return;
    }
    // A text without a usable server leaves fixed null, so the definitions file stays in force and
    // a later call is accepted.
    s.fixed = parse_servers(servers, "");
    if (DEBUG_LEVEL & 0x20) std::fprintf(stderr, "Specified server: %s\n", servers);
}

// Tells equal (0) from different (1) and gives no order. Apart from the read mark the flags are
// ignored, so an unavailable definition can still equal an available one.
extern "C" int compare_serv_spec(const serv_spec *a, const serv_spec *b) {
    if (a == b) return 0;
    if (a == nullptr || b == nullptr) return 1;
    bool specsEqual =
        (a->driverArgs == nullptr && b->driverArgs == nullptr) ||
        (a->driverArgs != nullptr && b->driverArgs != nullptr && std::strcmp(a->driverArgs, b->driverArgs) == 0);
    return std::strcmp(a->name, b->name) == 0 && specsEqual &&
                   (a->flags & SERV_READ_DRIVER) == (b->flags & SERV_READ_DRIVER)
               ? 0
               : 1;
}

// Chains must match element by element and in length; further copies are not looked at.
extern "C" int compare_single_spec(const server_spec *a, const server_spec *b) {
    for (; a != nullptr && b != nullptr; a = a->alternative, b = b->alternative)
        if (compare_serv_spec(a->driverArgs, b->driverArgs) != 0) return 1;
    return a == nullptr && b == nullptr ? 0 : 1;
}

extern "C" uint32_t server_kfx_type(const serv_spec *driverArgs) { return driverArgs->flags; }

// Acts on texts parsed from now on; entries already parsed keep their audit copies, so the call
// belongs before the first lookup.
extern "C" void kfx_disable_audit(void) {
    tabledef_state().audit_disabled = true;
    if (DEBUG_LEVEL & 0x20) std::fprintf(stderr, "kfx_disable_audit: Auditing disabled\n");
}

extern "C" void dump_server_list(void) {
    std::fprintf(stderr, "---------- start global server list -------------\n");
    // Newest definition first, as define_driver adds at the head. Hosts have null arguments, hence
    // the placeholder.
    for (serv_spec *e = tabledef_state().specs; e != nullptr; e = e->next)
        std::fprintf(stderr, "server '%s' specs '%s' server %p type 0%o\n", e->name,
                     (e->flags & SERV_TYPE_MASK) == SERV_TYPE_HOST ? "*remote*" : e->driverArgs, static_cast<void *>(e),
                     e->flags);
    std::fprintf(stderr, "--------------- end server list -----------------\n");
}
