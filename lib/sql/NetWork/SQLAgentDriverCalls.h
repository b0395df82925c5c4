// The database client's calls that the SQL agent client makes, as one replaceable table:
// a test scripts the driver's side of the exchange by putting its own functions in.
#pragma once

struct server_spec;
struct _kfx_session;
struct _kfx_server;

struct SQLAgentDriverCalls {
    // kfx_sql_get_server: the transaction's driver session for the chain; 0 or -1 (kfx_errno).
    int (*getServer)(server_spec *chain, int transaction, _kfx_session **session, _kfx_server **server, int flag);
    // kfx_sql_commu_packets: one SQL_MESSAGE exchange; the answer reaches the packet handler
    // before it returns. 0 or -1 (kfx_errno).
    int (*commuPackets)(_kfx_server *server, const unsigned char *bytes, long length);
    // kfx_send_dd_to_server: the dictionaries of n 10-byte entries; 0 or -1 (kfx_errno).
    int (*sendDictionaries)(_kfx_session *session, int n, const unsigned char *entries, int company);
};

// Starts as the database client's functions.
extern SQLAgentDriverCalls sqlAgentDriverCalls;
