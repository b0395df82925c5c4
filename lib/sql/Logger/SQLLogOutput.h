// Output functions of the SQL trace: formatting to standard error and the flag mask
// built from the resources kelo_sql_trace and kq_sql_trace.
#pragma once

void SQL_log(const char *format, ...) __attribute__((format(printf, 1, 2)));
bool SQL_log_is_open();
void SQL_init_logging();
long SQL_get_log_flags();
