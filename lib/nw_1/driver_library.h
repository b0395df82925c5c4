// In-process driver libraries: the ten entries the program binds by name in a library
// that a protocol-d driver-list entry names, their calling forms, and the loader d_attach.
//
// A library exports exactly these ten entries (C linkage, undecorated names) and its
// version function "get_lib<name>_version" (or "get_version"), binds its own symbols to
// itself, and takes everything else it uses (allocator, SQL engine classes and exceptions,
// SQLLogger, SQLDatabase, streams) from the program at load time. Its private copy of the
// chunk-stream module (ipc_dir.h) and of the shared-memory forwarders (al_1/shm.h) is what
// IpcDirSetCombo and AlShmSetCombo set.
#pragma once

#include "al_1/shm.h"
#include "nw_1/ipc.h"
#include "nw_1/ipc_dir.h"

struct _qp_operand;
struct SQLIndexHints;
class SQLLogger;
class SQLRSFetch;
class SQLRSNatStatementFactory;

// driver_init(0, 0, 0, 0): called once, after the two Set calls, before any request.
typedef void (*DriverInitFn)(int, int, int, int);
// driver_main_loop(connection, flags, size): called by the client after each request has
// been written and flushed (flags: the connection's flag word; size: the client's receive
// buffer size). Reads the whole request through dir_fd_read(connection, ...) and writes
// the whole answer through dir_fd_write(connection, ...) before it returns; 0, or non-zero
// when it could not answer (the client then finds no answer and fails the request).
typedef IpcMainLoopFn DriverMainLoopFn;
// setSQLLogger(logger): the program's SQLLogger instance, so the library traces into it.
typedef void (*DriverSetSQLLoggerFn)(SQLLogger *logger);
// newSQLRSFetch(table name, company number, index hints or null, ANSI flag 0/1, error out):
// a fetch row source of the library's table, owned by the caller; null with *error set
// (513: the library lacks the table's data dictionary; any other code: refused).
typedef SQLRSFetch *(*DriverNewSQLRSFetchFn)(const char *table, int company, const SQLIndexHints *hints, int ansi,
                                             int *error);
// getSQLRSNatStatementFactory(): the library's native statement factory.
typedef SQLRSNatStatementFactory *(*DriverNatStatementFactoryFn)(void);
// dbs_supports_operator(classic operator code, left, right): 0 when the library's database
// evaluates the operator on such operands.
typedef int (*DriverSupportsOperatorFn)(int op, _qp_operand *left, _qp_operand *right);
// dbs_get_single_row_table_name(buffer): writes the NUL-terminated name of a table that
// always has exactly one row into the caller's 256-byte buffer (the caller forces the
// terminator into the last byte afterwards).
typedef void (*DriverSingleRowTableNameFn)(char *buffer);
constexpr int DRIVER_SINGLE_ROW_TABLE_NAME_SIZE = 256;
// dbs_get_server_property(): the library's server-property record (owned by the library,
// valid while it is loaded; the program reads 32-bit words at fixed offsets).
typedef const void *(*DriverServerPropertyFn)(void);
// AlShmSetCombo(table): the program's 14 shared-memory functions, in the table's order.
typedef void (*DriverShmSetComboFn)(const ShmComboHooks *hooks);
// IpcDirSetCombo(read, write, close, clean): the program's chunk-stream functions.
typedef void (*DriverDirSetComboFn)(IpcReadFn read, IpcWriteFn write, IpcCloseFn close, IpcCleanFn clean);
// The library's version function: the text of a get_version selector (100, 0, 106 are compared).
typedef const char *(*DriverVersionFn)(int selector);

// The bound entries, in binding order (the order of their names in driver_library_entry_names).
struct DriverLibraryEntries {
    DriverInitFn driver_init;
    DriverMainLoopFn driver_main_loop;
    DriverSetSQLLoggerFn setSQLLogger;
    DriverNewSQLRSFetchFn newSQLRSFetch;
    DriverNatStatementFactoryFn getSQLRSNatStatementFactory;
    DriverSupportsOperatorFn dbs_supports_operator;
    DriverSingleRowTableNameFn dbs_get_single_row_table_name;
    DriverServerPropertyFn dbs_get_server_property;
    DriverShmSetComboFn AlShmSetCombo;
    DriverDirSetComboFn IpcDirSetCombo;
};
constexpr int DRIVER_LIBRARY_ENTRY_COUNT = 10;

// Receives the six hook entries of a library that passed the version check, before its
// AlShmSetCombo, IpcDirSetCombo and driver_init are called.
typedef void (*DriverLibraryHooksFn)(const DriverLibraryEntries *entries);

extern "C" {

// The ten entry names, in binding order.
extern const char *const driver_library_entry_names[DRIVER_LIBRARY_ENTRY_COUNT];

// The in-process attach (installed as ipc_library_attach): loads the entry's program once per
// process, binds and checks it, or reuses the library already loaded for the same server
// name. 0 with both streams of a new in-process connection (ComboStarted set), or -1 after
// logging under "ipc".
int d_attach(const ipc_server_info *entry, IpcStreams *streams, int mode, int extra_count, const char *const *extra);

// The entries of the loaded library, or null while none has been loaded completely.
const DriverLibraryEntries *d_attach_entries(void);

// Forgets the loaded library without unloading it (tests).
void d_attach_forget(void);

// Set by the SQL driver access: stores the hook entries into its hooks (null: not stored).
extern DriverLibraryHooksFn driver_library_hooks;

}  // extern "C"
