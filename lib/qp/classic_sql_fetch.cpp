// Rows of an executed SELECT: the next row of the views, each select item's value through
// the caller's put callback, and the fetch times.
#include <sys/times.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "al_1/kfx_errno.h"
#include "al_1/user_info.h"
#include "classic_sql.h"
#include "classic_sql_internal.h"
#include "hal/hal.h"
#include "qp_trace.h"
#include "qpc_dump.h"
#include "qpc_view_eval.h"
#include "qpc_views.h"
#include "qpd/dd_records.h"
#include "vorp/vorp.h"
#include "vorp/vorp_format.h"

namespace {

constexpr int kReferenceNotFound = 303;
constexpr int kEndOfFile = 110;
constexpr int kNoRecord = 111;
constexpr int kVorpFetch = 3;
constexpr int kDdFloat = 4;
constexpr int kDdDouble = 5;
constexpr int kDdString = 6;
constexpr int kDdText = 14;

// What the put callback receives besides the value: the array depth and, for float
// columns, the domain's digit counts.
struct PutInfo {
    int depth;
    int digits_before;
    int digits_after;
};

PutInfo info_of(const _dd_column *column) {
    PutInfo info{1, 0, 0};
    if (column == nullptr) return info;
    // A column that is not an array reports a depth of 1, so a dept of 0 is never passed on.
    info.depth = column->dept > 0 ? column->dept : 1;
    if ((column->type == kDdFloat || column->type == kDdDouble) && column->domain != nullptr) {
        info.digits_before = column->domain->digv;
        info.digits_after = column->domain->diga;
    }
    return info;
}

// A whole-table item has no single column and gives null. An aggregate reaches its column through
// one more structure, so its flag is tested before the plain cast.
const _dd_column *column_of(const QpcSelPart *item) {
    if ((item->flags & QSEL_KIND_MASK) != QSEL_COLUMN) return nullptr;
    if ((item->flags & QSEL_AGGR_MASK) != 0) {
        const auto *aggr = static_cast<const QpcHaving *>(item->column);
        return aggr != nullptr && aggr->col != nullptr ? aggr->col->column : nullptr;
    }
    const auto *col = static_cast<const QpcCol *>(item->column);
    return col != nullptr ? col->column : nullptr;
}

QpcTable *table_of(const QpcSelPart *item) {
    if ((item->flags & QSEL_KIND_MASK) == QSEL_TABLE_ALL) return static_cast<QpcTable *>(item->column);
    if ((item->flags & QSEL_AGGR_MASK) != 0) {
        const auto *aggr = static_cast<const QpcHaving *>(item->column);
        return aggr != nullptr && aggr->col != nullptr ? aggr->col->table : nullptr;
    }
    const auto *col = static_cast<const QpcCol *>(item->column);
    return col != nullptr ? col->table : nullptr;
}

// The handle's message names the reference column once.
void note_missing_reference(SqlId *id, const QpcTable *table) {
    if (table == nullptr || table->ref_column == nullptr) return;
    // Another error already noted for the handle is not overwritten; only further missing
    // references are added to the list.
    if (id->error != 0 && id->error != kReferenceNotFound) return;
    const char *name = table->ref_column->name;
    if (id->errmsg != nullptr) {
        // Commas are put around both the list and the name so that only whole names match: with
        // "custno" in the list, "cust" is still added, but a second "custno" is not.
        std::string list = std::string(",") + id->errmsg + ",";
        if (list.find(std::string(",") + name + ",") != std::string::npos) return;
        if (id->errmsg[0] != '\0') qpc_errmsg(",");
    }
    qpc_errmsg("%s", name);
    id->error = kReferenceNotFound;
}

// An output column without a value of its own: zeros, or blanks (the no-reference character
// for an unreferenced parent) in a string column.
void fill_special_value(SqlId *id, QpcOutCol *out, const QpcTable *table) {
    int type = out->col != nullptr && out->col->column != nullptr ? out->col->column->type : 0;
    if (type == kDdString || type == kDdText) {
        char fill = ' ';
        // The configured character is used only for a parent that is not referenced, with an
        // asterisk if none is set. The other special states give blanks.
        if (out->state == QVS_UNREF) fill = user_info.noref_ch != '\0' ? user_info.noref_ch : '*';
        memset(out->value, fill, static_cast<size_t>(out->length));
    } else {
        memset(out->value, 0, static_cast<size_t>(out->length));
    }
    note_missing_reference(id, table);
}

void put_value(QpcSelPart *item, const void *value, int type, int length, const PutInfo &info) {
    if (Qpc_debug & QP_TRACE_OPERATIONS) dump_one_col(column_of(item), value, type, length, nullptr);
    qpc_callbacks.put_extvar(item->ext_var, value, type, length, &info);
}

// Goes through the select items in their order and gives each resolved one to the caller. With
// SQLID_NO_PUT the put callbacks are skipped, but special values are still filled in and expanded
// rows still written.
void deliver_row(SqlId *id) {
    bool put = !(id->flags & SQLID_NO_PUT);
    for (QpcSelPart *s = id->top->sel; s != nullptr; s = s->next) {
        if (!(s->flags & QSEL_RESOLVED)) continue;
        QpcTable *table = table_of(s);
        const _dd_column *column = column_of(s);
        if ((s->flags & QSEL_KIND_MASK) == QSEL_TABLE_ALL) {
            if (!put) continue;
            PutInfo info{1, 0, 0};
            put_value(s, table->row, 0, 0, info);
            // A table read for update gets a second call that passes the cursor. The null info
            // sets it apart from the call for the row, and the length argument carries 2 with
            // REPEAT LAST ROW and 1 without.
            if (table->flags & QTBL_FOR_UPDATE)
                qpc_callbacks.put_extvar(s->ext_var, table->cursor, 0, (id->top->flags & QQ_REPEAT_LAST_ROW) ? 2 : 1,
                                         nullptr);
            continue;
        }
        QpcOutCol *out = s->bound;
        // A company number without an output column is made from the handle, high byte first: 300
        // is 0x012c and gives the bytes 0x01 and 0x2c.
        if ((s->flags & QSEL_COMPNR) && out == nullptr) {
            unsigned char bytes[2] = {static_cast<unsigned char>((id->compnr >> 8) & 0xff),
                                      static_cast<unsigned char>(id->compnr & 0xff)};
            if (put) put_value(s, bytes, column != nullptr ? column->type : 2, 2, info_of(column));
            continue;
        }
        if (out == nullptr || out->value == nullptr) continue;
        // The filling must come before the copy and the put below, so that both see the zeros or
        // blanks and not what the buffer held before.
        if (out->state != QVS_VALUE) fill_special_value(id, out, table);
        // An expanded table also needs the value in its row at the column's own offset. The
        // shorter length wins: an output of 30 bytes for a column of 20 copies 20, so the next
        // column is not overwritten.
        if (table != nullptr && (table->flags & QTBL_EXPANDED) && table->row != nullptr && column != nullptr)
            memcpy(static_cast<char *>(table->row) + column->offset, out->value,
                   static_cast<size_t>(out->length < column->size ? out->length : column->size));
        // The delayed-lock value stays with the table's row.
        if (s->flags & QSEL_DLOCK) continue;
        // The dictionary type is preferred; the item's own type serves where no column is known.
        if (put) put_value(s, out->value, column != nullptr ? column->type : s->type, out->length, info_of(column));
    }
}

}  // namespace

