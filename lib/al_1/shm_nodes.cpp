// The older shared-memory directory: object nodes in a file-name and a section-name hash
// index, each hash combined with the package combination.
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <string>

#include "al_1/qve_roots.h"
#include "al_1/shm.h"
#include "al_1/shm_directory.h"
#include "al_1/shm_nodes_layout.h"
#include "al_1/stream.h"

namespace {

// Keeps objects findable by file name and by section name in two chained hash indexes inside
// shared memory. A process first sets its root and version with shmSetShmContents; a loader sets
// its allocator before that, so that a missing root can be created, and then calls
// srddInitNodeArrays once to build the indexes. Adding an object makes a separate node for each
// index, both pointing to the same object, and lookups return it only while the file still has the
// recorded modification time. Lookups and additions go through ready(), which attaches new
// segments before a pointer is followed.
ShmNodeRoot *g_root = nullptr;
unsigned g_version = 0;
ShmAllocFn g_alloc = nullptr;

constexpr int kSignificantFileNameChars = 255;

// Gives the smallest prime strictly above n, so 7 gives 11; 0 and 1 give 2.
uint32_t prime_above(uint32_t n) {
    if (n < 2) return 2;
    for (uint32_t candidate = n + 1;; ++candidate) {
        bool prime = true;
        for (uint32_t divisor = 2; divisor * divisor <= candidate; ++divisor)
            if (candidate % divisor == 0) {
                prime = false;
                break;
            }
        if (prime) return candidate;
    }
}

uint32_t reduce(uint32_t hash) {
    uint32_t size = g_root->index_size;
    // The mask gives the same result as the remainder when the size is a power of two, which among
    // primes is only 2.
    return (size & (size - 1)) == 0 ? hash & (size - 1) : hash % size;
}

// Each character is weighted by its position, so "ab" and "ba" differ: with multiplier 2, "ab"
// adds 97 x 1 x 2 + 98 x 2 x 2 = 586. Sums wrap at 32 bits.
uint32_t add_chars(uint32_t hash, const char *text, size_t limit, bool lower) {
    uint32_t multiplier = g_root->multiplier;
    for (size_t k = 0; k < limit && text[k] != '\0'; ++k) {
        char c = lower ? static_cast<char>(tolower(static_cast<unsigned char>(text[k]))) : text[k];
        // The cast to signed char fixes the value of bytes above 127 whatever the platform's char
        // is, so that programs sharing the index agree on the slot.
        hash += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c))) *
                static_cast<uint32_t>(k + 1) * multiplier;
    }
    return hash;
}

// The context is hashed and reduced first, and the name is added to that. Names differing only in
// case, or only after 255 characters, share a slot; the strcmp in the chain walk tells them apart.
uint32_t file_hash(const char *context, const char *file_name) {
    uint32_t hash = 0;
    if (context != nullptr) hash = reduce(add_chars(hash, context, SIZE_MAX, false));
    return reduce(add_chars(hash, file_name, kSignificantFileNameChars, true));
}

bool is_tools_section(const char *section_name) {
    // Accepts "kq" at the start or after one character. The test for an empty name keeps the
    // second comparison from reading past the terminator.
    return strncmp(section_name, "kq", 2) == 0 || (section_name[0] != '\0' && strncmp(section_name + 1, "kq", 2) == 0);
}

uint32_t section_hash(const char *context, const char *section_name) {
    uint32_t hash = 0;
    // Tools sections leave the context out, so they are found in the same slot from any package
    // combination.
    if (!is_tools_section(section_name) && context != nullptr) hash = reduce(add_chars(hash, context, SIZE_MAX, false));
    return reduce(add_chars(hash, section_name, SIZE_MAX, false));
}

bool ready() {
    // The link first: a process that has unlinked must not follow the root.
    return update_shm_link() == 0 && g_root != nullptr && g_root->index_size > 0 && g_root->version == g_version;
}

// Modification time of a file through the stream layer; 0 when it does not open.
int64_t file_mtime(const char *file_name) {
    Stream *stream = sopen(file_name, "r");
    if (stream == nullptr) return 0;
    struct stat status;
    int64_t mtime = stream_fstat(stream, &status) == 0 ? status.st_mtime : 0;
    sclose(stream);
    return mtime;
}

bool is_current(const ShmObjectNode *node) {
    // In a static directory a process without an allocator takes the node as it is and saves
    // opening the file. A loader still compares the times.
    if (ShmTypeIsStatic() && g_alloc == nullptr) return true;
    int64_t mtime = file_mtime(node->file_name);
    return mtime != 0 && mtime == node->mtime;
}

