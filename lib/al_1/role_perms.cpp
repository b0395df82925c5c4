// Permission lists: per role type the roles in load order with a table of role names seen,
// and per role a table of its permissions.
#include <cstdarg>
#include <cstring>

#include "al_1/debug_level.h"
#include "al_1/hashtbl.h"
#include "al_1/mal.h"
#include "al_1/roles.h"

namespace {

constexpr unsigned kNameSlots = 15;
constexpr unsigned kPermSlots = 221;
constexpr const char *kTypeNames[ROLE_TYPE_COUNT] = {"Session", "Table"};

// Element of both kinds of table. In the table of role names data is null; in a role's permission
// table it is the caller's pointer. The name is the entry's own copy.
struct NamedEntry {
    NamedEntry *link;
    char *name;
    void *data;
};

// The chain from first keeps the load order, names answers whether a role was loaded before, and
// cursor is the role rpl_get_role returned last.
struct RoleTypeList {
    bool created = false;
    roleT *first = nullptr;
    HashTbl *names = nullptr;
    roleT *cursor = nullptr;
};

int printToStderr(FILE *stream, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int n = std::vfprintf(stream, format, arguments);
    va_end(arguments);
    return n;
}

struct RplState {
    RoleTypeList types[ROLE_TYPE_COUNT];
    RolePrintFn print = printToStderr;
};

RplState &state() {
    static RplState s;
    return s;
}

bool validType(int type) { return type >= 0 && type < ROLE_TYPE_COUNT; }

// The sample is a local that only shows the table where link and name lie within an entry.
HashTbl *namedTable(unsigned slots) {
    NamedEntry sample{};
    return creat_hash_tbl(&sample, &sample.link, &sample.name, slots, HASH_KEY_POINTER, nullptr);
}

// Copies the name but keeps data as given. When the name cannot be copied, the half-built entry is
// freed, so the caller gets either a complete entry or null.
NamedEntry *newEntry(const char *name, void *data) {
    auto *entry = static_cast<NamedEntry *>(mal_allocater(sizeof(NamedEntry), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
    if (entry == nullptr) return nullptr;
    entry->name = mal_strsave(name, MAL_DEFAULT | MAL_FREEABLE, 0);
    if (entry->name == nullptr) {
        mal_free(entry);
        return nullptr;
    }
    entry->data = data;
    return entry;
}

// The table frees the entry itself.
void freeEntryName(void *element) { mal_free(static_cast<NamedEntry *>(element)->name); }

// Callback for loop_hash_ext: the caller's release function travels as the untyped extra argument
// and is cast back here.
int releaseData(void *element, void *release) {
    reinterpret_cast<RoleReleaseFn>(release)(static_cast<NamedEntry *>(element)->data);
    return 1;
}

bool tracing() { return (DEBUG_LEVEL & ROLE_TRACE_BIT) != 0; }

}  // namespace

// Returns 1 only from the call that creates the type's name table. An already created type gives 0
// just like a failure, which is why rpl_new_role ignores the result and looks at created.
extern "C" int rpl_init_role_type(int type) {
    if (!validType(type)) return 0;
    RoleTypeList &list = state().types[type];
    if (list.created) return 0;
    list.names = namedTable(kNameSlots);
    if (list.names == nullptr) return 0;
    list.created = true;
    return 1;
}

// Returns 1 for a new role, -1 when the name was loaded before and 0 on failure; *role is null
// unless 1 is returned. The role keeps the caller's name pointer, so that text must outlive it.
extern "C" int rpl_new_role(int type, const char *name, roleT **role) {
    if (role != nullptr) *role = nullptr;
    if (!validType(type) || name == nullptr) return 0;
    rpl_init_role_type(type);
    RoleTypeList &list = state().types[type];
    if (!list.created) return 0;
    // rpl_destroy_role takes no name out of this table, so a name still gives -1 after its role
    // has been destroyed.
    if (hash_search(list.names, name) != nullptr) return -1;
    auto *created = static_cast<roleT *>(mal_allocater(sizeof(roleT), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
    if (created == nullptr) return 0;
    created->perms = namedTable(kPermSlots);
    NamedEntry *registered = created->perms != nullptr ? newEntry(name, nullptr) : nullptr;
    // Everything that can fail is allocated before anything is linked, so a failure is undone here
    // without touching the list or the name table.
    if (registered == nullptr) {
        if (created->perms != nullptr) hash_destroy(created->perms, freeEntryName);
        mal_free(created);
        return 0;
    }
    hash_link(list.names, registered);
    created->name = name;
    created->type = type;
    // Appending at the tail keeps the load order. Walking the address of each link makes the empty
    // list the same case as any other, at the cost of one pass over the list per new role.
    roleT **tail = &list.first;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = created;
    rpl_print_role(created, "New Role", nullptr);
    if (role != nullptr) *role = created;
    return 1;
}

// The release function sees each permission's data while the entries still exist; hash_destroy
// then frees names and entries. With a null release the data is left alone and stays the caller's.
// The role pointer is invalid afterwards.
extern "C" void rpl_destroy_role(roleT *role, RoleReleaseFn release) {
    if (role == nullptr) return;
    rpl_print_role(role, "Free Role", nullptr);
    if (release != nullptr) loop_hash_ext(role->perms, releaseData, reinterpret_cast<void *>(release));
    hash_destroy(role->perms, freeEntryName);
    if (validType(role->type)) {
        RoleTypeList &list = state().types[role->type];
        for (roleT **p = &list.first; *p != nullptr; p = &(*p)->next) {
            if (*p == role) {
                *p = role->next;
                break;
            }
        }
        if (list.cursor == role) list.cursor = role->next;
    }
    mal_free(role);
}

// Returns 1 when added, -1 when the role already has the permission and 0 on failure. Unless 1 is
// returned the data is not taken over and remains the caller's to free.
extern "C" int rpl_add_perm(roleT *role, const char *name, void *data) {
    if (role == nullptr || name == nullptr) return 0;
    rpl_print_role(role, "Add Perm for Role", name);
    if (hash_search(role->perms, name) != nullptr) return -1;
    NamedEntry *entry = newEntry(name, data);
    if (entry == nullptr) return 0;
    hash_link(role->perms, entry);
    return 1;
}

// Null means either that the permission is missing or that it was added with null data; the two
// cannot be told apart here.
extern "C" void *rpl_get_perm_from_role(roleT *role, const char *name) {
    if (role == nullptr || name == nullptr) return nullptr;
    rpl_print_role(role, "Look for Perm", name);
    auto *entry = static_cast<NamedEntry *>(hash_search(role->perms, name));
    return entry != nullptr ? entry->data : nullptr;
}

// ROLE_FIRST starts a walk and other modes step on from the cursor. After the last role the cursor
// is null, so further steps give null until ROLE_FIRST is used again. There is one cursor per
// type, so two walks over the same type disturb each other.
extern "C" roleT *rpl_get_role(int type, int mode) {
    if (!validType(type)) return nullptr;
    RoleTypeList &list = state().types[type];
    roleT *role = mode == ROLE_FIRST ? list.first : (list.cursor != nullptr ? list.cursor->next : nullptr);
    list.cursor = role;
    if (role != nullptr) rpl_print_role(role, "Get Role", nullptr);
    return role;
}

// Prints whether or not tracing is on, unlike the other print functions below.
extern "C" void rpl_print_roles(int type) {
    RplState &s = state();
    s.print(stderr, "---------- Printing Roles type %d ---------\n", type);
    if (validType(type))
        for (roleT *role = s.types[type].first; role != nullptr; role = role->next)
            s.print(stderr, "\t%s\n", role->name);
    s.print(stderr, "---------- Printing Roles done -----------\n");
}

// Replaces the output function for traces and lists alike; null brings back printing to the given
// stream.
extern "C" void rpl_print_function(RolePrintFn function) {
    state().print = function != nullptr ? function : printToStderr;
}

// Names are padded and cut to fixed widths so that the columns line up: a role name shows at most
// 10 characters. Without data the quotes become blanks, which tells missing data from an empty
// text.
extern "C" void rpl_print_role(const roleT *role, const char *message, const char *data) {
    if (!tracing() || role == nullptr) return;
    const char *type = validType(role->type) ? kTypeNames[role->type] : "";
    char quote = data != nullptr ? '\'' : ' ';
    state().print(stderr, "ROLE: role name %-10.10s type %-7.7s: %-17.17s : %c%s%c\n", role->name, type, message, quote,
                  data != nullptr ? data : "", quote);
}

extern "C" void rpl_print_perm(const char *name, const char *field) {
    if (!tracing()) return;
    char quote = field != nullptr ? '\'' : ' ';
    state().print(stderr, "PERM: %-45.45s %s %c%s%c\n", name != nullptr ? name : "", field != nullptr ? "for    :" : "",
                  quote, field != nullptr ? field : "", quote);
}

extern "C" void rpl_print_line(int count, const char *text) {
    if (!tracing()) return;
    state().print(stderr, "LINE: read role entry line no          : % 5d             : '%s'\n", count,
                  text != nullptr ? text : "");
}
