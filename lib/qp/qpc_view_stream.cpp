// Traced field writers of view messages.
#include "qpc_view_stream.h"

#include <cstring>

#include "al_1/stream.h"
#include "qp_oper.h"
#include "qp_trace.h"

namespace {

// The writers test this before they format anything, so an untraced message costs one flag test
// per field.
bool tracing() { return (Qpc_debug & QP_TRACE_STREAM_FIELDS) != 0; }

}  // namespace

int dbv_put_code(Stream *stream, int code) {
    // The trace shows the whole code while only its low byte is sent: 0x105 is traced as 261 and
    // goes out as 5.
    if (tracing()) qpdump(0, "\n(t%d)%s ", code, qp_oper_trace_name(code));
    return sputc(code & 0xff, stream) < 0 ? -1 : 0;
}

int dbv_put_bu1(Stream *stream, int value) {
    if (tracing()) qpdump(0, "(bu1)%d ", value & 0xff);
    return sputc(value & 0xff, stream) < 0 ? -1 : 0;
}

int dbv_put_bu2(Stream *stream, int value) {
    if (tracing()) qpdump(0, "(bu2)%d ", value & 0xffff);
    return w_short(stream, value & 0xffff);
}

int dbv_put_bu4(Stream *stream, uint32_t value) {
    // The cast makes the trace signed: 0xFFFFFFFF prints as -1 while the stream still gets the
    // unsigned value.
    if (tracing()) qpdump(0, "(bu4)%d ", static_cast<int32_t>(value));
    return w_bu4(stream, value);
}

int dbv_put_text(Stream *stream, const char *text) {
    if (tracing()) qpdump(0, "(s)%s ", text);
    // Counting the NUL means "abc" takes 4 bytes and an empty text still takes 1.
    long length = static_cast<long>(std::strlen(text)) + 1;
    return swrite_blok(text, length, stream) == length ? 0 : -1;
}

int dbv_put_block(Stream *stream, const void *bytes, int length) {
    if (tracing()) qpdump(0, "(m%d)%.*s ", length, length, static_cast<const char *>(bytes));
    // An empty block succeeds without touching the stream, but its trace has already been printed.
    if (length == 0) return 0;
    return swrite_blok(bytes, length, stream) == length ? 0 : -1;
}

void dbv_illegal_condition(int line) { qpdump(0, "Illegal condition at %s:%d\n", "lib/qp/qc_dbv", line); }
