// Resource accessors read the client's values; the switches read the environment once.
#include "sql/Resource/SQLResource.h"

#include <cstdlib>

#include "sql/Common/SQLRuntimeServices.h"

int SQLResource::kelo_sql_trace() { return SQLRuntime::ClientResources().kelo_sql_trace; }
int SQLResource::kelo_sql_stmt_cache_size() { return SQLRuntime::ClientResources().kelo_sql_stmt_cache_size; }
int SQLResource::kelo_sql_cacherows() { return SQLRuntime::ClientResources().kelo_sql_cacherows; }
int SQLResource::kelo_sql_soft_close_delay() { return SQLRuntime::ClientResources().kelo_sql_soft_close_delay; }
int SQLResource::kelo_sql_commu_buffer_rows() { return SQLRuntime::ClientResources().rds_full; }

Bool SQLResource::SwitchFromEnvironment(const char *variable) {
    const char *text = std::getenv(variable);
    // strtol saturates where atoi would wrap, so a large number never reads as 0.
    return text == nullptr || std::strtol(text, nullptr, 10) == 0;
}

Bool SQLResource::USE_CHAR_LENGTH() {
    static const Bool value = SwitchFromEnvironment("KELO_SQL_CLB");
    return value;
}

Bool SQLResource::USE_COMBO_OPTIMIZATION() {
    static const Bool value = SwitchFromEnvironment("DISABLE_COMBO_OPTIMIZATION");
    return value;
}
