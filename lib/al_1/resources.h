// Typed settings: resource tables chained into the process, assigned from resource files,
// the environment and command strings.
#pragma once

#include <cstdint>

struct AlResource;
typedef void (*AlResConversionFn)(AlResource *row, const char *text);
typedef int (*AlResChangeFn)(void);

// One row of a resource table; a row whose name is null or empty ends the table.
struct AlResource {
    const char *name;
    void *variable;
    uint32_t flags;
    int32_t maximum;  // fixed text: buffer size with terminator
    const char *default_text;
    AlResConversionFn conversion;
    const char *envvar;  // null: the name in upper case; "": none
    AlResChangeFn change;
};

enum AlResFlags : uint32_t {
    RES_CHAR = 0x1,
    RES_SHORT = 0x2,
    RES_INT = 0x4,
    RES_LONG = 0x8,
    RES_FLOAT = 0x10,
    RES_DOUBLE = 0x20,
    RES_TEXT = 0x40,
    RES_STRING = 0x80,
    RES_BYTE = 0x200,
    RES_TYPE_MASK = 0x2ff,
    RES_CONVERSION = 0x100,
    RES_OCTAL = 0x400,
    RES_HEX = 0x800,
    RES_LITERAL = 0x1000,
    RES_ENVVAR = 0x2000,
    RES_SET = 0x4000,
    RES_CHANGEABLE = 0x8000,
    RES_RESERVED = 0x10000,
    RES_EXPORT = 0x20000,
    RES_EXPORT_WHEN_SET = 0x40000,
    RES_OWN_EXPORT = 0x80000,
};

// Most tables one process may chain.
#define AL_MAX_RESOURCE_TABLES 5

extern "C" {

extern AlResource al_resources[];
extern AlResource al_bootstrap_resources[];

// Chains a table (kept by pointer: it must live as long as the process) and sets each row
// to its default unless already set. Returns table, also when it is already chained; a
// full chain (AL_MAX_RESOURCE_TABLES) is logged and the table left out.
AlResource *al_add_resources(AlResource *table);
// al_load_specified_res into the chain, where names no table declares become new string
// rows (the undefined resources).
int al_loadres(const char *file);
// Loads a resource file ("@path" by name, else an installation file) for the program's
// class. With a table given, only that table is visible to the load: no other table and no
// undefined resource is read or changed. Number of lines set, or -1 when the file does not
// open or the program name is unknown.
int al_load_specified_res(const char *file, AlResource *table);
// Chains the runtime's table and loads lib/defaults/all and lib/defaults/<program>, once.
void al_load_default_res(void);

// Stores text (null: "") in the row's variable, converted by its type; a set environment
// variable of an RES_ENVVAR row wins. 0, or -1 for an unknown type or no memory (logged).
int al_setres(AlResource *row, const char *text, int convert);
// al_setres on the named row: -1 when no visible row has the name.
int al_setres_by_name(const char *name, const char *text, int convert);
// The row of that name (by_environment: of that environment variable name) in the chain,
// then in the undefined resources; null when none. The row stays the table's.
AlResource *al_findres_by_name(const char *name, int by_environment);
AlResource *al_findres_by_name_from_resrange(AlResource *table, const char *name, int by_environment);
// Writes the row's value as text into buffer (1024 bytes; a RES_TEXT or RES_STRING value
// must fit): 1; -1 for an unknown type. Unknown name: -1 (_from_resrange: 0).
int al_getres_by_name(const char *name, char *buffer);
int al_getres_by_name_from_resrange(AlResource *table, const char *name, char *buffer);
// The row's environment variable name into buffer (1024 bytes, cut to 1023): its length, 0 for none.
int get_envvar_name(const AlResource *row, char *buffer);
// The value of the row's environment variable, or null (none, or not set).
const char *get_envvar_value(const AlResource *row);
// text as a number: octal with RES_OCTAL, hexadecimal with RES_HEX, else decimal; 0 when none.
long ascii_to_long(const char *text, uint32_t flags);
// The program's class: its name in lower case without '.' and '*', into class_name (at
// least strlen(program) + 1 bytes). Returns class_name.
char *cvt_class_name(char *class_name, const char *program);
// Lower-cases text in place; returns it.
char *res_tolower(char *text);

// Makes the named row changeable at run time with a change function: 0, or -1 (logged)
// when no row of the table (or of the chain, for a null table) has the name.
int al_setres_mutfun(const char *name, AlResChangeFn function, AlResource *table);
// Applies "name=value name+bits name-bits ..." (values may be quoted) to changeable rows;
// with a table given only that table is visible. 0, or -1 when an assignment failed.
int al_updreses_by_comstring(const char *command, AlResource *table);
// One assignment (op '=', '+' bits on, '-' bits off) to a changeable row: 0, or -1 (logged)
// for an unknown or unchangeable row, or when its change function refuses (< 0).
int al_updres_by_name(const char *name, const char *text, int op, int unused, int by_environment);
int al_updres_by_res(AlResource *row, const char *text, int op, int convert);
// Copies row into the first reserved row of the table (or chain): 0 also when the name
// exists (logged, ignored); -1 when no reserved row is free.
int al_addres_reserved(const AlResource *row, AlResource *table);

// Lists every row as "class.name: default" on standard error.
void al_dump_res(void);
void dump_resources(void);

}  // extern "C"
