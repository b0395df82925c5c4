// Loading the data dictionary: the process's dd_info, the DD modes, ddtable and the
// domain lists, the object-load hook, shared-memory loading and the DD environment string.
#pragma once

#include <cstddef>

#include "qpd/dd_records.h"

struct HashTbl;
struct Stream;

typedef void *(*DdAllocFn)(long size);
// Object-load hook: kind ('d' or 't'), file name, 1 when taken from shared memory, bytes booked.
typedef void (*DdObjectLoadFn)(int kind, const char *name, int from_shm, long bytes);

// dd_info flags.
enum DdInfoFlags : int {
    DDI_LOCAL = 0x01,
    DDI_GLOBAL = 0x02,
    DDI_MODE3 = 0x04,
    DDI_MODE1 = 0x08,
    DDI_LOAD_REFERENCING = 0x10,
};
constexpr int DDI_MODE_BITS = DDI_MODE1 | DDI_MODE3;

// Element of the tables hash.
struct dd_table_node {
    _dd_table *table;
    dd_table_node *link;
    const char *key;      // the table's name
    dd_ref_node **links;  // one per dd_refc_entry: the referencing node, or null
};

// Element of the domain-lists hash.
struct dd_domain_node {
    dd_domain_list *list;
    dd_domain_node *link;
    const char *key;  // the package code
};

// Shared-memory object of one table dump.
struct dd_shm_table {
    _dd_table *table;
    dd_domain_list **lists;  // null-terminated, each list at most once, in column order
    dd_shm_table *next;      // objects built for other package combinations
};

struct dd_info {
    HashTbl *domains;
    HashTbl *tables;
    int flags;
    int new_found;
    char *empty;        // every empty text of the dictionary
    char *empty_attrs;  // five empty strings
    DdAllocFn allocate;
    void (*reset)(void);
    long (*allocated)(void);
    long counter;
};

extern "C" {

extern dd_info DD_info;

// Local dictionary in runtime memory, hashes of 911 and 19 slots, DD mode 1.
void init_local_dd(void);
// Dictionary in memory of the caller's allocator (zero-filled blocks), hashes of 32 and 8 slots.
void init_global_dd(DdAllocFn allocate);
// 1: current dictionary; 3: the new one; 4: also load referencing tables. Returns the mode
// (for 4 the flags before the change); an unknown mode is logged and changes nothing.
int init_dd_mode(int mode);
// 1, 3, or 0 when no mode is set.
int get_dd_mode(void);

// The table of an 8-character name in the current mode, loading it; null with kfx_errno 513
// when it has no dump, 512 when the dump is damaged, unchanged for a bad name.
_dd_table *ddtable(const char *name);
// The loaded table / hash node of the current mode, or null; never reads.
_dd_table *ddtable_local(const char *name);
dd_table_node *local_ddtable(const char *name);

// The package's domain list (first two characters of text), loading it; null when it has no dump.
dd_domain_list *read_domain_list(const char *text);
// The loaded list of the current mode, or null.
dd_domain_list *dddomain_list(const char *package);
void unlink_domain_list(const char *package);
// A domain by package and name: without reading / loading the package when needed.
dd_domain *dddomain(const char *name);
dd_domain *dddomain_with_read(const char *name);

void set_OC_object_load(DdObjectLoadFn hook);
void update_OC(int kind, const char *name, int from_shm);

// Loader side: the dump files "dPP.pd" and "dTTTTTTTT" into shared memory.
int ShmReadDDDomainList(const char *file_name);
int ShmReadDDTable(const char *file_name);

// "root@host paccomb", or "QVE_REM paccomb"; built once.
const char *qpdDDGetEnv(void);

// The local DD allocator: zero-filled runtime memory, booked in multiples of 8.
void *dd_Malloc(long size);
void dd_MallocReset(void);
long dd_MallocBytes(void);

}  // extern "C"