// The context only chooses the slot; the match is on the file name alone. That is why
// shmAddObjectToShm compares pac_comb itself.
ShmObjectNode *first_by_file(const char *context, const char *file_name) {
    for (ShmObjectNode *node = g_root->by_file[file_hash(context, file_name)]; node != nullptr; node = node->next)
        if (strcmp(node->file_name, file_name) == 0) return node;
    return nullptr;
}

char *save(const char *text) {
    size_t length = strlen(text) + 1;
    auto *copy = static_cast<char *>(g_alloc(static_cast<long>(length)));
    if (copy != nullptr) memcpy(copy, text, length);
    return copy;
}

// Fills the node completely before linking it, so a failure returns -1 with the index unchanged. A
// file that does not open has time 0 and is refused, since is_current could never accept it.
int add_node(bool by_file, const char *context, const char *section_name, const char *file_name, int kind,
             void *object) {
    auto *node = static_cast<ShmObjectNode *>(g_alloc(sizeof(ShmObjectNode)));
    if (node == nullptr) return -1;
    memset(static_cast<void *>(node), 0, sizeof *node);
    node->mtime = file_mtime(file_name);
    if (node->mtime == 0) return -1;
    node->file_name = save(file_name);
    node->section_name = save(section_name);
    if (node->file_name == nullptr || node->section_name == nullptr) return -1;
    // Copies at most 8 characters; the memset above supplies the terminator.
    if (context != nullptr) strncpy(node->pac_comb, context, sizeof node->pac_comb - 1);
    node->kind = kind;
    node->object = object;
    ShmObjectNode **chain = by_file ? &g_root->by_file[file_hash(context, file_name)]
                                    : &g_root->by_section[section_hash(context, section_name)];
    // The old chain is hung on the new node first, so a walk from the front still reaches the
    // older nodes. A newer node for the same file is therefore found before a stale one.
    node->next = *chain;
    *chain = node;
    ShmTrace(2, "   shmFillShmNode(%p) FN:'%s' SN:'%s' PC:'%s' shmObj:%p\n", static_cast<void *>(node), file_name,
             section_name, node->pac_comb, object);
    return 0;
}

// Unlinks the first node of the chain whose file name equals; false when there is none.
bool unlink_from(ShmObjectNode **chain, const char *file_name, int *kind) {
    // Walking the links rather than the nodes lets the first node be removed like the others.
    for (ShmObjectNode **link = chain; *link != nullptr; link = &(*link)->next)
        if (strcmp((*link)->file_name, file_name) == 0) {
            *kind = (*link)->kind;
            *link = (*link)->next;
            return true;
        }
    return false;
}

}  // namespace

extern "C" void **shmSetShmContents(void **slot, unsigned version) {
    update_shm_link();
    g_version = version;
    if (slot == nullptr) return slot;
    g_root = static_cast<ShmNodeRoot *>(*slot);
    if (g_root == nullptr && g_alloc != nullptr) {
        g_root = static_cast<ShmNodeRoot *>(g_alloc(sizeof(ShmNodeRoot)));
        if (g_root != nullptr) {
            // The root is cleared before the slot points to it, so others find index_size 0 and
            // not leftover bytes.
            shmSetToZero(nullptr);
            *slot = g_root;
        }
    }
    return slot;
}

extern "C" void *shmSetToZero(void *anything) {
    if (g_root != nullptr) *g_root = ShmNodeRoot{g_version, 0, 0, 0, nullptr, nullptr};
    return anything;
}

extern "C" void **shmClearShmContents(void **slot) {
    if (slot != nullptr) {
        // The process's own root is dropped only if it is the one in this slot.
        if (*slot == g_root) g_root = nullptr;
        *slot = nullptr;
    }
    return slot;
}

extern "C" void shmSetAlloc(ShmAllocFn alloc) { g_alloc = alloc; }

extern "C" int shmIamSrddInit(void) { return g_alloc != nullptr ? 1 : 0; }

extern "C" unsigned shmGetVersion(const void *root) {
    return root != nullptr ? static_cast<const ShmNodeRoot *>(root)->version : 0;
}

