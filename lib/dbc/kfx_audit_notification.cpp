// The transaction notification of the audit drivers: one kqaud110 row per table and company
// that an audited commit touched, buffered for the commit to send.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/tools_release.h"
#include "dbc/dbc_commu.h"
#include "dbc/dbc_trace.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_table.h"
#include "qpd/qpd.h"

namespace {

// The process-wide row record of the notification table.
struct NotificationRow {
    // The arrays are one byte longer than their bound widths, 21 for the 20 characters of trid,
    // because snprintf ends each text with a zero byte.
    char trid[21];
    int16_t tsnr;
    char sess[14];
    char user[9];
    int32_t comt;
    char tabl[9];
    int16_t comp;
    int16_t seqn;
    int32_t trof;
    int16_t compnr;
} notification_row;

constexpr const char *kAbort = "Can't create transaction notification; ABORT";

// Pads short text with blanks and cuts long text, so a field always fills its column: width 8
// turns "abc" into "abc" and five blanks. The field must hold width + 1 bytes.
void left(char *field, int width, const char *text) {
    std::snprintf(field, static_cast<size_t>(width) + 1, "%-*.*s", width, width, text);
}

// The format may hold one integer conversion; a text without one ignores the company. Returns -1
// so that a caller can return the call itself.
int fail(const char *format, int company = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, company);
    log_mesg(__FILE__, __LINE__, "audit_write_tnr", 0, "%s\n%s", text, kAbort);
    kfx_errno = 254;
    return -1;
}

int write_rows(kfx_transaction *t) {
    if (kfx_trace_on(0x2)) std::fprintf(stderr, "write transaction-notifications\n");
    if (!ddtable("kqaud110")) {
        log_mesg(__FILE__, __LINE__, "audit_write_tnr", 0, "DD of kqaud110 not found;\n%s", kAbort);
        kfx_errno = 254;
        return -1;
    }
    NotificationRow &r = notification_row;
    r = NotificationRow{};
    // The binds point into the static record, so the loop below only changes fields between
    // inserts and passes no row.
    kfx_bind binds[] = {
        {r.trid, 20, 1, "kqaud110.trid", 6}, {&r.tsnr, 2, 1, "kqaud110.tsnr", 2},
        {r.sess, 13, 1, "kqaud110.sess", 6}, {r.user, 8, 1, "kqaud110.user", 6},
        {&r.comt, 4, 1, "kqaud110.comt", 8}, {r.tabl, 8, 1, "kqaud110.tabl", 6},
        {&r.comp, 2, 1, "kqaud110.comp", 2}, {&r.seqn, 2, 1, "kqaud110.seqn", 2},
        {&r.trof, 4, 1, "kqaud110.trof", 3}, {&r.compnr, 2, 1, "kqaud110._compnr", 2},
    };
    kfx_cursor *handle = nullptr;
    if (kfx_open(&handle, "kqaud110", -1, binds, sizeof binds / sizeof binds[0], t->id) != 0)
        return fail("Open kqaud110 failed");
    // Both halves are ten wide, the first padded with blanks and the second with zeros: 12 and 34
    // give eight blanks, "12" and "0000000034", which fills the 20 characters of trid.
    std::snprintf(r.trid, sizeof r.trid, "%10d%010d", t->notification[0], t->notification[1]);
    left(r.sess, 13, t->name);
    left(r.user, 8, kfx_user_info_get_user_name(nullptr));
    r.comt = t->notification[2];
    // Restarts in each call, so tsnr numbers the rows of one transaction from 1 in list order.
    int16_t counter = 0;
    for (auto *n = static_cast<kfx_notification *>(t->notification_list); n; n = n->next) {
        r.tsnr = ++counter;
        left(r.tabl, 8, n->name);
        // Only the first letter is lowered. The cast matters because tolower is undefined for
        // negative char values.
        r.tabl[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(r.tabl[0])));
        r.comp = static_cast<int16_t>(n->value1);
        r.seqn = static_cast<int16_t>(n->value2);
        r.trof = static_cast<int32_t>(n->value3);
        // Chooses the company the row is inserted in; comp holds the touched company either way.
        int company = kfx_info.resources.audit_per_compnr ? n->value1 : 0;
        if (kfx_exec_row(handle, KFX_DB_INSERT, KFX_A_AT_ONCE, company) != 0) {
            // Closing comes before fail so that 254 is the last value put in kfx_errno.
            kfx_close(handle);
            return fail("Insert into kqaud110 compnr %03d failed", company);
        }
    }
    kfx_close(handle);
    return 1;
}

}  // namespace

// Returns 0 when nothing was noted, 1 when the rows were written or the release test is false, and
// -1 on failure. A list that exists is released in all these cases, failure included.
extern "C" int audit_write_tnr(kfx_transaction *t) {
    if (!t->notification_list) return 0;
    int result = is_GTEQ_Tolvani() ? write_rows(t) : 1;
    kfx_free_notifications(t);
    return result;
}
