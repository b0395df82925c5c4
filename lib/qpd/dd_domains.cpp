// The domain lists of the packages: loaded once per DD mode from the package's domain dump
// or found in shared memory; a package without a dump is remembered as an empty list.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "al_1/debug_level.h"
#include "al_1/file_names.h"
#include "al_1/hashtbl.h"
#include "al_1/shm.h"
#include "al_1/shm_directory.h"
#include "al_1/stream.h"
#include "qpd/dd_debug.h"
#include "qpd/dd_internal.h"

namespace {

// Finds, loads and searches domain lists kept in the DD_info.domains hash, where lists of one
// package for different modes share a two-character key. Lookups go through find_list, which tries
// the list used last before the hash; read_domain_list adds an absent list from shared memory or
// disk. A single domain is then found by binary search, so a list has to be sorted before it is
// linked. init_local_dd or init_global_dd must have created the hash first.
constexpr int kTraceConstants = 0x1000;
constexpr int kTraceLoads = 0x8000;
constexpr int kMaxDomains = 0xFFFF;

dd_domain_node *g_last_list = nullptr;

// Checks the length first, so dd_plain_name never reads past a shorter text. Longer text passes
// too, which lets callers hand over a full domain name and have its first two characters taken as
// the package.
bool valid_package(const char *text) { return text != nullptr && strnlen(text, 2) == 2 && dd_plain_name(text, 2); }

dd_domain_node *find_list(const char *package) {
    if (!valid_package(package) || DD_info.domains == nullptr) return nullptr;
    int mode = dd_mode_bits();
    // The mode is compared as well as the package, because the remembered list may have been
    // loaded under another mode.
    if (g_last_list != nullptr && strncmp(g_last_list->list->package, package, 2) == 0 &&
        g_last_list->list->mode == mode)
        return g_last_list;
    char key[3] = {package[0], package[1], '\0'};
    for (void *e = hash_search(DD_info.domains, key); e != nullptr; e = hash_next(DD_info.domains, e)) {
        auto *node = static_cast<dd_domain_node *>(e);
        // A node with the right key may belong to another mode, so the walk goes on through the
        // equal keys until the mode matches.
        if (node->list->mode == mode) return g_last_list = node;
    }
    return nullptr;
}

// The list remembered for a package that has no dump.
bool is_placeholder(const dd_domain_list *list) { return list->domains == nullptr; }

dd_domain *search(const dd_domain_list *list, const char *name) {
    if (list == nullptr || list->domains == nullptr) return nullptr;
    // Zero-filled and one byte longer than the copy limit, so the name stays terminated even when
    // strncpy fills every position.
    char wanted[DD_DOMAIN_NAME_LEN + 1] = {};
    strncpy(wanted, name, DD_DOMAIN_NAME_LEN);
    // Signed bounds matter: a list with count 0 starts with high at -1 and the loop is skipped.
    int low = 0, high = list->count - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int c = strncmp(list->domains[middle].name, wanted, sizeof wanted);
        if (c == 0) return &list->domains[middle];
        if (c < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}

// Expects the package followed by the domain name: "tcitem" is searched as "item" in the given
// list. Names shorter than two characters are refused before the offset is applied.
dd_domain *lookup(const char *name, dd_domain_list *list) {
    if (name == nullptr || strnlen(name, 3) < 2) return nullptr;
    return search(list, name + 2);
}

dd_domain_node *new_node(const char *package) {
    auto *node = static_cast<dd_domain_node *>(dd_alloc(sizeof(dd_domain_node)));
    // The domains pointer is not set here, so the placeholder test depends on the allocator
    // returning zeroed memory.
    auto *list = static_cast<dd_domain_list *>(dd_alloc(sizeof(dd_domain_list)));
    if (node == nullptr || list == nullptr) return nullptr;
    memcpy(list->package, package, 2);
    list->mode = static_cast<uint8_t>(dd_mode_bits());
    node->list = list;
    // The key points into the list itself, so the list must live as long as its node.
    node->key = list->package;
    return node;
}

}  // namespace

// Needed whenever the hash is rebuilt: the old node could still match by package and mode and
// would be returned although the new hash does not hold it.
void dd_forget_last_list() { g_last_list = nullptr; }

// Reads the domains of an open dump into the node's list (sorted); false when memory fails.
bool dd_fill_domain_list(dd_domain_list *list, Stream *stream, bool share_file) {
    int count = dd_count_domains(stream);
    // The list keeps its count in 16 bits. With 70000 domains the array gets 65535 entries instead
    // of a count wrapped to 4464.
    if (count > kMaxDomains) count = kMaxDomains;
    // A dump without domains still gets an array: no array marks a package without a dump.
    list->domains = static_cast<dd_domain *>(dd_alloc(static_cast<long>((count > 0 ? count : 1) * sizeof(dd_domain))));
    if (list->domains == nullptr) return false;
    int read = dd_read_domains(stream, count, list->domains, share_file);
    dd_sort_domains(list->domains, read);
    // Takes the number really read, not the number counted, so searches stay within filled
    // entries.
    list->count = static_cast<uint16_t>(read);
    return true;
}

// Never loads anything. A package known to have no dump gives a list whose domains pointer is
// null, so callers must check that pointer as well.
extern "C" dd_domain_list *dddomain_list(const char *package) {
    dd_domain_node *node = find_list(package);
    return node != nullptr ? node->list : nullptr;
}

// Affects the list of the current mode only, and does not release its memory. The next
// read_domain_list for the package loads it again.
extern "C" void unlink_domain_list(const char *package) {
    dd_domain_node *node = find_list(package);
    if (node == nullptr) return;
    hash_unlink(DD_info.domains, node);
    if (g_last_list == node) g_last_list = nullptr;
}

extern "C" dd_domain_list *read_domain_list(const char *text) {
    if (!valid_package(text) || DD_info.domains == nullptr) return nullptr;
    if (dd_domain_node *loaded = find_list(text)) {
        // In mode 3 a list that was loaded earlier also counts as found; a placeholder does not.
        if (get_dd_mode() == 3 && !is_placeholder(loaded->list)) DD_info.new_found = 1;
        return loaded->list;
    }
    if (ShmLoadPossible()) return nullptr;
    char package[3] = {text[0], text[1], '\0'};
    char name[64];
    snprintf(name, sizeof name, get_dd_mode() == 3 ? "{nofdlog}F_KRDD:d%s.pd.new" : "{nofdlog}F_KRDD:d%s.pd", package);
    char path[FNAME_MAX] = {};
    Stream *stream = nullptr;
    if (get_explode_fname(name)) {
        get_last_exploded_fname(path, sizeof path);
        stream = dd_open_dump(path);
    }
    // Zeroes the byte counter before the first allocation, so update_OC reports the bytes of this
    // load alone.
    if (DD_info.reset != nullptr) DD_info.reset();
    dd_domain_node *node = new_node(package);
    if (node == nullptr) {
        if (stream != nullptr) sclose(stream);
        return nullptr;
    }
    if (stream == nullptr) {
        // Linking the empty node makes later calls stop at find_list instead of looking for the
        // file again.
        hash_link(DD_info.domains, node);
        return nullptr;
    }
    bool from_shm = false;
    if (qshellptrs != nullptr) {
        struct stat status {};
        auto *shared = static_cast<dd_domain_list *>(ShmGetObject(path, package, &stream, &status, ShmGetPacComb()));
        if (shared != nullptr) {
            node->list = shared;
            // The key has to move along with the list, since it would otherwise still point into
            // the unused private one.
            node->key = shared->package;
            from_shm = true;
            if (DEBUG_LEVEL & kTraceLoads) fprintf(stderr, "Domain dump %s load from %s\n", path, "srdd");
        }
    }
    if (!from_shm) {
        if (stream == nullptr || !dd_fill_domain_list(node->list, stream, false)) {
            if (stream != nullptr) sclose(stream);
            // The node is not linked yet, so a failed load leaves nothing behind in the hash and a
            // later call tries again.
            return nullptr;
        }
        if (DEBUG_LEVEL & kTraceConstants) print_enums(node->list);
        if (DEBUG_LEVEL & kTraceLoads) fprintf(stderr, "Domain dump %s load from %s\n", path, "disk");
    }
    update_OC('d', package, from_shm);
    hash_link(DD_info.domains, node);
    if (get_dd_mode() == 3) DD_info.new_found = 1;
    if (stream != nullptr) sclose(stream);
    return node->list;
}

extern "C" dd_domain *dddomain(const char *name) {
    return name != nullptr ? lookup(name, dddomain_list(name)) : nullptr;
}

extern "C" dd_domain *dddomain_with_read(const char *name) {
    return name != nullptr ? lookup(name, read_domain_list(name)) : nullptr;
}

// Finds the owner by address, not by name: with count 3, only pointers to entries 0 to 2 match. A
// copied domain or an internal one such as dd_dlock_domain returns lies in no array and gives
// null.
dd_domain_list *dd_list_of_domain(const dd_domain *domain) {
    if (domain == nullptr || DD_info.domains == nullptr) return nullptr;
    int slot = 0;
    for (void *e = hash_seq(DD_info.domains, nullptr, &slot); e != nullptr; e = hash_seq(DD_info.domains, e, &slot)) {
        dd_domain_list *list = static_cast<dd_domain_node *>(e)->list;
        if (list->domains != nullptr && domain >= list->domains && domain < list->domains + list->count) return list;
    }
    return nullptr;
}
