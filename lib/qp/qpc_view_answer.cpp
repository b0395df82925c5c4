// The driver's answer to a view message: rows into the view's result set, success, an error,
// or the dictionaries the driver lacks. Every count, length and image is checked as it is
// read; an answer that breaks them is a broken driver answer (kfx_errno 522).
#include <cstdint>

#include "al_1/stream.h"
#include "classic_sql.h"
#include "dbc/dbc_wire.h"
#include "qp_oper.h"
#include "qp_trace.h"
#include "qpc_view_messages.h"
#include "rds.h"

namespace {

// Turns one driver answer into a change of the view's state. tolvani_qpc_from_server reads the
// code byte first, and that code picks the reader that takes the remaining fields off the stream
// in their wire order. A reader returns -1 when a field cannot be read or breaks its bound, and
// touches result_state only after its fields are in. While stream tracing is on, codes, numbers
// and texts are also dumped as they are read.
bool tracing() { return (Qpc_debug & QP_TRACE_STREAM_FIELDS) != 0; }

bool read_u32(Stream *s, uint32_t *value) {
    if (!dbc_wire::get_u32(s, value)) return false;
    if (tracing()) qpdump(0, "(Bu4)%d ", static_cast<int32_t>(*value));
    return true;
}

int read_missing(unsigned char *area, Stream *s) {
    uint32_t n;
    if (!read_u32(s, &n)) return -1;
    if (area == nullptr) return dbc_wire::broken(s, "view answer names dictionaries nobody asked for");
    if (!dbc_wire::check_bound(s, n, DBV_DD_ENTRIES, "missing dictionaries")) return -1;
    // The count is checked against its bound before this product, which limits what is read into
    // the caller's area.
    int length = static_cast<int>(n) * DBV_DD_ENTRY_SIZE;
    if (!dbc_wire::get_bytes(s, area + 4, length)) return -1;
    if (tracing()) qpdump(0, "(M%d)%.*s ", length, length, reinterpret_cast<const char *>(area + 4));
    // The count goes in last, high byte first, in front of the entries: 258 becomes 0, 0, 1, 2. A
    // read that fails above leaves the old count in place.
    area[0] = static_cast<unsigned char>(n >> 24);
    area[1] = static_cast<unsigned char>(n >> 16);
    area[2] = static_cast<unsigned char>(n >> 8);
    area[3] = static_cast<unsigned char>(n);
    return 0;
}

int read_rows(DbView *view, Stream *s, int state) {
    if (view->result == nullptr || rds_read_from_sp(view->result, s) != 0)
        return dbc_wire::broken(s, "view answer with a broken set image");
    view->result_state = state;
    return 0;
}

int read_error(DbView *view, Stream *s) {
    uint32_t number;
    char text[DBV_ERROR_TEXT_SIZE];
    if (!read_u32(s, &number) || !dbc_wire::get_string(s, text, DBV_ERROR_TEXT_SIZE - 1, "view error text")) return -1;
    if (tracing()) qpdump(0, "(S)%s ", text);
    // An error that was read whole is a good answer: the function returns 0 and the caller learns
    // of the failure from DBV_FAILED.
    qpc_errno(static_cast<int>(number));
    qpc_errmsg("%s", text);
    view->result_state = DBV_FAILED;
    return 0;
}

}  // namespace

int tolvani_qpc_from_server(DbView *view, unsigned char *area, Stream *stream) {
    // With no view, or with its break or close queued, nothing is taken off the stream and the
    // result is 0.
    if (view == nullptr || view->send_state == DBV_BREAK_QUEUED || view->send_state == DBV_CLOSE_QUEUED) return 0;
    int code;
    if (!dbc_wire::get_u8(stream, &code)) return -1;
    if (tracing()) qpdump(0, "\n(T%d)%s ", code, qp_oper_trace_name(code));
    switch (code) {
        case DBV_RCV_DD_MISSING:
            return read_missing(area, stream);
        case DBV_RCV_FETCH_CONT:
            return read_rows(view, stream, DBV_MORE);
        case DBV_RCV_FETCH_END:
            return read_rows(view, stream, DBV_LAST);
        case DBV_RCV_SUCCESS:
            view->result_state = DBV_SUCCESS;
            return 0;
        case DBV_RCV_ERROR:
            return read_error(view, stream);
        default:
            return dbc_wire::broken(stream, "view answer with an unknown code");
    }
}
