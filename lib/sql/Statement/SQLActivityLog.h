// The activity log's SQL actions as the statement layer reports them. Until the activity
// log joins the process, the defaults here record nothing and report the log as off.
#pragma once

extern "C" {
// The mask of the record type (4: SQL actions); 0 when nothing is recorded.
int vorp_get_state(int type);
void vorp_sql_action_start(unsigned queryId, int action, int unused1, int unused2);
void vorp_sql_action_end(unsigned queryId, int action);
// text must stay valid until the info record is written.
void vorp_sql_info(unsigned queryId, unsigned transactionId, const char *text);
}
