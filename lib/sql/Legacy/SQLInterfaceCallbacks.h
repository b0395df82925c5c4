// The six process-wide callbacks of the procedural SQL interface, shared by every handle and
// by the classic processor; each starts as a default that says on standard error that the
// caller installed none.
#pragma once

#include "dbc/dbc_sql.h"

extern SqlErrorFn callback_error;
extern SqlCrtExtvarFn callback_crt_extvar;
extern SqlGetExtvarFn callback_get_extvar;
extern SqlPutExtvarFn callback_put_extvar;
extern SqlWhereUsedFn callback_where_used;
// Kind 9: stored and handed on to the classic processor; the engine never calls it.
typedef int (*SqlForUpdateFn)(void);
extern SqlForUpdateFn callback_for_update;

int default_callback_error(int line, const char *text);
void *default_callback_crt_extvar(const char *name, unsigned char *kind, void **out, int, int);
int default_callback_get_extvar(void *variable, void *cell, unsigned char *type, int *size);
void default_callback_put_extvar(void *variable, const void *data, unsigned char type, unsigned size, int *depth);
void default_callback_where_used(const char *name, int kind);
int default_callback_for_update(void);
