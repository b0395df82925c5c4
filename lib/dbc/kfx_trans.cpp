// Client transactions: ids 1-255 in use, their records (kept until log-off and reused by
// name), time-outs, start times and the detail error.
#include <cstdio>
#include <cstring>

#include "al_1/al_time.h"
#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/mal.h"
#include "dbc/dbc_layers.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_server.h"

namespace {

// Manages transaction ids as bits in kfx_info.ids_in_use, next to a linked list of records that
// outlives them. kfx_start_session claims an id and kfx_stop_session gives it back but leaves the
// record and its driver sessions, so a later start under the same name can pick them up. The other
// functions look a record up by id and treat an id whose bit is clear as invalid. Id 10, for
// example, is bit 2 of byte 1.
bool inUse(int id) { return id >= 1 && id <= KFX_MAX_TRANS && (kfx_info.ids_in_use[id / 8] >> (id % 8)) & 1; }
void markInUse(int id, bool use) {
    unsigned char bit = static_cast<unsigned char>(1u << (id % 8));
    if (use)
        kfx_info.ids_in_use[id / 8] |= bit;
    else
        kfx_info.ids_in_use[id / 8] &= static_cast<unsigned char>(~bit);
}

kfx_transaction *recordOf(int id) {
    for (kfx_transaction *t = kfx_info.transactions; t != nullptr; t = t->next)
        if (t->id == id) return t;
    return nullptr;
}

kfx_transaction *newRecord(int id) {
    auto *record =
        static_cast<kfx_transaction *>(mal_allocater(sizeof(kfx_transaction), MAL_DEFAULT | MAL_FREEABLE | MAL_ZERO));
    if (record == nullptr) return nullptr;
    record->id = id;
    record->next = kfx_info.transactions;
    kfx_info.transactions = record;
    return record;
}

void logInvalid(int id) {
    log_mesg(__FILE__, __LINE__, "Invalid transaction", 0, "Invalid transaction id %d specified.", id);
}

}  // namespace

// Claims a transaction for the name and returns its id. A return of 0 means failure, with 525 when
// all ids are taken and 501 when memory is short; it cannot be mistaken for an id because those
// start at 1.
extern "C" int kfx_start_session(const char *name) {
    if (name == nullptr) name = "";
    kfx_transaction *record = nullptr;
    for (kfx_transaction *t = kfx_info.transactions; t != nullptr; t = t->next)
        if (!inUse(t->id) && std::strncmp(t->name, name, KFX_TRANS_NAME_MAX) == 0) {
            record = t;
            break;
        }
    if (record != nullptr) {
        markInUse(record->id, true);
        if (KFX_DEBUG & 0x2)
            std::fprintf(stderr, "START_SESSION trans_id %d  matching reuse for %s\n", record->id, name);
    } else {
        int id = 1;
        while (id <= KFX_MAX_TRANS && inUse(id)) ++id;
        if (id > KFX_MAX_TRANS) {
            kfx_errno = 525;
            set_kfx_msg(1, "Maximum number of KFX sessions (%d) reached", KFX_MAX_TRANS);
            return 0;
        }
        // The free id may have a record left from a transaction with another name; it is taken
        // over and renamed below, which keeps one record per id.
        record = recordOf(id);
        if (record == nullptr && (record = newRecord(id)) == nullptr) {
            kfx_errno = 501;
            return 0;
        }
        markInUse(id, true);
    }
    for (_kfx_session *s = record->sessions; s != nullptr; s = s->next_in_trans) s->idle_rounds = 0;
    if (dbc_layers.vorp_session_records_on()) {
        // This looks at the previous name, so it has to run before the new one is stored.
        if (record->name[0] != '\0')
            dbc_layers.vorp_sess_rename(name, record->id);
        else
            dbc_layers.vorp_sess_start(name, record->id);
    }
    // The name is passed on through kfx_exec_transaction only when it changed; a reuse under the
    // same name skips it.
    if (std::strncmp(record->name, name, KFX_TRANS_NAME_MAX) != 0) {
        std::snprintf(record->name, sizeof record->name, "%.*s", KFX_TRANS_NAME_MAX, name);
        kfx_exec_transaction(2, reinterpret_cast<const unsigned char *>(record->name),
                             static_cast<int>(std::strlen(record->name)), record->id);
    }
    // A reused record still holds the values of its last run, so these are set again at each
    // start.
    record->update_sequence = 1;
    record->default_query_timeout = 0;
    record->locklog = static_cast<unsigned char>(dbc_layers.locklog_check_start_end_time());
    return record->id;
}

