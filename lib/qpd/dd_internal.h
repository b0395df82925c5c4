// What the dictionary's own files share: its memory, the mode bits, the readers and the
// internal domains. Not for callers outside lib/qpd.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "qpd/dd_load.h"

// Memory of the dictionary (DD_info's allocator); null, with kfx_errno 501, when it fails.
void *dd_alloc(long size);
// A copy of n bytes of text carved from the string blocks; "" is DD_info.empty.
char *dd_strsave(const char *text, size_t n);
inline char *dd_strsave(const std::string &text) { return dd_strsave(text.data(), text.size()); }

int dd_mode_bits();
void dd_forget_last_table();
// Forgets every table found (a node left the hash, or the dictionary starts again).
void dd_forget_found_tables();
void dd_forget_last_list();
// The process's domains of _dlock and _compnr, made on first use.
dd_domain *dd_dlock_domain();
dd_domain *dd_compnr_domain();

// Readers: 0, or -1 with the message logged (the caller discards the record).
int dd_read_table(Stream *stream, _dd_table *table);
int dd_count_domains(Stream *stream);
// Fills up to count domains; returns how many the dump held. share_file: constant texts are
// shared with earlier domains of the same file (loading into shared memory).
int dd_read_domains(Stream *stream, int count, dd_domain *domains, bool share_file);
void dd_sort_domains(dd_domain *domains, int count);
// Compiles a domain's range expression; null when the text is empty.
yy_expr_code *dd_compile_range(const dd_domain *domain, const char *text);

// A table or package name that may become part of a dump file name: letters, digits, '_'.
bool dd_plain_name(const char *name, size_t length);
// Loads the table into an existing hash node and links it; used by ddtable and the loader.
dd_domain_list *dd_list_of_domain(const dd_domain *domain);
// Links a loaded table's references in both directions (step after loading).
void dd_link_references(dd_table_node *node);
// Opens a dump only when it is a regular file; null otherwise.
Stream *dd_open_dump(const char *name);
// Reads an open domain dump into list (sorted by name); false when memory fails.
bool dd_fill_domain_list(dd_domain_list *list, Stream *stream, bool share_file);

// Binary search of n records sorted by the column part of name_of(record); null when absent.
template <typename Record, typename NameOf>
Record *dd_search_by_part(Record *records, int n, const char *part, NameOf name_of) {
    int low = 0, high = n - 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int c = strcmp(name_of(records[middle]) + DD_TABLE_NAME_LEN + 1, part);
        if (c == 0) return &records[middle];
        if (c < 0)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return nullptr;
}