// The first fetch after an execution sets the deadline and moves the handle to evaluating; later
// ones only ask for the next row. The row is delivered before the function returns, so the
// caller's variables are filled when it sees 0.
int classic_sql_fetch(SqlId *id) {
    if (qpc_operation_handle(id) == nullptr) return -1;
    kfx_errno = 0;
    qpc_reset_err();
    if (!(id->top->flags & QQ_SELECT)) {
        sql_error("Query is not a SELECT statement; fetch not possible");
        return qpc_fail_operation(id);
    }
    // A handle that was only parsed, or was broken off, has to be executed before rows can be
    // read.
    if (id->state != SQLID_EXECUTED && id->state != SQLID_EVALUATING) {
        sql_error("Query should be in Exec Status or Eval Status");
        return qpc_fail_operation(id);
    }
    bool logged = vorp_get_state(VORP_SQL) != 0;
    if (logged) vorp_sql_action_start(static_cast<unsigned>(id->qid), kVorpFetch, 0, 0);
    if (id->state == SQLID_EXECUTED) {
        // Any time-out but 0 is one: a negative one has passed before the first view leaves.
        HAL_clock now;
        // The deadline is set once and covers the whole series of fetches: with a time-out of 30
        // and a clock at 1000 it is 1030, however many rows follow. It is 0 without a time-out or
        // when the clock cannot be read.
        id->deadline = id->timeout != 0 && HAL_getclock(&now) == 0 ? now.seconds + id->timeout : 0;
        id->state = SQLID_EVALUATING;
        id->flags &= ~SQLID_FETCHED;
    }
    qpc_reset_errors();
    int r = get_next_for_fetch(id);
    if (r == 0) {
        id->flags |= SQLID_FETCHED;
        deliver_row(id);
    }
    if (logged) vorp_sql_action_end(static_cast<unsigned>(id->qid), kVorpFetch);
    if (r == 0) return 0;
    // 1 means the end of the rows and is no failure of the operation, so it returns directly with
    // its number in kfx_errno.
    if (r == 1) {
        kfx_errno = (id->flags & SQLID_FETCHED) ? kEndOfFile : kNoRecord;
        // Setting the bit here as well means that an empty result gives 111 once, and a further
        // fetch gives 110.
        id->flags |= SQLID_FETCHED;
        return -1;
    }
    return qpc_fail_operation(id);
}

