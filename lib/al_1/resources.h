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

AlResource *al_add_resources(AlResource *table);
int al_loadres(const char *file);
// Number of lines set, or -1 when the file does not open or the program name is unknown.
int al_load_specified_res(const char *file, AlResource *table);
void al_load_default_res(void);

int al_setres(AlResource *row, const char *text, int convert);
int al_setres_by_name(const char *name, const char *text, int convert);
AlResource *al_findres_by_name(const char *name, int by_environment);
AlResource *al_findres_by_name_from_resrange(AlResource *table, const char *name, int by_environment);
int al_getres_by_name(const char *name, char *buffer);
int al_getres_by_name_from_resrange(AlResource *table, const char *name, char *buffer);
int get_envvar_name(const AlResource *row, char *buffer);
const char *get_envvar_value(const AlResource *row);
long ascii_to_long(const char *text, uint32_t flags);
char *cvt_class_name(char *class_name, const char *program);
char *res_tolower(char *text);

int al_setres_mutfun(const char *name, AlResChangeFn function, AlResource *table);
int al_updreses_by_comstring(const char *command, AlResource *table);
int al_updres_by_name(const char *name, const char *text, int op, int unused, int by_environment);
int al_updres_by_res(AlResource *row, const char *text, int op, int convert);
int al_addres_reserved(const AlResource *row, AlResource *table);

void al_dump_res(void);
void dump_resources(void);

}  // extern "C"
