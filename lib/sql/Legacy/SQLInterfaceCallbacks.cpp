// The callbacks of the procedural SQL interface, their defaults and sql_init_func.
#include "sql/Legacy/SQLInterfaceCallbacks.h"

#include <cstdio>

#include "sql/Legacy/ClassicSqlSeam.h"
#include "sql/Legacy/SQLInterface.h"

namespace {

// Holds the function pointers through which the interface asks the caller for variables, delivers
// values and reports errors. sql_init_func replaces them one kind at a time, for all handles at
// once. Passing null puts the default back, so a call through these pointers needs no null check.
void notDefined(const char *function) { std::fprintf(stderr, "Function %s not defined\n", function); }

// Installs function (the default when null) into slot; the function installed before.
template <class Function>
SqlCallback exchange(Function &slot, SqlCallback function, Function fallback) {
    // Read before the slot is overwritten. The first installation of a kind returns the default
    // function, not null, so a caller can restore the earlier state by installing the returned
    // value.
    const SqlCallback previous = reinterpret_cast<SqlCallback>(slot);
    slot = function ? reinterpret_cast<Function>(function) : fallback;
    return previous;
}

}  // namespace

int default_callback_error(int, const char *) {
    notDefined("SQL_FUNC_ERROR");
    return 0;
}

// The null result makes sql_exec fail with HYL04 for an unbound parameter or select item.
void *default_callback_crt_extvar(const char *, unsigned char *, void **, int, int) {
    notDefined("SQL_FUNC_CRT_EXTVAR");
    return nullptr;
}

int default_callback_get_extvar(void *, void *, unsigned char *, int *) {
    notDefined("SQL_FUNC_GET_EXTVAR");
    return 0;
}

// The message appears once for each column and select-star table of a delivered row, and sql_fetch
// still returns 0.
void default_callback_put_extvar(void *, const void *, unsigned char, unsigned, int *) {
    notDefined("SQL_FUNC_PUT_EXTVAR");
}

void default_callback_where_used(const char *, int) { notDefined("SQL_WHERE_USED"); }

int default_callback_for_update(void) {
    notDefined("SQL_FUNC_FOR_UPDATE");
    return 0;
}

SqlErrorFn callback_error = default_callback_error;
SqlCrtExtvarFn callback_crt_extvar = default_callback_crt_extvar;
SqlGetExtvarFn callback_get_extvar = default_callback_get_extvar;
SqlPutExtvarFn callback_put_extvar = default_callback_put_extvar;
SqlWhereUsedFn callback_where_used = default_callback_where_used;
SqlForUpdateFn callback_for_update = default_callback_for_update;

SqlCallback sql_init_func(int kind, SqlCallback function) {
    // The classic processor receives each kind, also those without a slot here, and a null
    // function unchanged.
    classic_sql_seam.init_func(kind, function);
    switch (kind) {
        case SQL_CALLBACK_ERROR:
            return exchange(callback_error, function, default_callback_error);
        case SQL_CALLBACK_CRT_EXTVAR:
            return exchange(callback_crt_extvar, function, default_callback_crt_extvar);
        case SQL_CALLBACK_GET_EXTVAR:
            return exchange(callback_get_extvar, function, default_callback_get_extvar);
        case SQL_CALLBACK_PUT_EXTVAR:
            return exchange(callback_put_extvar, function, default_callback_put_extvar);
        case SQL_CALLBACK_WHERE_USED:
            return exchange(callback_where_used, function, default_callback_where_used);
        case SQL_CALLBACK_FOR_UPDATE:
            return exchange(callback_for_update, function, default_callback_for_update);
        default:
            return nullptr;
    }
}
