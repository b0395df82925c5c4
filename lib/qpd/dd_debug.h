// Text dumps of the loaded dictionary for diagnosis; they change nothing.
#pragma once

#include "qpd/dd_records.h"

struct HashTbl;

typedef void (*DdOutFn)(const char *text);

extern "C" {

// Keeps out for d_out, then writes every loaded table and domain list through it.
void dict_debug(DdOutFn out);
// Formats (at most 4095 bytes) and hands the text to the kept function; nothing without one.
void d_out(const char *format, ...) __attribute__((format(printf, 1, 2)));
void debug_file(HashTbl *tables);
void debug_domain(HashTbl *domains);
// On standard error: a list's enumeration and set constants; a table's relations.
void print_enums(const dd_domain_list *list);
void print_rela(const _dd_table *table);

}  // extern "C"
