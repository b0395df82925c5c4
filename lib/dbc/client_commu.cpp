// The request record, the codec tables and the round trip. A request is encoded into a
// staging stream first, so that an encoder failure leaves nothing on the driver's channel.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "al_1/chkpnt.h"
#include "al_1/kfx_errno.h"
#include "al_1/stream.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_trace.h"
#include "nw_1/answer_wait.h"
#include "nw_1/ipc.h"

namespace {

// Carries one request to a driver and decodes its answer, using an encoder and a decoder picked by
// request code. kfx_init_commu has to fill both tables first; callers then set up the global commu
// record and call client_commu. The request is encoded into memory, copied to the channel in one
// block and flushed, after which the decoder reads the reply into the same record. Failures return
// -1 with the cause in kfx_errno. The record and the staging buffer are shared, so requests run
// one at a time.
kfx_send_fn send_table[KFX_REQUEST_CODES];
kfx_get_fn get_table[KFX_REQUEST_CODES];
int debug_mask = 0;

// The handle is the address of the staging string. All bytes are taken, so the full length is
// returned.
long stage_write(intptr_t handle, const void *data, long length) {
    reinterpret_cast<std::string *>(handle)->append(static_cast<const char *>(data), static_cast<size_t>(length));
    return length;
}

int stage_close(intptr_t) { return 0; }

// The staging stream and the bytes it has taken.
struct Staging {
    std::string bytes;
    Stream *stream = nullptr;
};

// The stream is made once and kept for later requests; if that fails, the next call tries again.
Staging &staging(int kind_flags) {
    static Staging s;
    if (!s.stream)
        s.stream = screate_remote(reinterpret_cast<intptr_t>(&s.bytes), "w", 0, -1, nullptr, stage_write, nullptr,
                                  stage_close, nullptr);
    // The old kind bits are cleared before the channel's are put in, because one staging stream
    // serves channels of different kinds.
    if (s.stream) s.stream->flags = (s.stream->flags & ~SF_IPC_KIND_3) | (kind_flags & SF_IPC_KIND_3);
    return s;
}

const char *checkpoint_label() {
    // Static, so the returned pointer stays valid after the call.
    static std::string label;
    if (label.empty()) label = "db." + std::to_string(getpid());
    return label.c_str();
}

bool tracing() { return (debug_mask & KFX_DEBUG_REQUESTS) != 0; }

// The attach and detach of a driver trace with texts of their own, around their checks.
bool traced(const kfx_commu *r) {
    return tracing() && r->code != ATT_SERVER && r->code != DET_SERVER && !r->caller_traces;
}

// ATT_SESSION's answer names the server, which only the attaching operation knows.
bool answer_traced(const kfx_commu *r) { return traced(r) && r->code != ATT_SESSION; }

void trace_missing(const kfx_commu *r) {
    if (traced(r) && r->result == KFX_E_NO_DD && r->dd_missing)
        kfx_trace_missing(kfx_request_name(r->code), r->dd_missing);
}

}  // namespace

