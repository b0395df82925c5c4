// Request traces: one line before each request and one after its answer (the attach and
// detach of a driver trace in their operations instead).
#include "dbc/dbc_trace.h"

#include <cstdio>

#include "dbc/dbc_commu.h"
#include "dbc/kfx_client.h"

namespace {

// Prints driver requests, their answers and raw bytes as lines on standard error.
// kfx_trace_request and kfx_trace_answer both append their details through fields, which chooses
// them by request code, so the two lines of a request can be matched by eye. Only kfx_trace_on
// looks at the debug bits; the printing functions write whenever they are called, so the test is
// left to the caller. Null texts are printed as empty.
const char *text(const char *t) { return t ? t : ""; }

const char *read_kind(int kind) {
    static const char *const names[] = {"READ_EQ", "READ_EQ_LOCK", "READ_EQ_REF_LOCK"};
    // Any kind outside 0 to 2, negative ones included, is shown as READ_RESTRICTED.
    return kind >= 0 && kind < 3 ? names[kind] : "READ_RESTRICTED";
}

// Each case starts its output with a blank, so it can follow the request's name or the result
// directly. A code without a case adds nothing.
void fields(const kfx_commu *r, bool answer) {
    switch (r->code) {
        case ATT_SESSION:
            fprintf(stderr, " s_id %d transaction '%s'", r->session_id, text(r->transaction_name));
            break;
        case DET_SESSION:
        case DD_INFO_TABLE:
            fprintf(stderr, " s_id %d", r->session_id);
            break;
        case EXE_TBL_CNTR:
            // Table name and company are run together, the company padded to three digits: table
            // abc in company 7 prints as abc007.
            fprintf(stderr, " on s_id %d (%s%03d) action %u arg %lu", r->session_id, text(r->table_name), r->company,
                    r->action, static_cast<unsigned long>(r->argument));
            break;
        case EXE_DB_CNTR:
            fprintf(stderr, " on s_id %d action %u notify %u %u %u", r->session_id, r->action, r->notify[0],
                    r->notify[1], r->notify[2]);
            break;
        case EXE_SESSION:
        case EXE_SYSTEM:
            fprintf(stderr, " s_id %d code %d length %d", r->session_id, r->exec_code, r->block_length);
            break;
        case SQL_MESSAGE:
            // The one case where the two lines differ: the statement's length before the request,
            // the answer's length after it.
            fprintf(stderr, " length %ld", answer ? r->sql_answer_length : r->sql_length);
            break;
        case EXE_UPDATE:
            fprintf(stderr, " s_id %d%s", r->session_id, r->update_continuation ? " continuation" : "");
            break;
        case EXE_ROW_CNTR:
            fprintf(stderr, " on s_id %d (%s%03d) %s key length %d row length %d", r->session_id, text(r->table_name),
                    r->company, read_kind(r->read_kind), r->key_length, r->row_length);
            break;
        case ALTER_TABLE:
            fprintf(stderr, " s_id %d (%s%03d) alteration %u", r->session_id, text(r->table_name), r->company,
                    r->alteration);
            break;
        case TOLVANI_SQL:
            fprintf(stderr, " view %d s_id %d", r->view_id, r->session_id);
            break;
        case EXE_BLOB:
            // The precision limits the read to KFX_BLOB_UUID_SIZE bytes, so the uuid needs no
            // terminator; a null one prints as nothing.
            fprintf(stderr, " (session %d, action %u, uuid %.*s, offset %u, data_size %u )", r->session_id, r->action,
                    r->uuid ? KFX_BLOB_UUID_SIZE : 0, text(r->uuid), r->blob_offset, r->data_size);
            break;
        default:
            break;
    }
}

}  // namespace

void kfx_trace_request(const kfx_commu *r) {
    fprintf(stderr, "-> %s:", text(kfx_request_name(r->code)));
    fields(r, false);
    fputc('\n', stderr);
}

// error is used only when ok is false. The fields follow in both cases, so a failed request can
// still be told by its session or table.
void kfx_trace_answer(const kfx_commu *r, bool ok, int error) {
    fprintf(stderr, "<- %s ", text(kfx_request_name(r->code)));
    if (ok)
        fputs("ok", stderr);
    else
        fprintf(stderr, "failed %d", error);
    fields(r, true);
    fputc('\n', stderr);
}

void kfx_trace_missing(const char *name, const unsigned char *list) {
    // The list opens with its entry count, high byte first: 00 00 00 0C announces 12 entries.
    int n = list[0] << 24 | list[1] << 16 | list[2] << 8 | list[3];
    fprintf(stderr, "%s: Some DD missing: %d:", name, n);
    for (int i = 0; i < n; ++i) {
        const unsigned char *e = list + 4 + i * KFX_DD_ENTRY_SIZE;
        // Breaks the line before entries 0, 10, 20 and so on, so the heading stands alone and 12
        // entries take two lines.
        if (i % 10 == 0) fputc('\n', stderr);
        // An entry is a name of up to eight bytes, perhaps without a NUL, and then a two-byte
        // company: 01 2C prints as 300.
        fprintf(stderr, "%.8s%03d ", reinterpret_cast<const char *>(e), e[8] << 8 | e[9]);
    }
    fputc('\n', stderr);
}

// Either source can switch a bit on, and neither can switch off what the other has set.
bool kfx_trace_on(int bit) { return ((KFX_DEBUG | kfx_debug_mask()) & bit) != 0; }

// Nothing is put between label and digits, so the label brings its own separator; bytes 0A FF
// print as 0aff.
void kfx_trace_bytes(const char *label, const unsigned char *bytes, int length) {
    fputs(label, stderr);
    for (int i = 0; i < length; ++i) fprintf(stderr, "%02x", bytes[i]);
    fputc('\n', stderr);
}
