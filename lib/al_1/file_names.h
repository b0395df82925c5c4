// Logical file names: variable expansion, ';' alternatives, remote names and kind names
// resolved through the installation's definitions files.
#pragma once

#include <cstddef>
#include <string>

struct Stream;

// Size of every path buffer this layer writes into.
#define FNAME_MAX 1024
// Longest candidate remembered in an explosion context (without terminator).
#define FNAME_LAST_MAX 255

// Kind codes of logical names.
enum FnameKind : int {
    FNAME_OBJ = 0x01,
    FNAME_FORM = 0x02,
    FNAME_MENU = 0x04,
    FNAME_BRDD = 0x08,
    FNAME_SRC = 0x10,
    FNAME_AUD = 0x20,
    FNAME_TABL = 0x40,
    FNAME_ADDF = 0x80,
};

// Options of init_filepath.
enum FnameDefinitionsOption : int {
    FNAME_DEFS_COMPANY_FIELD = 1,
    FNAME_DEFS_NO_REMOTE = 2,
    FNAME_DEFS_UNKNOWN_EMPTY = 4,
};

struct FnameDefinitions;

// One iteration over the candidates of a name; zero it before the first call.
struct FnameExplodeContext {
    int initialised;
    int no_log, no_syslog, no_fdlog;
    int company;
    char package[32];
    size_t position;  // offset of the next alternative in the name
    char alternative[FNAME_MAX];
    int started;
    int kind;
    char host[32];
    int produced;
    FnameDefinitions *definitions;
    char last[FNAME_LAST_MAX + 1];
    size_t name_part;  // offset of the name after the kind prefix in the alternative
};

typedef const char *(*DynamicPathElementsFn)(int position, void *argument);

// _expand_fname without a length limit, for callers with long texts.
int expand_file_name(const char *name, std::string &out, int options);

extern "C" {

// Writes the next candidate of name into out (FNAME_MAX bytes) and returns 1; 0 when none is
// left (an exhausted name is logged unless its prefixes silence it). The caller zeroes the
// context before the first call and keeps it between calls; finish non-zero ends at once.
int _explode_fname(const char *caller, const char *name, char *out, int finish, FnameExplodeContext *context);

// Variables only: 0 unknown variable or unclosed "${", 1 done, 2 "${DYN_PATH_ELEMS}" left in place.
int expand_fname(const char *name, char *out);
int expand_fname_ex(const char *name, char *out, int argument_slot);
// Option bit 0: roots of the argument slot; bit 1: unknown variables expand to nothing.
int _expand_fname(const char *name, char *out, int options);

// The candidate-th path (from 1) of a kind name into out (FNAME_MAX bytes): 1, or 0 when
// there is no such candidate. A name with '/' or of no known form is its own one candidate;
// a host or a remote definitions root gives one name for the remote side.
int explode_name(FnameDefinitions *definitions, const char *name, char *out, int kind, int candidate, int company,
                 const char *host);
// The first candidate of an audit name or table name into out (FNAME_MAX bytes): 1, or 0.
int explode_aname(const char *audit_name, char *out, int company);
int explode_tname(const char *table_name, char *out);

// Definitions files; each returns 0, or -1 when the file cannot be read. *definitions
// receives the loaded definitions, which the runtime keeps (and the caller never frees).
int load_filedev(FnameDefinitions **definitions, const char *package);
int load_auditdev(FnameDefinitions **definitions, const char *file_word);
int init_filepath(FnameDefinitions **definitions, const char *file_name, int options);
int init_filepath_s(FnameDefinitions **definitions, Stream *stream, int options);

// Selects the path list of a name: 1, or 0 when the definitions have none for it. find_path
// then writes its directories one by one into out (FNAME_MAX bytes; next 0 selects the name
// first), '#' replaced by the company number, "__SKIPDIR__" entries (and with skip_empty
// empty ones) left out: 1, or 0 when the list is done. One process-wide cursor.
int init_path(const char *name, FnameDefinitions *definitions, int company);
int find_path(const char *name, char *out, int next, FnameDefinitions *definitions, int company, int skip_empty);

// The source of "${DYN_PATH_ELEMS}": the callback when set, else getvar "DYN_PATH_ELEMS" (may be null).
void set_dynamic_path_elements_callback(DynamicPathElementsFn function);
const char *get_dynamic_path_elements(int position, void *argument);

// The first candidate of the logical name (al_full_object_name: of "F_OBJ:" object) that
// opens for reading, into out (cut to size - 1 bytes, "" when none): 1, or 0 when none opens.
int al_full_object_name(const char *object, char *out, int size);
int _find_object(const char *logical_name, char *out, int size);
// 1 when the object is found, else 0.
int al_object_avail(const char *object);

}  // extern "C"