extern "C" {

kfx_commu commu;
unsigned char in_buf[KFX_IN_BUF_SIZE];

// One stem fills both slots, which keeps the encoder and decoder of a code paired.
#define KFX_CODEC(code, stem)                    \
    send_table[code] = client_send_commu_##stem; \
    get_table[code] = client_get_commu_##stem;

int kfx_init_commu(void) {
    KFX_CODEC(ATT_SERVER, attach_server)
    KFX_CODEC(DET_SERVER, detach_server)
    KFX_CODEC(ATT_SESSION, attach_session)
    KFX_CODEC(DET_SESSION, detach_session)
    KFX_CODEC(EXE_TBL_CNTR, exec_table)
    KFX_CODEC(EXE_DB_CNTR, exec_db)
    KFX_CODEC(EXE_SESSION, exec_session)
    KFX_CODEC(EXE_SYSTEM, exec_server)
    KFX_CODEC(DD_INFO_TABLE, ddinfo)
    KFX_CODEC(PERMISSION, permission)
    KFX_CODEC(SQL_MESSAGE, sql)
    KFX_CODEC(EXE_UPDATE, update)
    KFX_CODEC(EXE_ROW_CNTR, exec_row)
    KFX_CODEC(SEND_COMPNR, compnr)
    KFX_CODEC(AUDITCOLS, auditcols)
    KFX_CODEC(ALTER_TABLE, alter_table)
    KFX_CODEC(TOLVANI_SQL, tolvani_sql)
    KFX_CODEC(EXE_BLOB, exec_blob)
    const char *mask = getenv("KFX_DEBUG");
    // Base 0 accepts the C notations: "16", "0x10" and "020" all give 16. An unset variable gives
    // 0.
    debug_mask = mask ? static_cast<int>(strtol(mask, nullptr, 0)) : 0;
    return 0;
}

#undef KFX_CODEC

kfx_send_fn *client_send_commu_funcs(void) { return send_table; }
kfx_get_fn *client_get_commu_funcs(void) { return get_table; }

int kfx_debug_mask(void) { return debug_mask; }
void kfx_set_debug_mask(int mask) { debug_mask = mask; }

// Returns 0 only when the exchange worked and the driver reported result 0.
int client_commu(IpcStreams *streams) {
    kfx_commu *r = &commu;
    int code = r->code;
    // An empty slot means that no codec is registered for the code, which is also the case before
    // kfx_init_commu has run.
    if (!streams || !streams->input || !streams->output || code >= KFX_REQUEST_CODES || !send_table[code]) {
        kfx_errno = KFX_E_ILLEGAL_STATE;
        return -1;
    }
    ipc_connect *channel = ipc_connection_of(streams->output);
    if (channel && channel == ipc_stalled_connection()) {
        // Its answer to an earlier request may still come: nothing more goes to that driver.
        kfx_errno = KFX_E_LOST_CONNECTION;
        return -1;
    }
    r->inprocess = channel && (channel->flags & IPC_INPROCESS);
    if (traced(r)) kfx_trace_request(r);
    Staging &stage = staging(streams->output->flags);
    if (!stage.stream) {
        kfx_errno = KFX_E_MEMORY;
        return -1;
    }
    // The buffer outlives each call, so it must be empty before the encoder writes.
    stage.bytes.clear();
    int encoded = send_table[code](r, stage.stream);
    // Moves what the stream still buffers into bytes, so that the size below is complete. It also
    // runs after a failed encode; otherwise the remainder would end up in the next request.
    sflush(stage.stream);
    if (encoded != 0) {
        stage.bytes.clear();
        if (answer_traced(r)) kfx_trace_answer(r, false, kfx_errno);
        return -1;
    }
    long length = static_cast<long>(stage.bytes.size());
    long written = swrite_blok(stage.bytes.data(), length, streams->output);
    stage.bytes.clear();
    // The flush matters as much as the write: a request left in the output buffer would never be
    // answered.
    if (written != length || sflush(streams->output) != 0) {
        kfx_errno = KFX_E_LOST_CONNECTION;
        return -1;
    }
    ChkpntRec checkpoint;
    ChkpntStart(&checkpoint);
    // An in-process driver is run from here, so its loop has to be called between sending the
    // request and reading the answer.
    if (r->inprocess && channel->main_loop) channel->main_loop(channel, channel->flags, KFX_IN_BUF_SIZE);
    if (get_table[code](r, streams->input) != 0) {
        // A connection that became stalled during the wait is reported as a timeout. Later
        // requests on it are refused at the top with KFX_E_LOST_CONNECTION.
        if (channel && channel == ipc_stalled_connection()) kfx_errno = KFX_E_QUERY_TIMEOUT;
        if (answer_traced(r)) kfx_trace_answer(r, false, kfx_errno);
        return -1;
    }
    ChkpntStop(&checkpoint, checkpoint_label(), "DBC request type %2d: retval = %d", code, r->result);
    // The exchange itself worked, so the driver's own result becomes the error number; a nonzero
    // one still makes the call return -1.
    kfx_errno = r->result;
    trace_missing(r);
    if (answer_traced(r)) kfx_trace_answer(r, r->result == 0, r->result);
    return r->result == 0 ? 0 : -1;
}

}  // extern "C"
