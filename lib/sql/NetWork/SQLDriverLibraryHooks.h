// The questions an in-process driver library answers for the optimiser and the native
// statement builder: four hooks that the library loader fills from the library's entries,
// and the forwarding functions the program calls. A hook still null when its function is
// called means the program reached a path only such a driver may reach: it stops.
#pragma once

struct _qp_operand;
struct DriverLibraryEntries;
class SQLRSNatStatementFactory;

constexpr int kSingleRowTableNameSize = 256;

extern "C" {
extern int (*Vozizada_supports_operator)(int op, _qp_operand *left, _qp_operand *right);
extern const void *(*Vozizada_get_server_property)(void);
extern void (*Vozizada_get_single_row_table_name)(char *buffer);

int dbs_supports_operator(int op, _qp_operand *left, _qp_operand *right);
// The library's server-property record (it stays the library's).
const void *dbs_get_server_property(void);
// The library writes the name of a table that always has one row into the 256-byte buffer;
// the terminator is forced.
void dbs_get_single_row_table_name(char *buffer);
}

extern SQLRSNatStatementFactory *(*ComboGetSQLRSNatStatementFactory)();

// Stores the six hook entries of an attached library: these four, the fetch factory and the
// logger hook (installed as the loader's driver_library_hooks).
void SQLDriverLibraryStoreHooks(const DriverLibraryEntries *entries);

