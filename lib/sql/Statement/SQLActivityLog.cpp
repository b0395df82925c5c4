// What the statement layer's activity-log calls do while no activity log is installed.
#include "sql/Statement/SQLActivityLog.h"

SQLActivityLog sql_activity_log = {
    [](int) { return 0; },
    [](unsigned, int, int, int) {},
    [](unsigned, int) {},
    [](unsigned, unsigned, const char *) {},
};