// Runs only while index_size is 0, so a second call changes nothing. A size of 3000 gives 1000,
// hence 1009 slots, and the multiplier is the prime above 504, which is 509.
extern "C" void srddInitNodeArrays(long size) {
    if (g_root == nullptr || g_alloc == nullptr || g_root->index_size != 0 || size < 0) return;
    uint32_t slots = prime_above(static_cast<uint32_t>(size / 3));
    auto **by_file = static_cast<ShmObjectNode **>(g_alloc(static_cast<long>(slots * sizeof(ShmObjectNode *))));
    auto **by_section = static_cast<ShmObjectNode **>(g_alloc(static_cast<long>(slots * sizeof(ShmObjectNode *))));
    if (by_file == nullptr || by_section == nullptr) return;
    memset(by_file, 0, slots * sizeof(ShmObjectNode *));
    memset(by_section, 0, slots * sizeof(ShmObjectNode *));
    g_root->version = g_version;
    g_root->by_file = by_file;
    g_root->by_section = by_section;
    g_root->multiplier = prime_above(slots / 2);
    g_root->index_size = slots;  // last: readers take a non-zero size as complete indexes
}

extern "C" void *shmGetObjectByFN(const char *file_name, const char *context) {
    if (file_name == nullptr || !ready()) return nullptr;
    ShmObjectNode *node = first_by_file(context, file_name);
    return node != nullptr && is_current(node) ? node->object : nullptr;
}

// The first node matching in section name and, except for tools sections, in package combination
// decides. If its file has changed the result is null; older nodes behind it are not tried.
extern "C" void *shmGetObject(const char *section_name) {
    if (section_name == nullptr || !ready()) return nullptr;
    const char *context = ShmGetPacComb();
    bool tools = is_tools_section(section_name);
    for (ShmObjectNode *node = g_root->by_section[section_hash(context, section_name)]; node != nullptr;
         node = node->next) {
        if (strcmp(node->section_name, section_name) != 0) continue;
        if (!tools && strcmp(node->pac_comb, context != nullptr ? context : "") != 0) continue;
        return is_current(node) ? node->object : nullptr;
    }
    return nullptr;
}

extern "C" void *shmGetUxsObject(const char *path) {
    if (path == nullptr) return nullptr;
    std::string name = std::string(get_qve()) + "/" + path;
    return shmGetObjectByFN(name.c_str(), nullptr);
}

// Returns 0 for a new or outdated file, 1 when the file is current but known under another
// context, 2 when it is already present, and -1 on failure. A stale node stays in its chain behind
// the new one. Locale tables go into the file index only.
extern "C" int shmAddObjectToShm(const char *context, const char *section_name, const char *file_name, int kind,
                                 void *object) {
    if (kind < 0 || section_name == nullptr || file_name == nullptr || g_alloc == nullptr || !ready()) return -1;
    ShmObjectNode *known = first_by_file(context, file_name);
    int result = 0;
    if (known != nullptr && is_current(known)) {
        if (kind == SHM_OBJ_LOCALE_TABLE || strcmp(known->pac_comb, context != nullptr ? context : "") == 0) return 2;
        if (add_node(true, context, section_name, file_name, kind, object) != 0) return -1;
        result = 1;
    } else {
        if (add_node(true, context, section_name, file_name, kind, object) != 0) return -1;
        if (kind == SHM_OBJ_LOCALE_TABLE) return 0;
    }
    return add_node(false, context, section_name, file_name, kind, object) != 0 ? -1 : result;
}

// Removes the node from both indexes without releasing its memory. The file index comes first
// because its node tells the kind: a locale table has no section node to look for.
extern "C" int shmHideObjectInShm(const char *context, const char *section_name, const char *file_name) {
    if (section_name == nullptr || file_name == nullptr || update_shm_link() != 0 || g_root == nullptr ||
        g_root->index_size == 0)
        return -1;
    int kind = 0;
    if (!unlink_from(&g_root->by_file[file_hash(context, file_name)], file_name, &kind)) return -1;
    if (kind == SHM_OBJ_LOCALE_TABLE) return 0;
    return unlink_from(&g_root->by_section[section_hash(context, section_name)], file_name, &kind) ? 0 : -1;
}

// Walks the file index, so locale tables are included, and passes on outdated nodes as well.
extern "C" void SshmLoop(ShmNodeLoopFn callback, void *user) {
    if (callback == nullptr || update_shm_link() != 0 || g_root == nullptr) return;
    for (uint32_t slot = 0; slot < g_root->index_size; ++slot)
        for (ShmObjectNode *node = g_root->by_file[slot]; node != nullptr; node = node->next)
            callback(user, node->file_name, node->section_name, node->pac_comb, node->object, node->kind);
}

extern "C" int shmExpandDescr(const char *file_name, char *buffer, int size) {
    Stream *stream = file_name != nullptr ? sopen(file_name, "r") : nullptr;
    if (stream == nullptr) return -1;
    // The name is fetched while the stream is open, before sclose.
    get_last_exploded_fname(buffer, size);
    sclose(stream);
    return 0;
}
