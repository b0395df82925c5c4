// ddtable: a table from the loaded ones, from shared memory or from its dump, in the
// current DD mode; and the linking of references between loaded tables.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "al_1/debug_level.h"
#include "al_1/file_names.h"
#include "al_1/hashtbl.h"
#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/shm.h"
#include "al_1/shm_directory.h"
#include "al_1/stream.h"
#include "qpd/dd_access.h"
#include "qpd/dd_internal.h"

namespace {

// kfx_errno takes this value when neither a dump nor a shared object supplies the table; a record
// that fails to parse does not set it here.
constexpr int kNoDump = 513;
constexpr int kTraceLoads = 0x8000;

// Node of the latest successful lookup, which find_loaded tries before the hash. It must be
// cleared when its node is unlinked, as give_up does.
dd_table_node *g_last = nullptr;
// A record and node that failed to load, kept for the next load.
_dd_table *g_spare_table = nullptr;
dd_table_node *g_spare_node = nullptr;

// The length must match exactly. strnlen stops one byte past the limit, so a longer or
// unterminated name is turned down without reading further. Later code relies on this check when
// it copies and compares fixed lengths.
bool valid_table_name(const char *name) {
    if (name == nullptr || name[0] == '\0' || name[0] == ' ') return false;
    if (strnlen(name, DD_TABLE_NAME_LEN + 1) != DD_TABLE_NAME_LEN) return false;
    return dd_plain_name(name, DD_TABLE_NAME_LEN);  // no '.', and nothing a file name could act on
}

// The size test comes first because the subtraction would wrap around for a text shorter than the
// ending.
bool ends_with(const std::string &text, const char *end) {
    size_t n = strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

// Undoes hash_link for a load that failed. The node is unlinked while its key still points at an
// intact table name, and both lookup shortcuts are cleared before the node becomes the spare. The
// record is left to the caller, since one from shared memory must not be reused.
void give_up(dd_table_node *node, Stream *stream) {
    hash_unlink(DD_info.tables, node);
    dd_forget_found_tables();
    if (g_last == node) g_last = nullptr;
    g_spare_node = node;
    if (stream != nullptr) sclose(stream);
}

// A shared-memory object fits when each of its domain lists is the list this process uses.
_dd_table *fitting_object(dd_shm_table *object) {
    // Candidates are tried along the next chain and the first that fits wins. Null means that none
    // fits, and ddtable then reads the dump itself.
    for (; object != nullptr; object = object->next) {
        bool fits = true;
        // The array ends with a null pointer. An object without lists fits at once.
        for (dd_domain_list **list = object->lists; list != nullptr && *list != nullptr && fits; ++list)
            fits = read_domain_list((*list)->package) == *list;
        if (fits) return object->table;
    }
    return nullptr;
}

// The spare record is wiped before use, since a failed read may have left it half filled. The
// zeroing also supplies the terminator that the copy of the name leaves out.
_dd_table *fresh_table(const char *name) {
    _dd_table *table = g_spare_table != nullptr ? g_spare_table : static_cast<_dd_table *>(dd_alloc(sizeof(_dd_table)));
    g_spare_table = nullptr;
    if (table == nullptr) return nullptr;
    *table = _dd_table{};
    memcpy(table->name, name, DD_TABLE_NAME_LEN);
    // find_loaded compares these bits, so the table is found again just in the mode it was loaded
    // in.
    table->flags = static_cast<uint16_t>(dd_mode_bits());
    return table;
}

dd_table_node *fresh_node(_dd_table *table) {
    dd_table_node *node =
        g_spare_node != nullptr ? g_spare_node : static_cast<dd_table_node *>(dd_alloc(sizeof(dd_table_node)));
    g_spare_node = nullptr;
    if (node == nullptr) return nullptr;
    *node = dd_table_node{};
    node->table = table;
    // The key points into the record and is no copy, so the name must stay unchanged while the
    // node is linked.
    node->key = table->name;
    return node;
}

}  // namespace

void dd_forget_last_table() { g_last = nullptr; }

// Opens a dump or returns null. A path with '!' counts as remote and skips both file checks, since
// stat knows nothing of it.
Stream *dd_open_dump(const char *path) {
    struct stat status;
    bool remote = strchr(path, '!') != nullptr;
    // A dump is read only from a regular file: a FIFO or device would block or feed forever.
    if (!remote && (stat(path, &status) != 0 || !S_ISREG(status.st_mode))) return nullptr;
    Stream *stream = sopen(path, "r");
    if (stream == nullptr || remote) return stream;
    // The path may name another file by the time it is opened, so the open stream is checked
    // again.
    if (stream_fstat(stream, &status) != 0 || !S_ISREG(status.st_mode)) {
        sclose(stream);
        return nullptr;
    }
    return stream;
}

namespace {

// A memory of tables found, in front of the hash: lookups of loaded tables are the hot path
// of every layer above. Nodes in it are linked; a failed load clears it.
struct FoundSlot {
    uint64_t name;
    int mode;
    dd_table_node *node;
};
constexpr int kFoundSlots = 4096;  // a power of two
FoundSlot g_found[kFoundSlots];

// A valid name is eight bytes long, so one word holds it whole and one comparison settles a match.
// memcpy copes with names at unaligned addresses.
uint64_t name_word(const char *name) {
    uint64_t word;
    memcpy(&word, name, sizeof word);
    return word;
}

static_assert(kFoundSlots == 1 << 12, "the slot takes the top 12 bits of the product");
// Shifting a 64-bit product by 52 leaves an index from 0 to 4095. Two names may share a slot, so
// the reader must compare name and mode.
FoundSlot &slot_of(uint64_t word) { return g_found[(word * 0x9E3779B97F4A7C15ULL) >> 52]; }

// The loaded node of a valid name in the current mode.
dd_table_node *find_loaded(const char *name) {
    if (DD_info.tables == nullptr) return nullptr;
    int mode = dd_mode_bits();
    uint64_t word = name_word(name);
    FoundSlot &slot = slot_of(word);
    if (slot.node != nullptr && slot.name == word && slot.mode == mode) return g_last = slot.node;
    if (g_last != nullptr && memcmp(g_last->table->name, name, DD_TABLE_NAME_LEN + 1) == 0 &&
        (g_last->table->flags & DDI_MODE_BITS) == mode)
        return g_last;
    // The same name can be linked once per mode, so the search goes on past nodes of other modes.
    // A hit overwrites whatever the slot held.
    for (void *e = hash_search(DD_info.tables, name); e != nullptr; e = hash_next(DD_info.tables, e)) {
        auto *node = static_cast<dd_table_node *>(e);
        if ((node->table->flags & DDI_MODE_BITS) != mode) continue;
        slot = FoundSlot{word, mode, node};
        return g_last = node;
    }
    return nullptr;
}

}  // namespace

void dd_forget_found_tables() { memset(g_found, 0, sizeof g_found); }

// Looks among the loaded tables and starts no load, which lets dd_link_references ask for a target
// without pulling it in.
extern "C" dd_table_node *local_ddtable(const char *name) {
    return valid_table_name(name) ? find_loaded(name) : nullptr;
}

extern "C" _dd_table *ddtable_local(const char *name) {
    dd_table_node *node = local_ddtable(name);
    return node != nullptr ? node->table : nullptr;
}

extern "C" _dd_table *ddtable(const char *name) {
    if (!valid_table_name(name)) return nullptr;
    if (DD_info.allocate == nullptr) {
        fputs("local_DD uninitialized (call init_local_dd)\n", stderr);
        return nullptr;
    }
    if (dd_table_node *loaded = find_loaded(name)) return loaded->table;
    if (ShmLoadPossible()) return nullptr;

    char names[2 * FNAME_MAX];
    if (get_dd_mode() == 3)
        snprintf(names, sizeof names, "F_KRDD:d%s.new;F_KRDD:d%s", name, name);
    else
        snprintf(names, sizeof names, "F_KRDD:d%s", name);
    if (!get_explode_fname(names)) {
        kfx_errno = kNoDump;
        return nullptr;
    }
    char path[FNAME_MAX];
    get_last_exploded_fname(path, sizeof path);
    Stream *stream = nullptr;
    if (strstr(path, "F_KRDD") != nullptr) {
        stream = sopen(path, "r");
        if (stream != nullptr) get_last_exploded_fname(path, sizeof path);
    }
    // Taken from the path as finally resolved, so this has to follow the second
    // get_last_exploded_fname above.
    DD_info.new_found = ends_with(path, ".new");
    if (stream == nullptr) stream = dd_open_dump(path);

    _dd_table *table = nullptr;
    bool from_shm = false;
    if (stream != nullptr && qshellptrs != nullptr) {
        // The call gets the address of the stream and may change it, so the code below tests the
        // stream again before using or closing it.
        auto *object = static_cast<dd_shm_table *>(ShmOpenAndGetObjectByFN(path, &stream, ShmGetPacComb()));
        table = fitting_object(object);
        from_shm = table != nullptr;
        if (from_shm && (DEBUG_LEVEL & kTraceLoads)) {
            if (ShmTypeIsStatic())
                fprintf(stderr, "Table dump %s load from srdd (no disk check done)\n", path);
            else
                fprintf(stderr, "Table dump %s load from %s\n", path, "srdd");
        }
    }
    if (table == nullptr) {
        table = fresh_table(name);
        if (table == nullptr) {
            if (stream != nullptr) sclose(stream);
            return nullptr;
        }
        if (DEBUG_LEVEL & kTraceLoads) fprintf(stderr, "Table dump %s load from %s\n", path, "disk");
    }
    dd_table_node *node = fresh_node(table);
    if (node == nullptr) {
        if (!from_shm) g_spare_table = table;
        if (stream != nullptr) sclose(stream);
        return nullptr;
    }
    // From here on the node is visible to lookups, so a failure below has to go through give_up.
    hash_link(DD_info.tables, node);
    if (!from_shm) {
        if (stream == nullptr) {
            g_spare_table = table;
            give_up(node, nullptr);
            kfx_errno = kNoDump;
            return nullptr;
        }
        if (dd_read_table(stream, table) < 0) {
            g_spare_table = table;
            give_up(node, stream);
            return nullptr;
        }
    }
    // Mode 3 accepts the table just when the .new dump was the one found, although the plain name
    // was searched too. This holds for shared objects as well.
    if (get_dd_mode() == 3 && !DD_info.new_found) {
        if (!from_shm) g_spare_table = table;
        give_up(node, stream);
        return nullptr;
    }
    if (stream != nullptr) sclose(stream);
    if (table->nrefc_entries > 0) {
        node->links =
            static_cast<dd_ref_node **>(dd_alloc(static_cast<long>(table->nrefc_entries * sizeof(dd_ref_node *))));
        if (node->links == nullptr) {
            if (!from_shm) g_spare_table = table;
            give_up(node, nullptr);
            return nullptr;
        }
    }
    update_OC('t', name, from_shm);
    // The table is already linked, so two tables that refer to each other do not load forever: the
    // nested ddtable finds this one.
    dd_link_references(node);
    return table;
}

// Connects references in both directions, whichever table was loaded first: the first loop enters
// this table's references in loaded targets, the second fills this table's own links.
void dd_link_references(dd_table_node *node) {
    _dd_table *table = node->table;
    for (int i = 0; i < table->nref_nodes; ++i) {
        dd_ref_node &ref = table->ref_nodes[i];
        ref.table = table;
        // Skips the table name and the dot: "pxord400.cusno" gives "cusno".
        ref.column = ddcolumn_by_ddtable(table, ref.from + DD_TABLE_NAME_LEN + 1);
        char referenced[DD_TABLE_NAME_LEN + 1] = {};
        memcpy(referenced, ref.to, DD_TABLE_NAME_LEN);
        dd_table_node *target = local_ddtable(referenced);
        if (target == nullptr || target->links == nullptr) continue;
        for (int k = 0; k < target->table->nrefc_entries; ++k)
            if (target->links[k] == nullptr && strcmp(target->table->refc_entries[k].f_name, ref.from) == 0)
                target->links[k] = &ref;
    }
    for (int k = 0; k < table->nrefc_entries; ++k) {
        const dd_refc_entry &entry = table->refc_entries[k];
        if (DD_info.flags & DDI_LOAD_REFERENCING) {
            char referencing[DD_TABLE_NAME_LEN + 1] = {};
            memcpy(referencing, entry.f_name, DD_TABLE_NAME_LEN);
            if (ddtable(referencing) == nullptr) {
                log_mesg(__FILE__, __LINE__, "DD", 0, "DD for %s not found", referencing);
                // A missing referencing table does not fail this load, so its error code must not
                // reach the caller.
                kfx_errno = 0;
            }
        }
        // An entry left null here can be filled later by the first loop, when the referencing
        // table is loaded.
        node->links[k] = ddfrom_ref(&entry);
    }
}
