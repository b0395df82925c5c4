// The driver-library hooks and their forwarding functions.
#include "sql/NetWork/SQLDriverLibraryHooks.h"

#include "nw_1/driver_library.h"
#include "sql/Abort/SQLAbort.h"
#include "sql/RowSource/Native/SQLRSNatStatementFactory.h"
#include "sql/RowSource/SQLRSComboFetch.h"

extern "C" {
int (*Vozizada_supports_operator)(int, _qp_operand *, _qp_operand *) = nullptr;
const void *(*Vozizada_get_server_property)(void) = nullptr;
void (*Vozizada_get_single_row_table_name)(char *) = nullptr;

int dbs_supports_operator(int op, _qp_operand *left, _qp_operand *right) {
    if (Vozizada_supports_operator == nullptr)
        SQL_ABORT("Function pointer 'Vozizada_supports_operator' should not be NULL");
    return Vozizada_supports_operator(op, left, right);
}

const void *dbs_get_server_property(void) {
    if (Vozizada_get_server_property == nullptr)
        SQL_ABORT("Function pointer 'Vozizada_get_server_property' should not be NULL");
    return Vozizada_get_server_property();
}

void dbs_get_single_row_table_name(char *buffer) {
    if (Vozizada_get_single_row_table_name == nullptr)
        SQL_ABORT("Function pointer 'Vozizada_get_single_row_table_name' should not be NULL");
    Vozizada_get_single_row_table_name(buffer);
    buffer[kSingleRowTableNameSize - 1] = '\0';
}
}

SQLRSNatStatementFactory *(*ComboGetSQLRSNatStatementFactory)() = nullptr;

SQLRSNatStatementFactory *SQLRSNatStatementFactory::Instance() {
    if (ComboGetSQLRSNatStatementFactory == nullptr)
        SQL_ABORT("Method SQLRSNatStatementFactory::Instance not implemented (and not rerouted through combo)");
    return ComboGetSQLRSNatStatementFactory();
}

// The program's own counterpart of the library's entry, which nothing calls. Hidden, and
// declared nowhere else, so that a library including the factory's header still exports
// its own entry of this name for the loader to bind. Windows has no hidden symbols: there the
// library's own definition wins over the program's export when the library links.
#ifdef _WIN32
#define PROGRAM_ONLY
#else
#define PROGRAM_ONLY __attribute__((visibility("hidden")))
#endif
PROGRAM_ONLY SQLRSNatStatementFactory *getSQLRSNatStatementFactory() { return SQLRSNatStatementFactory::Instance(); }

void SQLDriverLibraryStoreHooks(const DriverLibraryEntries *entries) {
    ComboFetchFactory = entries->newSQLRSFetch;
    CombosetSQLLogger = entries->setSQLLogger;
    ComboGetSQLRSNatStatementFactory = entries->getSQLRSNatStatementFactory;
    Vozizada_supports_operator = entries->dbs_supports_operator;
    Vozizada_get_server_property = entries->dbs_get_server_property;
    Vozizada_get_single_row_table_name = entries->dbs_get_single_row_table_name;
}

namespace {
// The loader hands every library it attaches to the engine's hooks.
const bool hooksInstalled = (driver_library_hooks = SQLDriverLibraryStoreHooks, true);
}  // namespace
