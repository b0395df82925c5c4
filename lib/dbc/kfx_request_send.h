// What the request operations share: one round trip of commu on a session's or server's
// driver, and the missing-dictionary loop of an answer with 513.
#pragma once

struct _kfx_server;
struct _kfx_session;

// One round trip of the request in commu (filled by the caller, which traces it). 0 or -1.
int kfx_send_to_server(_kfx_server *server);
// While the answer in commu is 513: traces the list under name, sends the dictionaries and
// sends the request again; at most KFX_DD_ROUNDS_MAX rounds, then 513. 0 when the last
// answer was 0, else -1.
int kfx_resolve_missing(_kfx_session *session, const char *name);
// True for a session on an audit driver.
bool kfx_is_audit_session(const _kfx_session *session);
