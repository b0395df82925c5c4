// The classic trace switches from the client resource kq_sql_trace.
#include <cstdio>
#include <cstdlib>

#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "classic_sql.h"
#include "dbc/dbc_commu_seams.h"
#include "dbc/dbc_layers.h"
#include "dbc/kfx_client.h"
#include "qp_trace.h"
#include "qpc_dbviews.h"
#include "qpc_drivers.h"
#include "qpc_view_messages.h"

namespace {

constexpr int kNoMemory = 501;

void dump_open_handles() {
    qpdump(0, "---- start of query dump\n");
    for (const SqlId *h = qpc_open_handles(); h != nullptr; h = h->next) {
        qpdump(0, "SqlParse: before parsed\n");
        qpdump(0, "Trans %d (%s) Query:\n%s\n", h->trans_id, "< unknown >", h->text != nullptr ? h->text : "");
        qpdump(0, "SqlParse: after parsed\n");
    }
    qpdump(0, "---- end of query dump\n");
}

bool start_timing() {
    qpdump(0, "---- initialize times\n");
    for (SqlId *h = qpc_open_handles(); h != nullptr; h = h->next) {
        if (h->timing != nullptr) continue;
        h->timing = static_cast<SqlIdTiming *>(mal_allocater(sizeof(SqlIdTiming), MAL_ID | MAL_ZERO, h->mal_id));
        if (h->timing == nullptr) {
            kfx_errno = kNoMemory;
            log_mesg(__FILE__, __LINE__, "qpc", LOG_DEST_FILE, "timers could not be initialized");
            qpdump(0, "\n---- DBG_TIMES Failed\n");
            return false;
        }
    }
    return true;
}

int trace_changed() {
    int value = kfx_info.resources.kq_sql_trace & ~QP_TRACE_IGNORED;
    int added = value & ~Qpc_debug;
    Qpc_debug = value;
    if (added & QP_TRACE_OPERATIONS) dump_open_handles();
    if ((added & QP_TRACE_TIMES) && !start_timing()) Qpc_debug &= ~QP_TRACE_TIMES;
    qpdump(0, "\n---- KQ_SQL_TRACE set to %#o\n", Qpc_debug);
    char text[32];
    snprintf(text, sizeof text, "%#o", Qpc_debug);
    setenv("KQ_SQL_TRACE", text, 1);
    return 0;
}

}  // namespace

void init_qpc_debug(void) {
    if (Qpc_debug == 0) {
        int value = kfx_info.resources.kq_sql_trace;
        Qpc_debug = value < 1 ? 0 : value & ~QP_TRACE_IGNORED;
        if (Qpc_debug != 0) qpdump(0, "Tracing on: KQ_SQL_TRACE = %#o\n", Qpc_debug);
    }
    dbc_set_resource_mutfun("kq_sql_trace", trace_changed);
}

void classic_qpc_install(void) {
    dbc_layers.init_qpc_debug = init_qpc_debug;
    tolvani_qpc_to_server_hook = tolvani_qpc_to_server_entry;
    tolvani_qpc_from_server_hook = tolvani_qpc_from_server_entry;
    dbc_layers.qpc_on_detach_session = [](_kfx_session *session) { tolvani_qpc_on_detach_session(session); };
    get_driver_one_table_hook = get_driver_one_table;
}
