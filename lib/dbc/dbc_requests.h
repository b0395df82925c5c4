// The driver requests the session code sends, one function each, so that the request layer
// (the protocol codecs and the channel) plugs in under them. Each returns 0 or -1 with
// kfx_errno, as a driver request does.
#pragma once

#include <cstdint>

struct _kfx_server;
struct _kfx_session;

struct DbcRequests {
    int (*det_server)(_kfx_server *server);
    int (*det_session)(_kfx_session *session, int mode);
};

extern "C" DbcRequests dbc_requests;
