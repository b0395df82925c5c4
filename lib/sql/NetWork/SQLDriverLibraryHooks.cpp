// The driver-library hooks and their forwarding functions.
#include "sql/NetWork/SQLDriverLibraryHooks.h"

#include "sql/Abort/SQLAbort.h"
#include "sql/RowSource/Native/SQLRSNatStatementFactory.h"

extern "C" {
int (*Vozizada_supports_operator)(int, _qp_operand *, _qp_operand *) = nullptr;
void *(*Vozizada_get_server_property)(void *) = nullptr;
const char *(*Vozizada_get_single_row_table_name)(void) = nullptr;

int dbs_supports_operator(int op, _qp_operand *left, _qp_operand *right) {
    if (Vozizada_supports_operator == nullptr)
        SQL_ABORT("Function pointer 'Vozizada_supports_operator' should not be NULL");
    return Vozizada_supports_operator(op, left, right);
}

void *dbs_get_server_property(void *context) {
    if (Vozizada_get_server_property == nullptr)
        SQL_ABORT("Function pointer 'Vozizada_get_server_property' should not be NULL");
    return Vozizada_get_server_property(context);
}

const char *dbs_get_single_row_table_name(void) {
    if (Vozizada_get_single_row_table_name == nullptr)
        SQL_ABORT("Function pointer 'Vozizada_get_single_row_table_name' should not be NULL");
    return Vozizada_get_single_row_table_name();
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
// its own entry of this name for the loader to bind.
__attribute__((visibility("hidden"))) SQLRSNatStatementFactory *getSQLRSNatStatementFactory() {
    return SQLRSNatStatementFactory::Instance();
}