extern "C" int kfx_stop_session(int id) {
    if (!inUse(id)) {
        logInvalid(id);
        kfx_errno = 518;
        return -1;
    }
    if (kfx_transaction *record = recordOf(id)) dbc_layers.dlock_on_transaction_end(record, 0, kfx_errno);
    // Only the bit is cleared. The record stays in the list with its name and sessions, ready for
    // kfx_start_session.
    markInUse(id, false);
    dbc_layers.sql_on_close_session(id);
    if (dbc_layers.vorp_session_records_on()) dbc_layers.vorp_sess_stop(id);
    return 0;
}

// Tells the two kinds of absence apart without logging: 1 for an id not in use, 2 for one in use
// that has no record.
extern "C" int kfx_get_trans(int id, kfx_transaction **record) {
    if (!inUse(id)) return 1;
    *record = recordOf(id);
    return *record != nullptr ? 0 : 2;
}

// Unlike kfx_get_trans, this logs an unused id and sets 518, and creates the record when an id in
// use has none.
extern "C" kfx_transaction *kfx_get_trans_by_id(int id) {
    if (!inUse(id)) {
        logInvalid(id);
        kfx_errno = 518;
        return nullptr;
    }
    if (kfx_transaction *record = recordOf(id)) return record;
    kfx_transaction *record = newRecord(id);
    if (record == nullptr) {
        kfx_errno = 501;
        return nullptr;
    }
    record->locklog = static_cast<unsigned char>(dbc_layers.locklog_check_start_end_time());
    return record;
}

extern "C" int kfx_set_default_query_timeout(int id, int seconds) {
    kfx_transaction *record = kfx_get_trans_by_id(id);
    if (record == nullptr) return -1;
    record->default_query_timeout = seconds;
    return 0;
}

extern "C" int kfx_get_default_query_timeout(int id, int *seconds) {
    kfx_transaction *record = kfx_get_trans_by_id(id);
    if (record == nullptr) return -1;
    *seconds = record->default_query_timeout;
    return 0;
}

extern "C" int32_t kfx_get_trans_start_time(int id) {
    // Tested here first so that an unused id just gives -1, without the log line and error 518 of
    // kfx_get_trans_by_id.
    if (!inUse(id)) return -1;
    kfx_transaction *record = kfx_get_trans_by_id(id);
    if (record == nullptr) return -1;
    // The time is taken at the first request, not at the start of the transaction; later calls
    // return the same value.
    if (record->start_time == 0) record->start_time = static_cast<int32_t>(al_time(nullptr));
    return record->start_time;
}

extern "C" int kfx_get_detail_error_by_trans(char **table, short *compnr, char **text, kfx_transaction *record) {
    if (record == nullptr || record->detail_error == 0) {
        *table = nullptr;
        *compnr = -1;
        *text = nullptr;
        return 0;
    }
    *table = record->detail_table;
    *compnr = record->detail_compnr;
    *text = record->detail_text;
    return record->detail_error;
}

// Returns -1 for an id not in use and leaves the outputs untouched. An id without a record gives 0
// with cleared outputs, the same as a record without an error.
extern "C" int kfx_get_detail_error(char **table, short *compnr, char **text, int id) {
    kfx_transaction *record = nullptr;
    int found = kfx_get_trans(id, &record);
    if (found == 1) return -1;
    return kfx_get_detail_error_by_trans(table, compnr, text, found == 0 ? record : nullptr);
}
