// The process's dictionary state: its allocator, the string blocks, the DD modes and the
// internal domains of the lock and company columns.
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "al_1/hashtbl.h"
#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/mal.h"
#include "qpd/dd_dump_format.h"
#include "qpd/dd_internal.h"

// Holds the dictionary state of the process and hands out its memory. An init function calls
// start, which wipes the state, installs an allocator and drops pointers into earlier memory, and
// then creates the table and domain hashes. After that dd_alloc and dd_strsave draw on the
// installed allocator, whose successful requests are booked in DD_info.counter for load reports.
// The mode bits in DD_info.flags decide which loaded lists match a lookup.
dd_info DD_info;

namespace {

constexpr int kLocalTableSlots = 911;
constexpr int kLocalDomainSlots = 19;
constexpr int kGlobalTableSlots = 32;
constexpr int kGlobalDomainSlots = 8;
constexpr int kDdColour = 1;
constexpr int kBaseZeroFilled = 0x21;
constexpr int kMemoryError = 501;

// Both variables move together: strings are cut from the front of the block, and start clears them
// so that no string lands in a block of the previous allocator.
char *g_block = nullptr;  // the current string block and what is left of it
size_t g_block_left = 0;
dd_domain *g_dlock = nullptr;
dd_domain *g_compnr = nullptr;

// Rounds up to a multiple of 8: 13 is booked as 16, and 16 stays 16.
long booked(long size) { return (size + 7) & ~7L; }

void reset_counter() { DD_info.counter = 0; }
long counter() { return DD_info.counter; }

// Adapts the allocator to the hash interface, so that hash memory of a global dictionary is booked
// too.
void *global_hash_alloc(size_t size) { return DD_info.allocate(static_cast<long>(size)); }

void make_hashes(unsigned table_slots, unsigned domain_slots, bool global) {
    // The samples end with this function; their addresses only show where the link and key fields
    // lie within a node.
    dd_table_node table_sample{};
    dd_domain_node domain_sample{};
    int flags = HASH_KEY_POINTER | (global ? HASH_CALLER_MEMORY : 0);
    HashAllocFn alloc = global ? global_hash_alloc : nullptr;
    DD_info.tables = creat_hash_tbl(&table_sample, &table_sample.link, &table_sample.key, table_slots, flags, alloc);
    DD_info.domains =
        creat_hash_tbl(&domain_sample, &domain_sample.link, &domain_sample.key, domain_slots, flags, alloc);
}

void start(int flags, DdAllocFn allocate) {
    // The wipe must come before the allocations below, or it would erase their bookings and the
    // pointers to them.
    DD_info = dd_info{};
    g_block = nullptr;
    g_block_left = 0;
    g_dlock = g_compnr = nullptr;
    DD_info.flags = flags | DDI_MODE1;
    DD_info.allocate = allocate;
    DD_info.reset = reset_counter;
    DD_info.allocated = counter;
    // One shared empty string, returned by dd_strsave for every zero length, so nobody may write
    // to it.
    DD_info.empty = static_cast<char *>(allocate(8));
    DD_info.empty_attrs = static_cast<char *>(allocate(8));
    dd_forget_last_table();
    dd_forget_found_tables();
    dd_forget_last_list();
}

// The domain is put in no list or hash. Fields not set here keep what the allocator delivered.
dd_domain *internal_domain(const char *name, uint8_t type, int16_t clen, uint8_t digits) {
    auto *domain = static_cast<dd_domain *>(dd_alloc(sizeof(dd_domain)));
    if (domain == nullptr) return nullptr;
    snprintf(domain->name, sizeof domain->name, "%s", name);
    domain->type = type;
    domain->clen = clen;
    domain->digv = digits;
    domain->positions = digits;
    domain->attrs = DD_info.empty_attrs;
    return domain;
}

}  // namespace

// A size of zero or less gives null, and only a successful request is booked.
extern "C" void *dd_Malloc(long size) {
    if (size <= 0) return nullptr;
    MAL_SET_COLOR(kDdColour);
    void *block = mal_allocater(size, kBaseZeroFilled);
    if (block != nullptr) DD_info.counter += booked(size);
    return block;
}

extern "C" void dd_MallocReset(void) { DD_info.counter = 0; }
extern "C" long dd_MallocBytes(void) { return DD_info.counter; }

