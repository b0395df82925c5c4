// Defaults of the activity log's SQL actions; the activity log overrides them when linked.
#include "sql/Statement/SQLActivityLog.h"

extern "C" {
__attribute__((weak)) int vorp_get_state(int) { return 0; }
__attribute__((weak)) void vorp_sql_action_start(unsigned, int, int, int) {}
__attribute__((weak)) void vorp_sql_action_end(unsigned, int) {}
__attribute__((weak)) void vorp_sql_info(unsigned, unsigned, const char *) {}
}
