// The lost-connection path: a broken channel, or a driver answer that breaks the protocol.
#include <cstdlib>

#include "al_1/emergency.h"
#include "al_1/log.h"
#include "al_1/stream.h"
#include "nw_1/answer_wait.h"
#include "nw_1/ipc.h"

extern "C" {

void detach_on_io_error(ipc_connect *c) {
    if (!c || (c->flags & IPC_TOLERATE_ERRORS)) return;
    if (c->death_callback) c->death_callback(c->input, c->death_argument);
    if (c->flags & IPC_SERVER) {
        sclose(c->input);
        sclose(c->output);
        do_emergency();
        exit(0);
    }
    do_emergency();
    exit(1);
}

int ipc_protocol_error(Stream *stream, const char *what) {
    ipc_connect *c = ipc_connection_of(stream);
    // A driver given up at a deadline: its answer was not read on purpose, and the connection
    // is ended once the statement has answered its time-out.
    if (c && c == ipc_stalled_connection()) return -1;
    LOG_MESG("IPC", LOG_DEST_FILE, "Connection to server lost: protocol error: %s", what);
    if (c) detach_on_io_error(c);
    return -1;
}

}  // extern "C"
