// The database client's functions as the agent client's default driver calls.
#include "sql/NetWork/SQLAgentDriverCalls.h"

#include "dbc/kfx_requests.h"
#include "dbc/kfx_server.h"

SQLAgentDriverCalls sqlAgentDriverCalls = {kfx_sql_get_server, kfx_sql_commu_packets, kfx_send_dd_to_server};
