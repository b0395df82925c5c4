// The shared directory service: objects by (host, device, inode, base name, time) and
// package context, in device nodes with sorted blocks of 256 file entries.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "al_1/log.h"
#include "al_1/shm.h"
#include "al_1/shm_directory.h"
#include "al_1/shm_layout.h"
#include "al_1/shm_sds_layout.h"

namespace {

// Finds and stores shared objects by the identity of their file instead of its full path. A lookup
// goes from the device node of the host and device to the block whose range covers the inode, then
// by binary search to the file entry, and last along the entry's contexts. Device nodes of one
// host ascend by device, and blocks and their entries ascend by inode; the searches stop early on
// that order, so insertions must keep it. The loader has to set the version and the allocator
// before it adds anything, while readers need only the version.
SdsDeviceNode *g_first = nullptr;
unsigned g_version = 0;
ShmAllocFn g_alloc = nullptr;

// The directory begins at common pointer 1 of the linked area, read afresh each time so
// that a reader follows the loader's first node and never keeps one of an earlier link.
SdsDeviceNode *first_node() {
    if (qshellptrs != nullptr) return static_cast<SdsDeviceNode *>(qshellptrs[kShmSlotObjects]);
    return g_first;
}

// An empty directory matches any version. Testing the first node is enough, because sds_add
// refuses to add under another version and gives new nodes its own.
bool version_matches() {
    SdsDeviceNode *first = first_node();
    return first == nullptr || first->version == g_version;
}

// Cuts the name to leave room for the terminator. host_of and base_name_of cut at the same length,
// so a long name still equals its stored form.
void copy_name(char (&target)[kSdsNameSize], const std::string &name) {
    memset(target, 0, sizeof target);
    memcpy(target, name.data(), std::min(name.size(), sizeof target - 1));
}

// Takes the text before the first "!", so "hosta!/usr/f" gives "hosta". A name without one gives
// the empty host.
std::string host_of(const char *file_name) {
    const char *bang = strchr(file_name, '!');
    if (bang == nullptr) return {};
    return std::string(file_name, std::min<size_t>(bang - file_name, kSdsNameSize - 1));
}

std::string base_name_of(const char *file_name) {
    const char *slash = strrchr(file_name, '/');
    const char *bang = strrchr(file_name, '!');
    // The later of the two separators counts: both "hosta!/usr/f" and "hosta!f" give "f". Without
    // either, the whole name is used.
    const char *start = std::max(slash, bang);
    std::string base = start != nullptr ? start + 1 : file_name;
    return base.substr(0, kSdsNameSize - 1);
}

// The 8 bytes a context is stored and compared as: its first 8 characters, zero-padded.
void copy_context(char (&target)[kSdsContextSize], const char *context) {
    memset(target, 0, sizeof target);
    if (context != nullptr) memcpy(target, context, strnlen(context, sizeof target));
}

// Compares all 8 bytes, as a name of 8 characters has no terminator. Null compares as the empty
// context.
bool same_context(const SdsContextEntry *entry, const char *context) {
    char name[kSdsContextSize];
    copy_context(name, context);
    return memcmp(entry->name, name, sizeof name) == 0;
}

// Gives a zeroed record, so counts and links start empty, or null when space runs out. The public
// functions that lead here test g_alloc first.
template <typename T>
T *allocate() {
    auto *record = static_cast<T *>(g_alloc(sizeof(T)));
    if (record != nullptr) memset(static_cast<void *>(record), 0, sizeof(T));
    return record;
}

SdsDeviceNode *find_device(const std::string &host, uint64_t device) {
    for (SdsDeviceNode *node = first_node(); node != nullptr; node = node->next) {
        if (host != node->host) continue;
        // Devices of other hosts may stand in between and are skipped, but within the host a
        // larger device means that the wanted one is absent.
        if (node->device >= device) return node->device == device ? node : nullptr;
    }
    return nullptr;
}

// Returns the first block reaching up to inode, whether or not it holds it. Null means that inode
// lies above every block.
SdsBlock *block_for(SdsDeviceNode *node, uint64_t inode) {
    for (SdsBlock *block = node->first; block != nullptr; block = block->next)
        if (block->highest_inode >= inode) return block;
    return nullptr;
}

// First entry of the block whose inode is at least inode.
int lower_bound(const SdsBlock *block, uint64_t inode) {
    const SdsFileEntry *begin = block->entries;
    const SdsFileEntry *found = std::lower_bound(
        begin, begin + block->count, inode, [](const SdsFileEntry &entry, uint64_t key) { return entry.inode < key; });
    return static_cast<int>(found - begin);
}

// Matches host, device and inode only. Callers compare the base name, and sds_search also the
// time, because an inode may be reused.
SdsFileEntry *locate(const char *file_name, const struct stat *status) {
    SdsDeviceNode *node = find_device(host_of(file_name), status->st_dev);
    if (node == nullptr) return nullptr;
    SdsBlock *block = block_for(node, status->st_ino);
    if (block == nullptr) return nullptr;
    int index = lower_bound(block, status->st_ino);
    return index < block->count && block->entries[index].inode == status->st_ino ? &block->entries[index] : nullptr;
}

SdsBlock *new_block(uint64_t inode) {
    auto *block = allocate<SdsBlock>();
    // An empty block has no entry to take its limit from, so it starts with the inode it is made
    // for and block_for can choose it.
    if (block != nullptr) block->highest_inode = inode;
    return block;
}

// The device node of (host, device), created in its place when absent.
SdsDeviceNode *device_node_for(const std::string &host, uint64_t device, uint64_t inode) {
    SdsDeviceNode *previous = nullptr;
    for (SdsDeviceNode *node = first_node(); node != nullptr; previous = node, node = node->next) {
        if (host != node->host) continue;
        if (node->device == device) return node;
        // Stopping here leaves previous just before the larger device of this host, where the new
        // node keeps the order.
        if (node->device > device) break;
    }
    auto *created = allocate<SdsDeviceNode>();
    if (created == nullptr) return nullptr;
    created->device = device;
    created->version = g_version;
    copy_name(created->host, host);
    created->first = new_block(inode);
    if (created->first == nullptr) return nullptr;
    // A new first node must be entered in the common pointer as well, since first_node prefers
    // that to g_first.
    if (previous == nullptr) {
        created->next = first_node();
        g_first = created;
        if (qshellptrs != nullptr) qshellptrs[kShmSlotObjects] = created;
    } else {
        // previous is either the node before the insertion place or the last node.
        created->next = previous->next;
        previous->next = created;
    }
    return created;
}

void set_highest(SdsBlock *block) {
    // An empty block keeps the limit it was created with.
    if (block->count > 0) block->highest_inode = block->entries[block->count - 1].inode;
}

// Makes room for inode: a block with fewer than 256 entries whose range takes it.
SdsBlock *block_with_room(SdsDeviceNode *node, SdsBlock *block, uint64_t inode) {
    // A full block first shares entries with a neighbour, and gets a new empty neighbour only if
    // neither has room. The next pass then uses that one, so the loop ends.
    while (block->count == kSdsBlockEntries) {
        SdsBlock *previous = block->previous;
        SdsBlock *next = block->next;
        // A neighbour with 255 entries is passed over: the formula would move 1 entry and only
        // make the neighbour full instead.
        if (previous != nullptr && previous->count < kSdsBlockEntries - 1) {
            if (inode < block->entries[0].inode) return previous;
            // Evens out the two blocks: with 100 entries in previous, 256 - 356 / 2 = 78 move, and
            // both end with 178.
            int moved = kSdsBlockEntries - (kSdsBlockEntries + previous->count) / 2;
            memcpy(&previous->entries[previous->count], block->entries, moved * sizeof(SdsFileEntry));
            previous->count += moved;
            // The limit must follow the moved entries before it decides below which block takes
            // inode.
            set_highest(previous);
            memmove(block->entries, block->entries + moved, (block->count - moved) * sizeof(SdsFileEntry));
            block->count -= moved;
            return inode <= previous->highest_inode ? previous : block;
        }
        if (next != nullptr && next->count < kSdsBlockEntries - 1) {
            if (inode > block->highest_inode) return next;
            int moved = kSdsBlockEntries - (kSdsBlockEntries + next->count) / 2;
            // The entries of next shift up first to free the front for the tail of this block,
            // which keeps both blocks sorted.
            memmove(next->entries + moved, next->entries, next->count * sizeof(SdsFileEntry));
            memcpy(next->entries, &block->entries[block->count - moved], moved * sizeof(SdsFileEntry));
            next->count += moved;
            block->count -= moved;
            set_highest(block);
            return inode > block->highest_inode ? next : block;
        }
        SdsBlock *added = new_block(inode);
        if (added == nullptr) return nullptr;
        // An inode above the block gets its new block behind it, any other in front. In front, the
        // next pass either returns the empty block or moves 128 entries into it.
        if (inode > block->highest_inode) {
            added->previous = block;
            added->next = next;
            if (next != nullptr) next->previous = added;
            block->next = added;
        } else {
            added->next = block;
            added->previous = previous;
            if (previous != nullptr)
                previous->next = added;
            else
                node->first = added;
            block->previous = added;
        }
    }
    return block;
}

// Returns 3 when the context is already present, 0 when added and -1 without space. A null context
// is satisfied by whichever context exists; on an entry with none it is stored as 8 zero bytes.
int add_context(SdsFileEntry *entry, void *object, const char *context) {
    for (SdsContextEntry *known = entry->contexts; known != nullptr; known = known->next)
        if (context == nullptr || same_context(known, context)) return 3;
    auto *added = allocate<SdsContextEntry>();
    if (added == nullptr) return -1;
    copy_context(added->name, context);
    added->object = object;
    added->next = entry->contexts;
    entry->contexts = added;
    return 0;
}

}  // namespace

