// The SQL engine's tuning: five database-client resources and two environment switches.
#pragma once

#include "sql/include/SQLBasicTypes.h"

class SQLResource {
public:
    static int kelo_sql_trace();
    static int kelo_sql_stmt_cache_size();
    static int kelo_sql_cacherows();
    static int kelo_sql_soft_close_delay();
    static int kelo_sql_commu_buffer_rows();  // the resource rds_full

    // Decided once per process, at the first call.
    static Bool USE_CHAR_LENGTH();         // false when KELO_SQL_CLB is a non-zero number
    static Bool USE_COMBO_OPTIMIZATION();  // false when DISABLE_COMBO_OPTIMIZATION is a non-zero number

    // True unless the variable holds text whose leading decimal digits give a value other than 0.
    static Bool SwitchFromEnvironment(const char *variable);
};
