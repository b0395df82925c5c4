// Handles of the classic processor: parse, bindings, error state and close.
#include "classic_sql.h"
#include "classic_sql_internal.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "al_1/kfx_errno.h"
#include "dbc/dbc_layers.h"
#include "dbc/kfx_client.h"
#include "qp_lex.h"
#include "qp_oper.h"
#include "qp_parse.h"
#include "qp_trace.h"
#include "qpc_eval.h"
#include "qpc_matrix.h"
#include "qpc_views.h"
#include "qpd/dd_records.h"
#include "qpc_retry.h"
#include "qpc_update_restrictions.h"
#include "qpc_walk.h"
#include "qpc_where_used.h"
#include "rds.h"
#include "vorp/vorp.h"
#include "vorp/vorp_format.h"

namespace {

// Creates SQL statement handles, keeps the open ones in one list, stores bound values and errors
// on them and frees them. classic_sql_parse takes a memory id for each statement and links the
// handle only after its checks have passed. Public calls that work on a handle look it up in that
// list and make it Qpc_top, the current query on which qpc_errno and qpc_errmsg record failures.
// Binding and limit calls clear an earlier error first, while classic_sql_get_error leaves it
// readable. classic_sql_close unlinks a handle before its memory goes, so the list holds live
// handles only.
constexpr int kQueryNotCorrect = 301;
constexpr int kNoClassicForm = 215;
constexpr int kOutOfMemory = 501;
constexpr int kVorpParse = 1;
constexpr int kVorpClose = 5;
constexpr int kDbcinitDropText = 0x01;

// Newest first. Being in this list is what makes a pointer acceptable as a handle.
SqlId *g_open_handles = nullptr;
// Raised before use, so the first statement gets 1; a statement that fails to parse uses up a
// number too.
int32_t g_next_qid = 0;

std::string without_trailing_blanks(const char *text) {
    std::string s = text;
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

SqlId *reset_handle(SqlId *id) {
    // The lookup has to come first, because it sets Qpc_top and qpc_reset_err clears the error of
    // Qpc_top.
    if (qpc_operation_handle(id) == nullptr) return nullptr;
    qpc_reset_err();
    return id;
}

// The callers do not look at their handle, so the answer is the same for a valid and an invalid
// one.
int not_in_classic_mode(const char *function) {
    kfx_errno = kNoClassicForm;
    sql_error("Function %s is not implemented in 7.1 mode", function);
    return -1;
}

void free_handle(SqlId *id) {
    for (RDS *set = id->rds_list, *next; set != nullptr; set = next) {
        // The link is read before rds_close, since the set must not be touched afterwards.
        next = set->next;
        rds_close(set);
    }
    // The handle itself lies in the tree's memory, so both ids are copied out first and the tree
    // goes last. Both ids are equal as long as evaluation has no memory of its own, and the
    // comparison keeps one id from being freed twice.
    MalId tree = id->mal_id;
    MalId eval = id->eval_mal_id;
    id->valid = 0;
    if (eval != tree) mal_free_id(eval);
    mal_free_id(tree);
}

void unlink_handle(SqlId *id) {
    // p points at the link leading to the entry, either the head or a next field, so removing the
    // first handle needs no special case. A handle that is not in the list changes nothing.
    for (SqlId **p = &g_open_handles; *p != nullptr; p = &(*p)->next)
        if (*p == id) {
            *p = id->next;
            return;
        }
}

}  // namespace

// Checks a value against the variable's type and stores it. QHV_CHANGED is added only when the
// value differs from the stored one, and QHV_BOUND on each success. A failure returns -1 and
// leaves var->value as it was.
int qpc_store_bound_value(SqlId *id, QpcHostvar *var, int type, int length, const void *value) {
    QpOperand old = var->value;
    switch (type) {
        case CLASSIC_BIND_LONG:
        case CLASSIC_BIND_DOUBLE: {
            if (var->type == QPT_STRING) {
                sql_error("Illegal type assigned to %s, expected %s", var->name, "[STRING]");
                return -1;
            }
            // A variable whose type is still open takes the type of its first binding; from then
            // on the other type is refused.
            var->type = QPT_NUMBER;
            if (type == CLASSIC_BIND_LONG) {
                // A 4-byte value is read as such; any other length is the native long.
                long v = length == sizeof(int32_t) ? *static_cast<const int32_t *>(value)
                                                   : *static_cast<const long *>(value);
                // The operand holds 32 bits while a native long may have 64, so 2147483648 is
                // refused instead of being stored as another number.
                if (v < INT32_MIN || v > INT32_MAX) {
                    sql_error("Integer constant '%ld' out of range", v);
                    return -1;
                }
                if (Qpc_debug & QP_TRACE_OPERATIONS) qpdump(0, "Value(int): %ld\n", v);
                var->value.kind = QP_LONG;
                var->value.val.lng = static_cast<int32_t>(v);
                if (old.kind != QP_LONG || old.val.lng != var->value.val.lng) var->bind_flags |= QHV_CHANGED;
            } else {
                double v = *static_cast<const double *>(value);
                if (Qpc_debug & QP_TRACE_OPERATIONS) qpdump(0, "Value(dbl): %f\n", v);
                // The record of an earlier double is used again, so repeated binding does not take
                // more of the handle's memory each time.
                QpDoubleRec *rec = old.kind == QP_DOUBLE ? old.val.dbl : nullptr;
                if (rec == nullptr)
                    rec = static_cast<QpDoubleRec *>(mal_allocater(sizeof(QpDoubleRec), MAL_ID, id->mal_id));
                if (rec == nullptr) return -1;
                // Compared before rec->value is overwritten, because a reused record holds the old
                // value in the same place. For a new record the kind already differs, so its unset
                // value is not read.
                bool changed = old.kind != QP_DOUBLE || rec->value != v;
                rec->diga = 255;
                rec->rnd = 1;
                rec->value = v;
                var->value.kind = QP_DOUBLE;
                var->value.val.dbl = rec;
                if (changed) var->bind_flags |= QHV_CHANGED;
            }
            break;
        }
        case CLASSIC_BIND_STRING: {
            if (var->type == QPT_NUMBER) {
                sql_error("Illegal type assigned to %s, expected %s", var->name, "[NUMBER]");
                return -1;
            }
            var->type = QPT_STRING;
            // Takes length bytes and then cuts at the first zero byte: the five bytes a, b, 0, c,
            // d are bound as "ab". A length of zero or less gives the empty string.
            std::string s(static_cast<const char *>(value), static_cast<size_t>(length > 0 ? length : 0));
            s = s.c_str();
            if (Qpc_debug & QP_TRACE_OPERATIONS) qpdump(0, "Value(str): '%s'\n", s.c_str());
            // An equal string needs no copy and no change mark, but the break still leads to
            // QHV_BOUND below.
            if (old.kind == QP_STRING && strcmp(old.val.str, s.c_str()) == 0) break;
            char *copy = mal_strsave(s.c_str(), MAL_ID | MAL_FREEABLE, id->mal_id);
            if (copy == nullptr) return -1;
            // The new copy exists by now, so a failed allocation has left the old value in place.
            // Only a string that was copied here is freed; without the flag it is not this
            // variable's to release.
            if (old.kind == QP_STRING && (var->bind_flags & QHV_OWNS_STRING)) mal_free(old.val.str);
            var->value.kind = QP_STRING;
            var->value.val.str = copy;
            var->bind_flags |= QHV_CHANGED | QHV_OWNS_STRING;
            break;
        }
        default:
            sql_error("Type %d not implemented in fill_where_var", type);
            return -1;
    }
    var->bind_flags |= QHV_BOUND;
    return 0;
}

namespace {

// The parse step (5): the statement and the checks made once it is read.
int parse_statement(SqlId *id, const char *text) {
    // Counted errors stop the statement even when qpc_parse itself returns 0.
    if (qpc_parse(text) != 0 || Qpc_error_count != 0) return -1;
    for (const QpcQuery *q = id->top; q != nullptr; q = q->next)
        if (chk_compnr_usage(q) != 0) return -1;
    if (check_restrictions_on_update(id) != 0) {
        // The general message is added only when the check has not reported anything more exact.
        if (Qpc_error_count == 0) sql_error("Restrictions on UPDATE/DELETE statements violated.");
        return -1;
    }
    if (make_table_matrix(id) != 0) {
        qpc_errno(kOutOfMemory);
        return -1;
    }
    return 0;
}

// Each saved value takes the value its ORDER BY item delivered last, in the value's kind.
int save_retry_values(QpcQuery *top) {
    for (QpcRetryValue *v = top->retry.saved; v != nullptr; v = v->next) {
        const QpcSelPart *item = v->item;
        const QpcOutCol *out = item->bound;
        // Only plain columns with an output value are saved; for aggregates, other kinds of item
        // and unbound ones the saved value stays as it was.
        if (out == nullptr || out->value == nullptr || (item->flags & QSEL_KIND_MASK) != QSEL_COLUMN ||
            (item->flags & QSEL_AGGR_MASK) != 0)
            continue;
        const auto *col = static_cast<const QpcCol *>(item->column);
        if (col == nullptr || col->column == nullptr) continue;
        if (dbccol_to_operand(out->value, col->column->type, out->length, nullptr, v->value->kind, v->value) != 0)
            return -1;
    }
    return 0;
}

}  // namespace

SqlId *qpc_open_handles(void) { return g_open_handles; }

const char *qpc_transaction_name(int id) {
    for (const kfx_transaction *t = kfx_info.transactions; t != nullptr; t = t->next)
        if (t->id == id) return t->name;
    return "< unknown >";
}

SqlId *qpc_operation_handle(SqlId *id) {
    if (!qpc_valid_handle(id)) {
        sql_error("Undefined SqlId (%p) .. can't continue", static_cast<void *>(id));
        return nullptr;
    }
    // From here on errors are recorded on this handle. A refused handle leaves Qpc_top as it was.
    Qpc_top = id;
    return id;
}

// Settles the error number and returns -1, so that callers can return its result directly. The
// handle's own number comes first, then kfx_errno, then 301; afterwards handle and kfx_errno
// agree.
int qpc_fail_operation(SqlId *id) {
    // A failure without a number of its own carries the database client's.
    if (id->error == 0) id->error = kfx_errno != 0 ? kfx_errno : kQueryNotCorrect;
    kfx_errno = id->error;
    if (Qpc_debug & QP_TRACE_OPERATIONS)
        qpdump(0, "Error %d Msg '%s'\n", id->error,
               id->errmsg != nullptr && id->errmsg[0] != '\0' ? id->errmsg : "<nil>");
    return -1;
}

int qpc_valid_handle(const SqlId *id) {
    if (id == nullptr) return 0;
    // Pointers are compared before anything is read through id, so a stale or foreign pointer is
    // rejected without being dereferenced.
    for (const SqlId *h = g_open_handles; h != nullptr; h = h->next)
        if (h == id) return h->top != nullptr && h->valid == SQLID_VALID;
    return 0;
}

// Builds a handle in a memory id of its own, parses into it through Qpc_top and links it at the
// end. When parsing fails, all of that memory is released again and kfx_errno holds the number. A
// returned handle is given back with classic_sql_close.
SqlId *classic_sql_parse(char *text, int transaction, int mode) {
    Qpc_top = nullptr;
    MalId mal_id = mal_reserve_id(0, 4096, nullptr, "sql_select: %s", text);
    if (mal_id <= 0) return nullptr;
    // parse_mode is global, so each exit below has to put it back to 0. The flag is taken out of
    // mode once it has been read.
    parse_mode = (mode & CLASSIC_PARSE_WHERE_USED) ? 2 : 0;
    mode &= ~CLASSIC_PARSE_WHERE_USED;
    where_used_reset();
    auto *id = static_cast<SqlId *>(mal_allocater(sizeof(SqlId), MAL_ID | MAL_ZERO, mal_id));
    QpcQuery *top =
        id != nullptr ? static_cast<QpcQuery *>(mal_allocater(sizeof(QpcQuery), MAL_ID | MAL_ZERO, mal_id)) : nullptr;
    if (top == nullptr) {
        mal_free_id(mal_id);
        parse_mode = 0;
        return nullptr;
    }
    id->top = top;
    id->mal_id = mal_id;
    id->eval_mal_id = mal_id;
    id->valid = SQLID_VALID;
    id->compnr = -1;
    id->trans_id = static_cast<uint8_t>(transaction);
    if (mode & CLASSIC_PARSE_QUIET) id->flags |= SQLID_QUIET;
    int timeout = 0;
    // When no default can be read, the timeout stays at the 0 that the zeroed allocation gave it.
    if (kfx_get_default_query_timeout(transaction, &timeout) == 0) id->timeout = timeout;
    id->qid = ++g_next_qid;
    // Read once, so that a start record gets its end record even if the logging state changes in
    // between.
    bool logged = vorp_get_state(VORP_SQL) != 0;
    if (logged) {
        vorp_sql_info(static_cast<unsigned>(id->qid), static_cast<unsigned>(transaction), text);
        vorp_sql_action_start(static_cast<unsigned>(id->qid), kVorpParse, 0, 0);
    }
    // Has to be set before parsing: without a current query qpc_errno and qpc_errmsg drop what
    // they are given.
    Qpc_top = id;
    qpc_reset_errors();
    // Only the traces and the stored text use this trimmed copy; the parser reads the text as it
    // was passed.
    std::string shown = without_trailing_blanks(text);
    if (Qpc_debug & QP_TRACE_OPERATIONS) {
        qpdump(0, "SqlParse: before parse\n");
        qpdump(0, "Trans %d (%s) Mode %d Query:\n%s\n", transaction, qpc_transaction_name(transaction), mode,
               shown.c_str());
    }
    int failed = parse_statement(id, text);
    // The where-used list goes into the caller's own buffer, so text has to be writable in this
    // mode. Its room is the statement plus the terminator, 41 bytes for 40 characters, and a list
    // that does not fit fails the parse.
    if (failed == 0 && parse_mode == 2 && where_used_write(text, static_cast<long>(strlen(text)) + 1) != 0) {
        qpc_errno(kQueryNotCorrect);
        sql_error("Where-used list does not fit the statement text");
        failed = -1;
    }
    if (failed != 0) {
        if (!(id->flags & SQLID_QUIET))
            sql_error("Found %d errors during scanning/parsing .. Stopped.", Qpc_error_count);
        if (logged) vorp_sql_action_end(static_cast<unsigned>(id->qid), kVorpParse);
        // Copied out before free_handle releases the handle that holds it, and put into kfx_errno
        // only afterwards, so the clean-up cannot replace it.
        int error = id->error != 0 ? id->error : kQueryNotCorrect;
        Qpc_top = nullptr;
        free_handle(id);
        kfx_errno = error;
        parse_mode = 0;
        where_used_reset();
        if (Qpc_debug & QP_TRACE_OPERATIONS) qpdump(0, "SqlParse failed: e = %d\n", error);
        return nullptr;
    }
    // The drop bit saves the memory of the text, but a trace that prints statements or times
    // overrides it.
    bool keep_text = !(kfx_info.resources.dbcinit & kDbcinitDropText) ||
                     (Qpc_debug & (QP_TRACE_EVALUATED | QP_TRACE_TIMES | QP_TRACE_PLAN));
    if (keep_text) id->text = mal_strsave(shown.c_str(), MAL_ID, mal_id);
    if (Qpc_debug & QP_TRACE_TIMES)
        id->timing = static_cast<SqlIdTiming *>(mal_allocater(sizeof(SqlIdTiming), MAL_ID | MAL_ZERO, mal_id));
    if (logged) vorp_sql_action_end(static_cast<unsigned>(id->qid), kVorpParse);
    if (parse_mode != 2) Qpc_top = nullptr;
    id->state = SQLID_PARSED;
    id->next = g_open_handles;
    g_open_handles = id;
    if (Qpc_debug & QP_TRACE_OPERATIONS) qpdump(0, "SqlParse: after parse (e = %d)\n", id->error);
    if (Qpc_debug & QP_TRACE_EVALUATED)
        qpdump(0, "Evaluated Query (QID : %ld)\n%s\n", static_cast<long>(id->qid), shown.c_str());
    // Quiet holds for the parse alone, so later calls find the flag cleared.
    id->flags &= ~SQLID_QUIET;
    id->error = 0;
    kfx_errno = 0;
    parse_mode = 0;
    where_used_reset();
    return id;
}

// A name the statement does not use is no error: it is only traced and 0 comes back, so callers
// may bind more than is needed.
int classic_sql_bind_input(SqlId *id, const char *name, int type, int length, const void *value) {
    if (reset_handle(id) == nullptr) return -1;
    for (QpcHostvar *v = id->hostvars; v != nullptr; v = v->next)
        if (strcmp(v->name, name) == 0) {
            if (qpc_store_bound_value(id, v, type, length, value) == 0) return 0;
            qpc_errno(kQueryNotCorrect);
            // Read back from the handle, because qpc_errno keeps a number that was recorded
            // earlier and 301 may not be the one in force.
            kfx_errno = id->error;
            return -1;
        }
    if (Qpc_debug & QP_TRACE_TREE) qpdump(0, "Host variable '%s' not used in query\n", name);
    return 0;
}

int classic_sql_sel_bind(SqlId *id, const char *name, void *ext_var) {
    if (reset_handle(id) == nullptr) return -1;
    bool found = false;
    for (QpcSelPart *s = id->top->sel; s != nullptr; s = s->next)
        if (s->into != nullptr && strcmp(s->into, name) == 0) {
            // The search goes on after a match, since several select parts may name the same
            // target. Only the address is stored, so the variable has to live as long as the
            // handle uses it.
            s->ext_var = ext_var;
            found = true;
        }
    if (!found && (Qpc_debug & QP_TRACE_TREE)) qpdump(0, "Select part %s not existing\n", name);
    return 0;
}

int classic_sql_set_rds_full(SqlId *id, int rows) {
    if (reset_handle(id) == nullptr) return -1;
    if (Qpc_debug & QP_TRACE_OPERATIONS) qpdump(0, "RDS_FULL: %d\n", rows);
    if (rows < 1) {
        sql_error("RDS_FULL should be at least 1");
        qpc_errno(kQueryNotCorrect);
        kfx_errno = id->error;
        return -1;
    }
    id->rds_full = rows;
    return 0;
}

int classic_sql_set_timeout(SqlId *id, int seconds) {
    if (reset_handle(id) == nullptr) return -1;
    id->timeout = seconds;
    return 0;
}

// The result has three values: an invalid handle gives -1, which a plain truth test would take for
// yes.
int classic_sql_query_with_rpoint(SqlId *id) {
    if (qpc_operation_handle(id) == nullptr) return -1;
    return (id->top->flags & QQ_WITH_RETRY) ? 1 : 0;
}

int classic_sql_save_rpoint(SqlId *id) {
    if (qpc_operation_handle(id) == nullptr) return -1;
    QpcQuery *top = id->top;
    if (!(top->flags & QQ_WITH_RETRY)) return 0;
    if (Qpc_debug & QP_TRACE_OPERATIONS)
        qpdump(0, "SqlSaveRpoint (%s)\n", (top->flags & QQ_REPEAT_LAST_ROW) ? "incl" : "excl");
    // The delivered values have to be saved before fill_rp_values runs, and the flag is set last,
    // so a failed conversion does not mark a restart point as saved.
    if (save_retry_values(top) != 0) return qpc_fail_operation(id);
    fill_rp_values(top);
    id->flags |= SQLID_RETRY_SAVED;
    return 0;
}

int classic_sql_close(SqlId *id) {
    if (qpc_operation_handle(id) == nullptr) return -1;
    if (Qpc_debug & QP_TRACE_TIMES) qpc_times(id, "SqlClose");
    bool logged = vorp_get_state(VORP_SQL) != 0;
    if (logged) vorp_sql_action_start(static_cast<unsigned>(id->qid), kVorpClose, 0, 0);
    rds_reset_all(id->rds_list);
    close_handle_views(id);
    if (logged) vorp_sql_action_end(static_cast<unsigned>(id->qid), kVorpClose);
    // Result sets and views are wound up while the handle is still listed and current. Then the
    // list and Qpc_top let go of it, so neither points at the memory freed next.
    unlink_handle(id);
    Qpc_top = nullptr;
    free_handle(id);
    return 0;
}

int classic_sql_get_error(SqlId *id, int *error, char **message) {
    // Looked up without clearing, as reset_handle would wipe the very error asked for. The message
    // stays the handle's property: it must not be freed, a later reset empties it and closing the
    // handle ends it.
    if (qpc_operation_handle(id) == nullptr) return -1;
    static char empty[1] = "";
    *error = id->error;
    *message = id->errmsg != nullptr ? id->errmsg : empty;
    if (Qpc_debug & QP_TRACE_OPERATIONS) qpdump(0, "Error %d Message %s\n", *error, *message);
    return 0;
}

int classic_sql_action_type(SqlId *id) {
    if (qpc_operation_handle(id) == nullptr) return -1;
    int flags = id->top->flags;
    if (flags & QQ_SELECT) return 1;
    if (flags & QQ_UPDATE) return 2;
    if (flags & QQ_DELETE) return 4;
    return 0;
}

// Null means an invalid handle, or a text that was not kept at parsing.
const char *classic_sql_get_statement_text(SqlId *id) {
    if (qpc_operation_handle(id) == nullptr) return nullptr;
    return id->text;
}

int classic_sql_set_prof_qid(SqlId *id, int prof_qid) {
    if (qpc_operation_handle(id) == nullptr) return -1;
    // Zero selects the statement's own number: with qid 7, passing 0 gives 7 and passing 12 gives
    // 12.
    id->prof_qid = prof_qid != 0 ? prof_qid : id->qid;
    return id->prof_qid;
}

int classic_sql_get_prof_qid(SqlId *id) {
    if (qpc_operation_handle(id) == nullptr) return -1;
    return id->prof_qid;
}

int classic_sql_get_stmt_id(SqlId *) { return not_in_classic_mode("sql_get_stmt_id"); }
int classic_sql_skip_rows(SqlId *, int) { return not_in_classic_mode("sql_skip_rows"); }
int classic_sql_get_num_parameters(SqlId *) { return not_in_classic_mode("sql_get_num_parameters"); }
int classic_sql_get_num_resultcols(SqlId *) { return not_in_classic_mode("sql_get_num_resultcols"); }
int classic_sql_get_parameter_name(SqlId *, int, char **) { return not_in_classic_mode("sql_get_parameter_name"); }
int classic_sql_get_select_target(SqlId *, int, char **) { return not_in_classic_mode("sql_get_select_target"); }

void qpc_errno(int number) {
    if (Qpc_top == nullptr) {
        if (Qpc_debug & QP_TRACE_ERRORS) qpdump(0, "Errno %d while no current query\n", number);
        return;
    }
    if (Qpc_debug & QP_TRACE_ERRORS)
        qpdump(0, "Errno %d for query QID : %ld (original %d)\n", number, static_cast<long>(Qpc_top->qid),
               Qpc_top->error);
    // The first number wins: once 501 is recorded, a later 301 changes nothing until the error is
    // cleared.
    if (Qpc_top->error == 0) Qpc_top->error = number;
}

void qpc_errmsg(const char *format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // A single piece is cut at 1023 characters; the message as a whole may grow longer, because
    // pieces are appended.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (Qpc_top == nullptr) {
        if (Qpc_debug & QP_TRACE_ERRORS) {
            QP_ILLEGAL_CONDITION();
            qpdump(0, "Errmsg '%s' while no current query\n", text);
        }
        return;
    }
    if (Qpc_debug & QP_TRACE_ERRORS)
        qpdump(0, "Errmsg '%s' for query QID : %ld\n", text, static_cast<long>(Qpc_top->qid));
    long have = Qpc_top->errmsg != nullptr ? static_cast<long>(strlen(Qpc_top->errmsg)) : 0;
    long need = have + static_cast<long>(strlen(text)) + 1;
    if (need > Qpc_top->errmsg_cap) {
        // Doubling saves an allocation for each small piece: 10 characters stored and 20 to add
        // need 31 bytes with the terminator, so 62 are taken.
        long cap = need * 2;
        char *grown = static_cast<char *>(Qpc_top->errmsg != nullptr
                                              ? mal_realloc(Qpc_top->errmsg, cap)
                                              : mal_allocater(cap, MAL_ID | MAL_FREEABLE, Qpc_top->mal_id));
        // Without memory only the new piece is lost, as errmsg and its capacity are changed after
        // this check.
        if (grown == nullptr) return;
        // A new block is not zeroed, and strcat below needs a terminated string to append to.
        if (Qpc_top->errmsg == nullptr) grown[0] = '\0';
        Qpc_top->errmsg = grown;
        Qpc_top->errmsg_cap = static_cast<int32_t>(cap);
    }
    strcat(Qpc_top->errmsg, text);
}

void qpc_reset_err(void) {
    if (Qpc_top == nullptr) return;
    Qpc_top->error = 0;
    // Emptied but not freed, so the buffer serves the next message and errmsg_cap still fits it.
    if (Qpc_top->errmsg != nullptr) Qpc_top->errmsg[0] = '\0';
}
