// The result-set table, empty until the program installs the set library.
#include "dbc/dbc_rds.h"

DbcRds dbc_rds = {};

int dbc_rds_rows(const RDS *set) { return set && dbc_rds.row_count ? dbc_rds.row_count(set) : 0; }