extern "C" void init_local_dd(void) {
    start(DDI_LOCAL, dd_Malloc);
    make_hashes(kLocalTableSlots, kLocalDomainSlots, false);
}

namespace {
// The allocator type takes nothing but a size, so booked_global has to find the caller's function
// here.
DdAllocFn g_global_allocate = nullptr;
void *booked_global(long size) {
    void *block = size > 0 ? g_global_allocate(size) : nullptr;
    if (block != nullptr) DD_info.counter += booked(size);
    return block;
}
}  // namespace

extern "C" void init_global_dd(DdAllocFn allocate) {
    // Must be set before start, which already allocates through booked_global.
    g_global_allocate = allocate;
    start(DDI_GLOBAL, booked_global);
    make_hashes(kGlobalTableSlots, kGlobalDomainSlots, true);
}

extern "C" int init_dd_mode(int mode) {
    // The table cache is dropped whatever the mode, while the list cache is dropped only when mode
    // 1 or 3 is set.
    dd_forget_last_table();
    switch (mode) {
        case 1:
            DD_info.flags = (DD_info.flags & ~DDI_MODE_BITS) | DDI_MODE1;
            dd_forget_last_list();
            return 1;
        case 3:
            DD_info.flags = (DD_info.flags & ~DDI_MODE_BITS) | DDI_MODE3;
            dd_forget_last_list();
            return 3;
        case 4: {
            // Mode 4 adds a flag to those already set and returns the earlier flags, not a mode
            // number as the other cases do.
            int before = DD_info.flags;
            DD_info.flags |= DDI_LOAD_REFERENCING;
            return before;
        }
        default:
            log_mesg(__FILE__, __LINE__, "Illegal DD mode", 0, "\nIllegal dd_mode %d set.", mode);
            return mode;
    }
}

extern "C" int get_dd_mode(void) {
    if (DD_info.flags & DDI_MODE1) return 1;
    if (DD_info.flags & DDI_MODE3) return 3;
    return 0;
}

// Returns the raw flag bits, not the number get_dd_mode gives; lists are tagged and compared with
// these.
int dd_mode_bits() { return DD_info.flags & DDI_MODE_BITS; }

// Callers need only test for null: kfx_errno is set here, also when no allocator is installed yet.
void *dd_alloc(long size) {
    void *block = DD_info.allocate != nullptr ? DD_info.allocate(size) : nullptr;
    if (block == nullptr) kfx_errno = kMemoryError;
    return block;
}

char *dd_strsave(const char *text, size_t n) {
    if (n == 0) return DD_info.empty;
    size_t need = n + 1;
    char *copy;
    // The NUL counts, so a text of 1023 characters still fits a block and one of 1024 gets its own
    // allocation.
    if (need > static_cast<size_t>(dd_dump::kStringBlock)) {
        copy = static_cast<char *>(dd_alloc(static_cast<long>(need)));
    } else {
        // What is left of the old block is given up: with 100 bytes left and 120 needed, a new
        // block is taken and 904 remain. If that fails, both variables are cleared and the next
        // call tries again.
        if (g_block == nullptr || g_block_left < need) {
            g_block = static_cast<char *>(dd_alloc(dd_dump::kStringBlock));
            g_block_left = g_block != nullptr ? dd_dump::kStringBlock : 0;
        }
        copy = g_block;
        if (copy != nullptr) {
            g_block += need;
            g_block_left -= need;
        }
    }
    if (copy == nullptr) return nullptr;
    memcpy(copy, text, n);
    copy[n] = '\0';
    return copy;
}

// Created on first use and then shared. After a failed allocation the pointer stays null, so the
// next call tries once more.
dd_domain *dd_dlock_domain() {
    if (g_dlock == nullptr) g_dlock = internal_domain("Dom.dlock", DD_INT32, 4, 11);
    return g_dlock;
}

dd_domain *dd_compnr_domain() {
    if (g_compnr == nullptr) g_compnr = internal_domain("Dom.compnr", DD_INT16, 2, 6);
    return g_compnr;
}

// The table is built once and covers ASCII letters, digits and underscore, whatever the locale.
// Length 0 passes, and the caller must make sure that length characters can be read.
bool dd_plain_name(const char *name, size_t length) {
    static const auto plain = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 256; ++c)
            table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        return table;
    }();
    for (size_t i = 0; i < length; ++i)
        if (!plain[static_cast<unsigned char>(name[i])]) return false;
    return true;
}
