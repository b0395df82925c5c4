// Role files (lib/roles/db and lib/roles/session) read line by line, and per role type the
// list of loaded roles with their permission tables.
#pragma once

#include <cstdio>

struct HashTbl;

// Role types.
enum RoleType { ROLE_TYPE_SESSION = 0, ROLE_TYPE_TABLE = 1, ROLE_TYPE_COUNT = 2 };
// Modes of role_read_perm_line and rpl_get_role.
enum RoleReadMode { ROLE_FIRST = 1, ROLE_NEXT = 2 };
// Size fill_role_path writes at most, terminator included.
constexpr int ROLE_PATH_MAX = 1024;
// Bit of DEBUG_LEVEL that traces roles and permissions.
constexpr int ROLE_TRACE_BIT = 0x20000000;

// One loaded role.
struct roleT {
    roleT *next;
    const char *name;  // the caller's text
    int type;
    HashTbl *perms;
};

// One permission line: freeable copies; cond is null when the line has none.
struct RolePermLine {
    char *object;
    char *perm;
    char *cond;
};

typedef int (*RolePrintFn)(FILE *stream, const char *format, ...);
typedef void (*RoleReleaseFn)(void *data);

extern "C" {

int fill_role_path(int type, const char *role, char *buffer);
int role_open(int type, const char *role);
int role_close(void);
int role_read_subroles(const char *role, char **subroles);
int role_read_perm_line(int mode, RolePermLine *record);
void role_free_perm_line(RolePermLine *record);

int rpl_init_role_type(int type);
int rpl_new_role(int type, const char *name, roleT **role);
void rpl_destroy_role(roleT *role, RoleReleaseFn release);
int rpl_add_perm(roleT *role, const char *name, void *data);
void *rpl_get_perm_from_role(roleT *role, const char *name);
roleT *rpl_get_role(int type, int mode);
void rpl_print_roles(int type);
void rpl_print_function(RolePrintFn function);
void rpl_print_role(const roleT *role, const char *message, const char *data);
void rpl_print_perm(const char *name, const char *field);
void rpl_print_line(int count, const char *text);

}  // extern "C"
