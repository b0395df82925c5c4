// Directory walks: the entries of a directory or a whole tree, held as a list in one of 64 slots.
#include <cerrno>
#include <cstring>
#ifdef _WIN32
#include "hal/hal_win_dir.h"
#else
#include <dirent.h>
#endif
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "al_1/mal.h"
#include "hal/hal.h"

namespace {

// Reads a directory or a tree completely when it is opened, keeps the entries as a linked list in
// a slot, and then hands them out one by one. Opening collects names and facts through
// read_directory, turns them into nodes and stores the finished list with fill_slot; HAL_readdir
// only moves along that list, so later changes on disk are not seen. The arrays first and curr are
// shared by all walks of the process and have no lock. Entries handed out belong to the slot and
// live until HAL_closedir releases them.
struct DirNode {
    DirNode *next;
    HalDirEntry entry;
};

// Head of each slot's list, kept for rewinding and releasing; free_slot takes a null head as a
// free slot.
DirNode *first[HAL_DIR_SLOTS];
// The node that the next HAL_readdir looks at first; null once the list is used up.
DirNode *curr[HAL_DIR_SLOTS];

// Limits the recursion of walk_tree and stands in for a depth of 0. Followed links can lead back
// to a parent directory, and the depth is what bounds such a walk.
constexpr int MAX_TREE_DEPTH = 256;

// Slots come from callers, who may pass on the negative result of a failed open; this keeps it
// from being used as an index.
bool slot_in_range(int slot) { return slot >= 0 && slot < HAL_DIR_SLOTS; }

// Reserves nothing: the slot counts as taken only once fill_slot has stored a list in it.
int free_slot() {
    for (int i = 0; i < HAL_DIR_SLOTS; ++i)
        if (!first[i]) return i;
    errno = EMFILE;
    return -1;
}

struct EntryFacts {
    int type;
    int access;
    long size;
};

#ifndef _WIN32
// Type and access of a path; false when it cannot be examined.
bool examine(const std::string &path, bool follow_links, EntryFacts &facts) {
    // The real ids, not the effective ones, read at the first call and kept for the rest of the
    // process.
    static const uid_t uid = getuid();
    static const gid_t gid = getgid();
    struct stat st;
    // With links followed, a link without a target fails here and the entry is left out; otherwise
    // the link itself is described.
    if ((follow_links ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return false;
    auto grants = [&](mode_t owner_bit, mode_t group_bit, mode_t other_bit) {
        return (st.st_mode & other_bit) || (st.st_uid == uid && (st.st_mode & owner_bit)) ||
               (st.st_gid == gid && (st.st_mode & group_bit));
    };
    // The bits add up: a file of mode 0644 gives its owner 1 + 2 = 3, and a user who is neither
    // owner nor in its group 1.
    facts.access = (grants(S_IRUSR, S_IRGRP, S_IROTH) ? HAL_ACCESS_READ : 0) |
                   (grants(S_IWUSR, S_IWGRP, S_IWOTH) ? HAL_ACCESS_WRITE : 0) |
                   (grants(S_IXUSR, S_IXGRP, S_IXOTH) ? HAL_ACCESS_EXECUTE : 0);
    facts.size = 0;
    if (S_ISLNK(st.st_mode))
        facts.type = HAL_TYPE_SYMLINK;
    else if (S_ISDIR(st.st_mode))
        facts.type = HAL_TYPE_DIRECTORY;
    else if (S_ISREG(st.st_mode)) {
        facts.type = HAL_TYPE_REGULAR;
        facts.size = static_cast<long>(st.st_size);
    } else
        facts.type = HAL_TYPE_OTHER;
    return true;
}
#endif

// A mask of 0 keeps everything. The default mask 1 | 4 = 5 keeps directories and regular files and
// drops type 2.
bool keeps(int mask, int type) { return mask == 0 || (mask & type) != 0; }

// Record and name share one block, so a single mal_free releases both. Returns null when the
// allocation fails.
DirNode *make_node(HalAllocFn alloc, const std::string &name, const EntryFacts &facts) {
    // The extra byte is for the name's terminating zero, which name_length does not count.
    long size = static_cast<long>(sizeof(DirNode) + name.size() + 1);
    void *block = alloc ? alloc(size) : mal_allocater(size, MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO, 0);
    if (!block) return nullptr;
    DirNode *node = static_cast<DirNode *>(block);
    node->next = nullptr;
    node->entry.type = facts.type;
    node->entry.name_length = static_cast<int>(name.size());
    node->entry.access = facts.access;
    node->entry.size = facts.size;
    // One record past node is the first byte behind it, where the name begins.
    node->entry.name = reinterpret_cast<char *>(node + 1);
    memcpy(node->entry.name, name.c_str(), name.size() + 1);
    return node;
}

// Appends entries to a list, remembering its tail.
struct ListBuilder {
    DirNode *head = nullptr;
    DirNode *tail = nullptr;
    // Keeps the order of arrival without walking the list. The node must arrive with a null next,
    // as make_node leaves it, because it becomes the end.
    void append(DirNode *node) {
        if (tail)
            tail->next = node;
        else
            head = node;
        tail = node;
    }
};

void free_list(DirNode *node) {
    while (node) {
        // The link is read before the node is released, since it lies in the same block.
        DirNode *next = node->next;
        mal_free(node);
        node = next;
    }
}

struct DirName {
    std::string name;
    EntryFacts facts;
};

#ifdef _WIN32
// The kept entries of one directory in directory order; -2 when it cannot be opened.
int read_directory(const std::string &path, int mask, std::vector<DirName> &out) {
    WIN32_FIND_DATAA data;
    HANDLE find = hal_win_find_first(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return -2;
    // Opening the search already delivers the first entry, so the loop handles data before it asks
    // for the next.
    for (const char *name = data.cFileName; name != nullptr; name = hal_win_find_next(find, &data)) {
        // Following these two would lead a tree walk back into the same directory or up to its
        // parent.
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        DirName entry{name, {}};
        entry.facts.type = hal_win_entry_mode(&data, &entry.facts.size, &entry.facts.access, name);
        if (keeps(mask, entry.facts.type)) out.push_back(entry);
    }
    hal_win_find_close(find);
    return 0;
}

// The machine's top directory: the logical drives' roots.
void list_roots(HalAllocFn alloc, ListBuilder &list) {
    struct Adding {
        HalAllocFn alloc;
        ListBuilder &list;
    } adding{alloc, list};
    // The callback captures nothing, so the allocator and the list travel through the untyped
    // pointer. A drive whose node cannot be allocated is left out.
    hal_win_for_each_drive(
        [](const char *root, void *slot) {
            auto &a = *static_cast<Adding *>(slot);
            if (DirNode *node = make_node(a.alloc, root, {HAL_TYPE_DIRECTORY, HAL_ACCESS_READ | HAL_ACCESS_WRITE, 0}))
                a.list.append(node);
        },
        &adding);
}
#else
// The kept entries of one directory in directory order; -2 when it cannot be opened.
int read_directory(const std::string &path, int mask, std::vector<DirName> &out) {
    DIR *dir = opendir(path.c_str());
    if (!dir) return -2;
    // Asking for links turns off following them. Without that bit a link to a directory is listed,
    // and in a tree walk entered, as a directory.
    bool follow_links = (mask & HAL_TYPE_SYMLINK) == 0;
    while (const dirent *d = readdir(dir)) {
        if (strcmp(d->d_name, ".") == 0 || strcmp(d->d_name, "..") == 0) continue;
        DirName entry{d->d_name, {}};
        // An entry that cannot be examined, such as one removed meanwhile, is skipped and does not
        // fail the whole read.
        if (!examine(path + "/" + d->d_name, follow_links, entry.facts)) continue;
        if (follow_links ? keeps(mask, entry.facts.type) : (mask & entry.facts.type) != 0) out.push_back(entry);
    }
    closedir(dir);
    return 0;
}

void list_roots(HalAllocFn alloc, ListBuilder &list) {
    EntryFacts facts;
    if (examine("/", true, facts)) list.append(make_node(alloc, "/", facts));
}
#endif

// Avoids a doubled separator: "/" and "tmp" give "/tmp", while "a" and "b" give "a/b".
std::string joined(const std::string &parent, const std::string &name) {
    bool has_separator = !parent.empty() && (parent.back() == '/' || parent.back() == '\\');
    return has_separator ? parent + name : parent + "/" + name;
}

// Adds the entries of a tree below path to the list, parents before their contents.
int walk_tree(const std::string &path, HalAllocFn alloc, int depth, int mask, ListBuilder &list) {
    // Depth counts levels: with 1 only the entries of path itself are listed, as each subdirectory
    // then stops here with -4.
    if (depth <= 0) return -4;
    std::vector<DirName> entries;
    // The directory is read and closed before any subdirectory is entered, so open directories do
    // not pile up with the depth.
    int rc = read_directory(path, mask, entries);
    if (rc != 0) return rc;
    for (const DirName &e : entries) {
        // A subdirectory dropped by the mask is not entered either, so a mask of regular files
        // alone lists only those directly in path.
        if (!keeps(mask, e.facts.type)) continue;
        // Entries of a tree carry the path from the starting directory on, whereas HAL_opendir
        // hands out bare names.
        std::string child = joined(path, e.name);
        DirNode *node = make_node(alloc, child, e.facts);
        // The nodes made so far stay in the list; HAL_opentreeExt releases them when it sees the
        // -1.
        if (!node) return -1;
        list.append(node);
        // A subdirectory that cannot be read, or lies beyond the depth, adds nothing.
        if (e.facts.type == HAL_TYPE_DIRECTORY && walk_tree(child, alloc, depth - 1, mask, list) == -1) return -1;
    }
    return 0;
}

int fill_slot(int slot, ListBuilder &list) {
    first[slot] = list.head;
    curr[slot] = list.head;
    return slot;
}

}  // namespace

extern "C" int HAL_opendir(const char *path, HalAllocFn alloc) { return HAL_opendirExt(path, alloc, HAL_DEFAULT_MASK); }

extern "C" int HAL_opendirExt(const char *path, HalAllocFn alloc, int mask) {
    int slot = free_slot();
    if (slot < 0) return -1;
    ListBuilder list;
    // The list of roots is made without regard to the mask.
    if (strcmp(path, HAL_ROOTS_PATH) == 0) {
        list_roots(alloc, list);
        return fill_slot(slot, list);
    }
    std::vector<DirName> entries;
    if (read_directory(path, mask, entries) != 0) return -2;
    for (const DirName &e : entries) {
        DirNode *node = make_node(alloc, e.name, e.facts);
        if (!node) {
            // The slot has not been filled yet, so releasing the partial list is all the undoing
            // needed.
            free_list(list.head);
            return -1;
        }
        list.append(node);
    }
    return fill_slot(slot, list);
}

extern "C" int HAL_opentree(const char *path, HalAllocFn alloc, int depth) {
    return HAL_opentreeExt(path, alloc, depth, HAL_DEFAULT_MASK);
}

extern "C" int HAL_opentreeExt(const char *path, HalAllocFn alloc, int depth, int mask) {
    // 0 asks for the greatest depth, 256. A larger value is refused with EINVAL, and a negative
    // one ends in walk_tree with -4.
    if (depth == 0) depth = MAX_TREE_DEPTH;
    if (depth > MAX_TREE_DEPTH) {
        errno = EINVAL;
        return -1;
    }
    int slot = free_slot();
    if (slot < 0) return -1;
    ListBuilder list;
    int rc = walk_tree(path, alloc, depth, mask, list);
    if (rc != 0) {
        free_list(list.head);
        return rc;
    }
    return fill_slot(slot, list);
}

extern "C" HalDirEntry *HAL_readdir(int slot, int mask) {
    // Accepts 0 to 14. All four type bits together make 15, which is refused; 0 is the way to ask
    // for every type.
    if (mask < 0 || mask >= 15) {
        errno = EINVAL;
        return nullptr;
    }
    if (!slot_in_range(slot)) return nullptr;
    while (DirNode *node = curr[slot]) {
        // Moves on before the type is checked, so entries that do not fit are passed over and come
        // back only after a rewind.
        curr[slot] = node->next;
        // Points into the slot's own node: the caller must not release it, nor use it after
        // HAL_closedir. The mask can only narrow what the open call kept.
        if (keeps(mask, node->entry.type)) return &node->entry;
    }
    return nullptr;
}

extern "C" int HAL_rewinddir(int slot) {
    if (!slot_in_range(slot) || !first[slot]) return -3;
    curr[slot] = first[slot];
    return 0;
}

extern "C" int HAL_closedir(int slot) {
    if (!slot_in_range(slot)) return -3;
    // Releases the names together with the records; a slot without a list is accepted and also
    // answers 0.
    free_list(first[slot]);
    // Clearing the head is what makes the slot available to free_slot again.
    first[slot] = curr[slot] = nullptr;
    return 0;
}
