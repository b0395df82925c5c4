// Buffered row updates: row changes wait per table and company of a transaction in result
// data sets and travel per driver session in one EXE_UPDATE when a flush is due (audit
// sessions last), with the missing-dictionary continuation.
#pragma once

#include <cstdint>

struct RDS;
struct Stream;
struct _kfx_session;
struct kfx_commu;
struct kfx_internal_cursor;
struct kfx_transaction;

// Action flags that make a buffered row flush.
constexpr uint32_t KFX_FLUSH_FLAGS = 0x40F001;
// Fields in front of the row image of an update row: sequence, action, flags (big-endian).
constexpr int KFX_UPDATE_HEADER = 12;
constexpr int KFX_REFCNT_UPDATE = 5;
// Room of one exchange's missing-dictionary area: the count and 256 entries.
constexpr int KFX_UPDATE_DD_ENTRIES = 256;
constexpr int KFX_UPDATE_DD_AREA = 4 + KFX_UPDATE_DD_ENTRIES * 10;

// A row change as the row actions hand it over.
struct kfx_update_record {
    uint32_t action;
    uint32_t flags;
    const unsigned char *row;  // the row image (real_len bytes are buffered)
};

extern "C" {

// Buffers one row change (flushing first or after as the flags, the flush flag or
// KFX_ALWAYS_FLUSH say). 0 or -1.
int kfx_do_exec_row(kfx_internal_cursor *cursor, const kfx_update_record *record, uint32_t action_flags, int flush);
// Sends the buffered updates of the session's whole transaction; the sets end empty and the
// pending cursors closed. A null session is a no-op. 0 or -1 with the first send's error.
int flush_updates(_kfx_session *session);
int send_upd_buffer(_kfx_session *session);
// The EXE_UPDATE body after the session id (installed as dbc_send_updates_hook).
int dbc_send_updates(kfx_commu *record, Stream *output);
// Moves the counter row at index of counters into updates as a counter update (and removes
// it with remove). 0 or -1 (215 without a primary key).
int put_refc_in_update(kfx_internal_cursor *cursor, RDS *counters, RDS *updates, int index,
                       const unsigned char *counter_row, const unsigned char *key, int remove);
int empty_refc_buffer(kfx_internal_cursor *cursor);
int make_refc_buffers_empty(kfx_transaction *transaction);
void prepare_rds_col_state(RDS *set);
// Rereads KFX_ALWAYS_FLUSH at the next buffered row.
void kfx_forget_always_flush(void);

}  // extern "C"
