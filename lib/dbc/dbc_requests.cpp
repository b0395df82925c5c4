// Without a request layer no driver is ever connected; a request then fails with 505.
#include "dbc/dbc_requests.h"


#include "al_1/kfx_errno.h"

namespace {
int noTransport() {
    kfx_errno = 505;
    return -1;
}
}  // namespace

DbcRequests dbc_requests = {
    [](_kfx_server *) { return noTransport(); },
    [](_kfx_session *, int) { return noTransport(); },
};
