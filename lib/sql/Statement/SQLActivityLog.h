// The activity log's SQL actions as the statement layer reports them. Until the activity
// log installs its own, the entries record nothing and report the log as off.
#pragma once

struct SQLActivityLog {
    // The mask of the record type (4: SQL actions); 0 when nothing is recorded.
    int (*get_state)(int type);
    void (*action_start)(unsigned queryId, int action, int unused1, int unused2);
    void (*action_end)(unsigned queryId, int action);
    // text is copied.
    void (*info)(unsigned queryId, unsigned transactionId, const char *text);
};

extern "C" SQLActivityLog sql_activity_log;
