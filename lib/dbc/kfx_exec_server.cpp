// System requests to a driver (EXE_SYSTEM) with their traces.
#include <cstdio>

#include "al_1/kfx_errno.h"
#include "dbc/dbc_commu.h"
#include "dbc/kfx_server.h"
#include "nw_1/ipc.h"

// Sends one EXE_SYSTEM request through the shared commu record and returns the answer in the
// caller's block and length. A server without an input stream is attached first. On failure both
// arguments keep the request; on success without an answer only length changes, to 0.
extern "C" int kfx_do_exec_server(_kfx_server *server, int code, const unsigned char **block, int *length) {
    bool tracing = kfx_debug_mask() & 0x2;
    if (server->in == nullptr && attach_delayed_server(server) != 0) return -1;
    if (tracing)
        std::fprintf(stderr, "-> EXE_SYSTEM on server %p code %ld msglen %d (%.*s)\n", static_cast<void *>(server),
                     static_cast<long>(code), *length, *length, reinterpret_cast<const char *>(*block));
    commu = kfx_commu{};
    commu.code = EXE_SYSTEM;
    commu.exec_code = code;
    commu.block = *block;
    commu.block_length = *length;
    IpcStreams streams{server->in, server->out};
    if (client_commu(&streams) != 0) {
        if (tracing) std::fprintf(stderr, "<- EXE_SYSTEM error %d\n", kfx_errno);
        return -1;
    }
    // An unchanged block pointer means that the driver sent nothing back, so the request itself is
    // not taken for an answer.
    bool answered = commu.block != nullptr && commu.block != *block && commu.block_length > 0;
    *length = answered ? commu.block_length : 0;
    if (answered) *block = commu.block;
    if (tracing)
        std::fprintf(stderr, "<- EXE_SYSTEM answer len %d (%.*s)\n", *length, *length,
                     answered ? reinterpret_cast<const char *>(*block) : "");
    return 0;
}
