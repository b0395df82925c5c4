// The procedural SQL interface as the database client calls it. lib/dbc sits under the SQL
// engine, so it reaches the engine's sql_ functions through this table, which the engine
// fills when it is linked in; until then every entry fails with kfx_errno 215.
#pragma once

struct QPCStatement;  // the statement handle of the SQL interface, opaque to the client

// The generic form in which callbacks travel through sql_init_func; each kind has its own
// signature below and is cast to and from this form.
typedef void (*SqlCallback)(void);

// Callback kinds of sql_init_func.
constexpr int SQL_CALLBACK_ERROR = 1;
constexpr int SQL_CALLBACK_STAR_EXPANSION = 3;  // kept by the classic processor only
constexpr int SQL_CALLBACK_CRT_EXTVAR = 5;
constexpr int SQL_CALLBACK_GET_EXTVAR = 6;
constexpr int SQL_CALLBACK_PUT_EXTVAR = 7;
constexpr int SQL_CALLBACK_WHERE_USED = 8;
constexpr int SQL_CALLBACK_FOR_UPDATE = 9;

// Kind 1: after every reported failure, with the diagnostic's line number (0 when none).
typedef int (*SqlErrorFn)(int line, const char *text);
// Kind 5: the caller's variable for a parameter or select item (kind byte 1) or a table of the
// select list (kind byte 2, out receives the caller's value of the table); null when unknown.
typedef void *(*SqlCrtExtvarFn)(const char *name, unsigned char *kind, void **out, int, int);
// Kind 6: the current value of an unbound input variable; 0 on success. Type 3: the int in
// the 8-byte cell, 5 the double, 6 a pointer to the bytes and size their length.
typedef int (*SqlGetExtvarFn)(void *variable, void *cell, unsigned char *type, int *size);
// Kind 7: one fetched column as row-buffer bytes (type code, size in bytes, depth record
// {depth, 0, 0}); for a table of the select list type 0, the lock mode as size, depth null.
typedef void (*SqlPutExtvarFn)(void *variable, const void *data, unsigned char type, unsigned size, int *depth);
// Kind 8: a table or column name of the statement while it is prepared with flag 0x008.
typedef void (*SqlWhereUsedFn)(const char *name, int kind);

// Buffer types of sql_wh_bind.
constexpr int SQL_BIND_INTEGER = 3;  // the int at the address
constexpr int SQL_BIND_DOUBLE = 5;   // the double at the address
constexpr int SQL_BIND_STRING = 6;   // bytes up to a NUL, at most length (all of them for a RAW parameter)
constexpr int SQL_BIND_RAW = 15;     // length bytes

// Flags of sql_parse.
constexpr int SQL_PARSE_QUIET = 0x001;
constexpr int SQL_PARSE_ANSI = 0x010;
constexpr int SQL_PARSE_CLASSIC = 0x040;
constexpr int SQL_PARSE_ENGINE = 0x400;

struct DbcSql {
    // A parsed statement, or null with kfx_errno (301 when nothing else said why).
    QPCStatement *(*parse)(char *text, int transaction, int flags);
    // Binds the first input parameter of that name (":1" is named "1"); 0 or -1.
    int (*wh_bind)(QPCStatement *statement, const char *name, int type, int length, const void *value);
    // Breaks an open result, resolves what is unbound and executes; 0 or -1.
    int (*exec)(QPCStatement *statement, int company);
    // 0 with one row handed to the put callback; -1 at the end (kfx_errno 111 when no row
    // came since the execute, else 110) or on failure.
    int (*fetch)(QPCStatement *statement);
    // Stops an open result; 0 or -1.
    int (*brk)(QPCStatement *statement);
    // Destroys the handle; 0 or -1.
    int (*close)(QPCStatement *statement);
    // Rows per set the engine asks of the driver; 0 or -1.
    int (*set_rds_full)(QPCStatement *statement, int rows);
    // Installs a process-wide callback; the one installed before (null for an unknown kind).
    SqlCallback (*init_func)(int kind, SqlCallback function);
    // The stored number and text of the last failure ("" when none); 0 or -1.
    int (*get_error)(QPCStatement *statement, int *error, char **text);
};

extern "C" DbcSql dbc_sql;
