// The caller's callbacks of the classic processor and the where-used parsing mode.
#pragma once

#include "al_1/mal.h"

// Callback codes of classic_sql_init_func.
enum QpcFuncCode : int {
    SQL_FUNC_ERROR = 1,
    SQL_STAR_EXPANSION = 3,
    SQL_CRT_EXTVAR = 5,
    SQL_GET_EXTVAR = 6,
    SQL_PUT_EXTVAR = 7,
    SQL_WHERE_USED = 8,
    SQL_FOR_UPDATE = 9,
};

// The generic function type of classic_sql_init_func; each code has its own signature.
typedef void (*QpcFunc)(void);
typedef void *(*QpcCrtExtvarFn)(const char *name, int *type, void *cursor_slot, int *flags, MalId id);
typedef int (*QpcGetExtvarFn)(void *var, void *value, int *type, int *length);
typedef void (*QpcPutExtvarFn)(void *var, const void *value, int type, int length, const void *info);
typedef void (*QpcWhereUsedFn)(const char *name, int kind);

struct QpcCallbacks {
    QpcCrtExtvarFn create_extvar;
    QpcGetExtvarFn get_extvar;
    QpcPutExtvarFn put_extvar;
    QpcWhereUsedFn where_used;
    int (*star_expansion)(void);
    int (*for_update)(void);
};

extern QpcCallbacks qpc_callbacks;
// 2 while a where-used parse runs, else 0.
extern int parse_mode;

// Where-used parsing: tables (kind 2) and columns (kind 3) go to the callback.
void qpc_where_used(const char *name, int kind);
// Where-used parsing: a host variable record (kind 1 INTO, 2 in an expression), collected
// until the parse ends.
void qpc_where_used_var(const char *name, int kind);
