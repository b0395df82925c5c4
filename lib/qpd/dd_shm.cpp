// The loader's side: dumps of the current dictionary read into shared memory as objects
// that every process of the installation finds by the dump's file.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "al_1/file_names.h"
#include "al_1/hashtbl.h"
#include "al_1/shm_directory.h"
#include "al_1/stream.h"
#include "qpd/dd_internal.h"

namespace {

// Opens "{package=<combination>}F_KRDD:<file>"; null when it does not exist.
Stream *open_for_loader(const char *file_name, char *path, struct stat *status) {
    char name[FNAME_MAX];
    snprintf(name, sizeof name, "{package=%s}F_KRDD:%s", ShmGetPacComb(), file_name);
    if (!get_explode_fname(name)) return nullptr;
    // The expanded path is also the key under which the object is looked up and registered in
    // shared memory; path must have room for FNAME_MAX bytes.
    get_last_exploded_fname(path, FNAME_MAX);
    Stream *stream = dd_open_dump(path);
    if (stream != nullptr && stream_fstat(stream, status) != 0) {
        sclose(stream);
        return nullptr;
    }
    return stream;
}

bool is_new_name(const char *file_name, size_t after) {
    // The length test keeps file_name + after inside the string; the characters before that point
    // are not searched.
    return strlen(file_name) > after && strstr(file_name + after, ".new") != nullptr;
}

// Runs f with the current dictionary's mode bits.
template <typename F>
auto in_mode1(F f) {
    int saved = DD_info.flags;
    DD_info.flags = (DD_info.flags & ~DDI_MODE_BITS) | DDI_MODE1;
    // The remembered list and table may belong to the previous mode, so they are dropped on
    // entering the mode and again after leaving it.
    dd_forget_last_list();
    dd_forget_last_table();
    auto result = f();
    DD_info.flags = saved;
    dd_forget_last_list();
    dd_forget_last_table();
    return result;
}

}  // namespace

// Returns 2 when shared memory already holds the list, -1 on failure, and otherwise the result of
// registering the new list. The package is taken from the second and third characters: "dtf" gives
// "tf".
extern "C" int ShmReadDDDomainList(const char *file_name) {
    if (file_name == nullptr || strlen(file_name) < 3 || is_new_name(file_name, 6) || DD_info.domains == nullptr)
        return -1;
    char package[3] = {file_name[1], file_name[2], '\0'};
    if (!dd_plain_name(package, 2)) return -1;
    char path[FNAME_MAX];
    struct stat status {};
    Stream *stream = open_for_loader(file_name, path, &status);
    if (stream == nullptr) return -1;
    return in_mode1([&]() {
        // Drops the entry held for this package first, so that the node linked below takes its
        // place.
        unlink_domain_list(package);
        auto *node = static_cast<dd_domain_node *>(dd_alloc(sizeof(dd_domain_node)));
        if (node == nullptr) {
            sclose(stream);
            return -1;
        }
        auto *shared = static_cast<dd_domain_list *>(ShmGetObjectByFN(path, &stream, &status, ShmGetPacComb()));
        if (shared != nullptr) {
            node->list = shared;
            // The key points into the list itself, so the list has to live as long as its node
            // stays linked.
            node->key = shared->package;
            hash_link(DD_info.domains, node);
            // The lookup was given the address of stream and may have changed it, so it is tested
            // before closing.
            if (stream != nullptr) sclose(stream);
            return 2;
        }
        auto *list = static_cast<dd_domain_list *>(dd_alloc(sizeof(dd_domain_list)));
        if (list == nullptr || !dd_fill_domain_list(list, stream, true)) {
            sclose(stream);
            return -1;
        }
        memcpy(list->package, package, 2);
        list->mode = DDI_MODE1;
        node->list = list;
        node->key = list->package;
        hash_link(DD_info.domains, node);
        sclose(stream);
        return ShmAddOrReplaceObject(ShmGetPacComb(), package, path, SHM_OBJ_DOMAIN_LIST, list, &status);
    });
}

extern "C" int ShmReadDDTable(const char *file_name) {
    if (file_name == nullptr || strlen(file_name) < 1 + DD_TABLE_NAME_LEN || is_new_name(file_name, 9) ||
        DD_info.tables == nullptr)
        return -1;
    char name[DD_TABLE_NAME_LEN + 1] = {};
    memcpy(name, file_name + 1, DD_TABLE_NAME_LEN);
    if (!dd_plain_name(name, DD_TABLE_NAME_LEN)) return -1;
    char path[FNAME_MAX];
    struct stat status {};
    Stream *stream = open_for_loader(file_name, path, &status);
    if (stream == nullptr) return -1;
    return in_mode1([&]() {
        auto *head = static_cast<dd_shm_table *>(ShmGetObjectByFN(path, &stream, &status, ShmGetPacComb()));
        // One dump can have several objects, each built with its own set of domain lists. An
        // object can be reused only if every list it was built with is the very one found now;
        // addresses are compared, not contents.
        for (dd_shm_table *object = head; object != nullptr; object = object->next) {
            bool fits = true;
            for (dd_domain_list **list = object->lists; list != nullptr && *list != nullptr && fits; ++list)
                fits = read_domain_list((*list)->package) == *list;
            if (fits) {
                if (stream != nullptr) sclose(stream);
                return 2;
            }
        }
        auto *table = static_cast<_dd_table *>(dd_alloc(sizeof(_dd_table)));
        dd_table_node node{};
        if (table == nullptr) {
            sclose(stream);
            return -1;
        }
        memcpy(table->name, name, DD_TABLE_NAME_LEN);
        table->flags = DDI_MODE1;
        node.table = table;
        node.key = table->name;
        // The node lives on this stack frame and is linked only so that lookups during the read
        // can find the unfinished table. It must be unlinked before returning, and the remembered
        // tables dropped, or they would point at a dead frame.
        hash_link(DD_info.tables, &node);
        int read = dd_read_table(stream, table);
        hash_unlink(DD_info.tables, &node);
        dd_forget_last_table();
        dd_forget_found_tables();
        sclose(stream);
        if (read < 0) return -1;
        // Collects each domain list once, however many columns use it; the fit test above compares
        // these lists on a later load.
        std::vector<dd_domain_list *> lists;
        for (int i = 0; i < table->ncolumns; ++i) {
            const _dd_column &c = table->columns[i];
            if (c.type == DD_COMBINED) continue;
            dd_domain_list *list = dd_list_of_domain(c.domain);
            if (list != nullptr && std::find(lists.begin(), lists.end(), list) == lists.end()) lists.push_back(list);
        }
        auto *object = static_cast<dd_shm_table *>(dd_alloc(sizeof(dd_shm_table)));
        // The extra slot is the null that ends the list; it is not written here, so it depends on
        // dd_alloc returning zeroed memory.
        auto **saved = static_cast<dd_domain_list **>(dd_alloc(static_cast<long>((lists.size() + 1) * sizeof(void *))));
        if (object == nullptr || saved == nullptr) return -1;
        std::copy(lists.begin(), lists.end(), saved);
        object->table = table;
        object->lists = saved;
        if (head != nullptr) {
            // A further variant goes in behind the head, so the registered object stays the same
            // and needs no new registration.
            object->next = head->next;
            head->next = object;
            return 0;
        }
        return ShmAddOrReplaceObject(ShmGetPacComb(), name, path, SHM_OBJ_TABLE_DEFINITION, object, &status);
    });
}