void qpc_times(SqlId *id, const char *operation) {
    // Prints the times gathered since the last report and then clears them, so each report covers
    // its own stretch. Without a timing record, or with neither rows nor time in it, nothing is
    // printed.
    SqlIdTiming *t = id->timing;
    if (t == nullptr || (t->rows == 0 && t->total_time == 0)) return;
    long ticks = sysconf(_SC_CLK_TCK);
    // The times are kept in clock ticks; 100 per second is assumed if the system does not tell.
    double per_second = ticks > 0 ? static_cast<double>(ticks) : 100.0;
    std::string line61(61, '='), line45(45, '-');
    qpdump(0, "%s\n", line61.c_str());
    const char *trans = qpc_transaction_name(id->trans_id);
    qpdump(0, "Fetch times of Query (QID : %ld) Trans %d (%s) in %s :\n\n%s\n", static_cast<long>(id->qid),
           id->trans_id, trans, operation, id->text != nullptr ? id->text : "");
    qpdump(0, "%s\n", line45.c_str());
    qpdump(0, "Nr Rows Fetched                 : %5ld\n", static_cast<long>(t->rows));
    if (t->rows > 0) qpdump(0, "Fetch Time for 1st Row          : %6.3f sec\n", t->first_row / per_second);
    // With a single row the maximum and average would repeat the first time, and the last figure
    // would divide by zero. For 3 rows, 60 ticks in total, a maximum of 40 and 100 ticks per
    // second, the average is 0.200 and the average without the maximum is 20 / 100 / 2 = 0.100.
    if (t->rows > 1) {
        qpdump(0, "Max Fetch Time                  : %6.3f sec\n", t->max_time / per_second);
        qpdump(0, "Average Fetch Time              : %6.3f sec\n", t->total_time / per_second / t->rows);
        qpdump(0, "Average Fetch Time (except Max) : %6.3f sec\n",
               (t->total_time - t->max_time) / per_second / (t->rows - 1));
    }
    qpdump(0, "Total Fetch Time                : %6.3f sec\n", t->total_time / per_second);
    qpdump(0, "%s\n", line61.c_str());
    *t = SqlIdTiming{};
}