extern "C" void *sds_set_base(void *first_device_node, unsigned version) {
    // Used by first_node only while qshellptrs is null.
    g_first = static_cast<SdsDeviceNode *>(first_device_node);
    g_version = version;
    return first_device_node;
}

extern "C" void sds_set_alloc(ShmAllocFn alloc) { g_alloc = alloc; }

extern "C" int sds_load_possible(void) { return g_alloc != nullptr ? 1 : 0; }

extern "C" unsigned sds_get_version(const void *device_node) {
    return device_node != nullptr ? static_cast<const SdsDeviceNode *>(device_node)->version : 0;
}

extern "C" void *sds_search(const char *file_name, const struct stat *status, const char *context) {
    // New segments are attached before the search, because the directory's pointers may lead into
    // them.
    if (file_name == nullptr || status == nullptr || update_shm_link() != 0 || !version_matches()) return nullptr;
    SdsFileEntry *entry = locate(file_name, status);
    // A changed time or another base name means the stored object no longer belongs to this file.
    if (entry == nullptr || entry->mtime != status->st_mtime || base_name_of(file_name) != entry->base_name)
        return nullptr;
    // Without a context the first one in the chain is taken, which is the one added last.
    for (SdsContextEntry *known = entry->contexts; known != nullptr; known = known->next)
        if (context == nullptr || same_context(known, context)) return known->object;
    return nullptr;
}

