// The questions an in-process driver library answers for the optimiser and the native
// statement builder: four hooks that the library loader fills from the library's entries,
// and the forwarding functions the program calls. A hook still null when its function is
// called means the program reached a path only such a driver may reach: it stops.
#pragma once

struct _qp_operand;
class SQLRSNatStatementFactory;

extern "C" {
extern int (*Vozizada_supports_operator)(int op, _qp_operand *left, _qp_operand *right);
extern void *(*Vozizada_get_server_property)(void *context);
extern const char *(*Vozizada_get_single_row_table_name)(void);

int dbs_supports_operator(int op, _qp_operand *left, _qp_operand *right);
void *dbs_get_server_property(void *context);
const char *dbs_get_single_row_table_name(void);
}

extern SQLRSNatStatementFactory *(*ComboGetSQLRSNatStatementFactory)();