// Returns 0 when an object was entered, 3 when the file already has the context, and -1 on
// failure. For a known file of the same name the stored time is left alone; sds_change is the call
// that updates it.
extern "C" int sds_add(const char *file_name, const struct stat *status, void *object, const char *context) {
    if (g_alloc == nullptr || file_name == nullptr || status == nullptr) return -1;
    if (status->st_ino == 0) {
        log_mesg(__FILE__, __LINE__, "sds_add", 0, "can't determine inode of %s", file_name);
        return -1;
    }
    if (update_shm_link() != 0 || !version_matches()) return -1;
    uint64_t inode = status->st_ino;
    SdsDeviceNode *node = device_node_for(host_of(file_name), status->st_dev, inode);
    if (node == nullptr) return -1;
    SdsBlock *block = block_for(node, inode);
    // When inode lies above all blocks the last one takes it, and set_highest at the end raises
    // its limit.
    if (block == nullptr)
        for (block = node->first; block->next != nullptr; block = block->next) {
        }
    block = block_with_room(node, block, inode);
    if (block == nullptr) return -1;
    std::string base = base_name_of(file_name);
    // Searched only now, as block_with_room may have moved entries or chosen another block.
    int index = lower_bound(block, inode);
    SdsFileEntry *entry = &block->entries[index];
    // The count is tested first, because index equals count when all inodes are smaller and that
    // entry is not in use.
    if (index < block->count && entry->inode == inode) {
        if (base == entry->base_name) return add_context(entry, object, context);
        // Renamed file or reused inode: the entry starts again under the new name.
        copy_name(entry->base_name, base);
        entry->mtime = status->st_mtime;
        // The old contexts are unhooked, since their objects belong to the file that had the inode
        // before.
        entry->contexts = nullptr;
        return add_context(entry, object, context) < 0 ? -1 : 0;
    }
    SdsFileEntry fresh{};
    copy_name(fresh.base_name, base);
    fresh.inode = inode;
    fresh.mtime = status->st_mtime;
    // The context is attached to a local entry first, so running out of space leaves the entries
    // of the block as they were.
    if (add_context(&fresh, object, context) < 0) return -1;
    // Opens the gap at the sorted place: for 25 among 10, 20 and 30 the index is 2, and one entry
    // moves up.
    memmove(entry + 1, entry, (block->count - index) * sizeof(SdsFileEntry));
    *entry = fresh;
    ++block->count;
    set_highest(block);
    return 0;
}

// Returns -1 when the file is not in the directory under this base name. The result is 0 after a
// change, but also when the call cannot run, for example without an allocator.
extern "C" int sds_change(const char *file_name, const struct stat *status, void *object, const char *context) {
    if (g_alloc == nullptr || file_name == nullptr || status == nullptr || update_shm_link() != 0 || !version_matches())
        return 0;
    SdsFileEntry *entry = locate(file_name, status);
    if (entry == nullptr || base_name_of(file_name) != entry->base_name) return -1;
    // The time is held once for each file, so it changes for all contexts of the entry.
    entry->mtime = status->st_mtime;
    for (SdsContextEntry *known = entry->contexts; known != nullptr; known = known->next)
        if (same_context(known, context)) {
            known->object = object;
            return 0;
        }
    return add_context(entry, object, context) < 0 ? -1 : 0;
}

// Visits each context of each file, including outdated ones, as no file is opened. The version is
// not compared.
extern "C" void sds_loop(SdsLoopFn callback, void *user) {
    if (callback == nullptr || update_shm_link() != 0) return;
    for (SdsDeviceNode *node = first_node(); node != nullptr; node = node->next)
        for (SdsBlock *block = node->first; block != nullptr; block = block->next)
            for (int i = 0; i < block->count; ++i) {
                SdsFileEntry &entry = block->entries[i];
                // Only host and base name are stored, so the callback gets "hosta!f" or "f"
                // without a directory path.
                std::string name = node->host[0] != '\0' ? std::string(node->host) + "!" + entry.base_name
                                                         : std::string(entry.base_name);
                // Apart from device, inode and time the fields are zero. Name and status last only
                // for the callbacks of this entry, so a callback that needs them later must copy
                // them.
                struct stat status {};
                status.st_dev = node->device;
                status.st_ino = entry.inode;
                status.st_mtime = entry.mtime;
                for (SdsContextEntry *known = entry.contexts; known != nullptr; known = known->next)
                    callback(user, name.c_str(), &status, known->object, known);
            }
}
