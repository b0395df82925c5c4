// The write paths of row actions: permission, the row's stamps, the reference work before
// and after, and the update records queued or sent through the buffered updates. Deletes and
// updates take their old image from the row's delayed lock.
#include <cstdio>
#include <cstring>
#include <vector>

#include "al_1/data_langs.h"
#include "al_1/kfx_errno.h"
#include "al_1/mlvbuf.h"
#include "dbc/dbc_layers.h"
#include "dbc/dbc_rds.h"
#include "dbc/dbc_trace.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_dlock.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_row_capability.h"
#include "dbc/kfx_row_print.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table.h"
#include "dbc/kfx_updates.h"
#include "qpd/qpd.h"

namespace {

// Carries out inserts, deletes, updates, reference counts, repairs and lock promotions on one row,
// each ending in records handed to the buffered updates. The three main writes share a path:
// permission, reference work before, the queued record, then finish with the reference work after.
// Deletes and updates first fetch the old image through the lock id in the row, so the row must
// come from a read that took the delayed lock. Where reference counts depend on whether a write
// really happened, the record is sent at once instead of waiting in the buffer. Failures return -1
// with the cause in kfx_errno.
enum RecordAction : uint32_t {
    kInsert = 1,
    kDelete = 2,
    kUpdateOld = 3,
    kUpdateNew = 4,
    kComplexDelete = 6,
    kComplexUpdate = 7,
    kRepair = 11,
};

const _dd_table *table_of(const kfx_internal_cursor *cursor) { return cursor->entry->info->table; }
kfx_transaction *transaction_of(const kfx_internal_cursor *cursor) { return cursor->entry->session->transaction; }
bool has_audit(const kfx_internal_cursor *cursor) { return cursor->share->audit != nullptr; }

bool has_mlf_columns(const _dd_table *table) {
    for (int i = 0; i < table->ncolumns; ++i)
        if (table->columns[i].flags & DDC_MULA) return true;
    return false;
}

void stamp_rcd_utc(kfx_internal_cursor *cursor, unsigned char *row, uint32_t flags) {
    const _dd_column *column = table_of(cursor)->rcd_utc_column;
    if ((flags & KFX_A_NO_RCD_UTC) || !column) return;
    // The stamp takes the start time of the transaction, not the current clock, and is stored in
    // four bytes, high byte first.
    auto seconds = static_cast<uint32_t>(kfx_get_trans_start_time(transaction_of(cursor)->id));
    unsigned char *at = row + column->offset;
    for (int i = 3; i >= 0; --i, seconds >>= 8) at[i] = static_cast<unsigned char>(seconds);
}

// A 520 whose failing record had the given error: the ignored error of the caller.
bool detail_is(const kfx_internal_cursor *cursor, int error) {
    return kfx_errno == 520 && transaction_of(cursor)->detail_error == error;
}

// The finishing steps; the after-action reference work only with after.
int finish(kfx_internal_cursor *cursor, int code, unsigned char *set_row, const unsigned char *before,
           unsigned char *after_row, uint32_t flags, int action, bool after) {
    // The order matters: the reference work runs last, and a failure in either step before it ends
    // the action with -1.
    if (dbc_on_table_update(cursor->entry, 1) != 0) return -1;
    if (ssts_call(2, set_row, code, cursor) != 0) return -1;
    // The reference work must not inherit the request to send at once or the reference bits that
    // were meant for this row's own record.
    flags &= ~(KFX_A_SEND_AT_ONCE | KFX_A_REFERENCE_BITS);
    if (!after) return 0;
    return dbc_layers.reference_after(cursor, before, after_row, action, flags);
}

int queue(kfx_internal_cursor *cursor, uint32_t action, uint32_t flags, const unsigned char *row, uint32_t handed_flags,
          int at_once) {
    // The record is local and only points at the row, so nothing is copied at this point. Its own
    // flags and the handed flags are separate because do_update hands on 0 with an old image.
    kfx_update_record record{action, flags, row};
    return kfx_do_exec_row(cursor, &record, handed_flags, at_once);
}

// Sends the record at once; a 520 for the given error of its own is success (1, kfx_errno 0).
// 0 sent, -1 failed.
int send_at_once_or_ignore(kfx_internal_cursor *cursor, uint32_t action, uint32_t flags, const unsigned char *row,
                           int ignored_error) {
    // Waiting in the buffer would bring the error only later, when the caller could no longer
    // decide about the reference work.
    if (queue(cursor, action, flags, row, flags, 1) == 0) return 0;
    if (!detail_is(cursor, ignored_error)) return -1;
    // Cleared so that the ignored error is not taken for a failure by code that looks at kfx_errno
    // afterwards.
    kfx_errno = 0;
    return 1;
}

// The old image of a delete or update: the copy of the delayed lock the row's trailer names.
int old_image(kfx_internal_cursor *cursor, const unsigned char *row, uint32_t *flags, dlock_row **entry,
              std::vector<unsigned char> *old) {
    if (retrieve_dlock_row(cursor, row, entry) != 0) return -1;
    if ((*entry)->flags & DLOCK_REFRESHED) *flags |= KFX_A_DLOCK_REFRESHED;
    const _dd_table *table = table_of(cursor);
    // Takes a private copy of the column bytes, so later changes to the lock's copy do not reach
    // it. The space behind real_len is filled with zeros up to row_size, which means the old image
    // carries no lock id of its own.
    old->assign(dlock_copy(*entry), dlock_copy(*entry) + table->real_len);
    old->resize(table->row_size, 0);
    return 0;
}

int allowed(kfx_internal_cursor *cursor, int action, const unsigned char *row) {
    return kfx_action_allowed(cursor, action, row);
}

void trace_not_modified(kfx_internal_cursor *cursor) {
    if (kfx_trace_on(0x2))
        std::fprintf(stderr, "<-> EXE_ROW_CNTR on cursor %p (%s%03d) - row not modified\n", static_cast<void *>(cursor),
                     table_of(cursor)->name, cursor->share->physical);
}

}  // namespace

extern "C" void unund_mlf_columns(const _dd_table *table, unsigned char *row) {
    int language = get_current_data_lang_ix();
    if (language < 0) return;  // without data languages there is none to give
    for (int i = 0; i < table->ncolumns; ++i) {
        const _dd_column *c = &table->columns[i];
        // A dept of 0 must be skipped before the division below.
        if (!(c->flags & DDC_MULA) || c->dept == 0) continue;
        // One element is its text plus one status byte. With size 62 and dept 2 an element has 31
        // bytes, and the status bytes lie at 30 and 61.
        int element = c->size / c->dept;
        if (element <= 1) continue;
        unsigned char *value = row + c->offset;
        bool filled = false;
        // Looks for a character other than a blank before the first zero byte. A blank or empty
        // value gets no language.
        for (int b = 0; b < element - 1 && value[b]; ++b) filled = filled || value[b] != ' ';
        if (!filled) continue;
        for (int e = 0; e < c->dept; ++e) {
            unsigned char &status = value[e * element + element - 1];
            // Only elements whose language is still undetermined are changed. The top bit of the
            // status survives, the valid bit is set and the current language goes into the
            // language bits.
            if ((status & MLV_LANG_MASK) == MLV_LANG_UND)
                status = static_cast<unsigned char>((status & 0x80) | MLV_STATUS_VALID | (language & MLV_LANG_MASK));
        }
    }
}

extern "C" void merge_mlf_columns(const _dd_table *table, unsigned char *new_row, const unsigned char *old_row) {
    int language = get_current_data_lang_ix();
    for (int i = 0; i < table->ncolumns; ++i) {
        const _dd_column *c = &table->columns[i];
        if (!(c->flags & DDC_MULA) || c->dept == 0) continue;
        // The new row is the target. The width passed is that of the text alone: size 62 with dept
        // 2 gives 31 - 1 = 30.
        mlvbuf_merge_to_second(reinterpret_cast<const char *>(old_row + c->offset),
                               reinterpret_cast<char *>(new_row + c->offset), language, c->size / c->dept - 1);
    }
}

extern "C" int do_insert(kfx_internal_cursor *cursor, unsigned char *row, uint32_t flags, int at_once) {
    // May change the flags, so it has to run before they are passed on to the reference work and
    // the record.
    check_server_updates_refcnt(cursor, &flags);
    flags &= ~0x5000u;
    if (allowed(cursor, KFX_ROW_INSERT_BFRD, row) != 0) return -1;
    stamp_rcd_utc(cursor, row, flags);
    const _dd_table *table = table_of(cursor);
    // The stamp and the languages are filled in before the reference work and the record, so both
    // see the row in its final form.
    if (has_mlf_columns(table)) unund_mlf_columns(table, row);
    if (dbc_layers.reference_before(cursor, nullptr, row, KFX_ROW_INSERT_BFRD, flags) != 0) return -1;
    // A silently ignored duplicate would leave the reference work counting a row that was not
    // stored. When restricted references exist and the driver does not count itself, the ignore
    // flag is taken off so that the driver reports the duplicate, and the record is sent at once
    // to learn the outcome.
    if ((flags & KFX_A_IGNORE_DUPLICATE) && !(flags & KFX_A_DRIVER_COUNTS) &&
        restricted_references_exists(cursor, flags)) {
        flags &= ~KFX_A_IGNORE_DUPLICATE;
        int sent = send_at_once_or_ignore(cursor, kInsert, flags, row, 100);
        if (sent < 0) return -1;
        // No row was added, so the reference work after the insert is left out; the other
        // finishing steps still run.
        if (sent == 1) return finish(cursor, KFX_DB_INSERT, row, nullptr, row, flags, KFX_ROW_INSERT_BFRD, false);
    } else if (queue(cursor, kInsert, flags, row, flags, at_once) != 0) {
        return -1;
    }
    return finish(cursor, KFX_DB_INSERT, row, nullptr, row, flags, KFX_ROW_INSERT_BFRD, true);
}

extern "C" int do_delete(kfx_internal_cursor *cursor, unsigned char *row, uint32_t flags, int at_once) {
    check_server_updates_refcnt(cursor, &flags);
    check_server_checks_runtime(cursor, KFX_ROW_DELETE_BFRD, &flags);
    flags &= ~0xa000u;
    dlock_row *entry = nullptr;
    std::vector<unsigned char> old;
    // Fetched before permission and references, as both are judged on the old image.
    if (old_image(cursor, row, &flags, &entry, &old) != 0) return -1;
    // The stored row decides, not the caller's buffer, whose columns could be changed to pass.
    if (allowed(cursor, KFX_ROW_DELETE_BFRD, old.data()) != 0) return -1;
    if (dbc_layers.reference_before(cursor, nullptr, old.data(), KFX_ROW_DELETE_BFRD, flags) != 0) return -1;
    // With an audit the driver is not asked about cascading, and the plain delete below is used.
    if (!has_audit(cursor)) {
        int complex = cascade_childs_in_server(cursor, 1);
        if (complex < 0) return -1;
        if (complex == 1) {
            // The complex delete is queued with 0 for at_once, whatever the caller asked for.
            if (queue(cursor, kComplexDelete, flags, old.data(), flags, 0) != 0) return -1;
            // The driver cascades; parents it does not hold are still counted here.
            std::vector<unsigned char> before(old);
            return finish(cursor, KFX_DB_DELETE, old.data(), before.data(), row, flags | KFX_A_DRIVER_CASCADES,
                          KFX_ROW_DELETE_BFRD, true);
        }
    }
    // The counterpart of the duplicate case in do_insert: a row that was already gone must not
    // lower any counts. The ignore flag is removed, the delete is sent at once, and detail error
    // 111 then means success without reference work.
    if ((flags & KFX_A_IGNORE_NOT_FOUND) && !(flags & KFX_A_DRIVER_COUNTS) &&
        restricted_references_exists(cursor, flags)) {
        flags &= ~KFX_A_IGNORE_NOT_FOUND;
        int sent = send_at_once_or_ignore(cursor, kDelete, flags, old.data(), 111);
        if (sent < 0) return -1;
        if (sent == 1)
            return finish(cursor, KFX_DB_DELETE, old.data(), nullptr, row, flags, KFX_ROW_DELETE_BFRD, false);
    } else if (queue(cursor, kDelete, flags, old.data(), flags, at_once) != 0) {
        return -1;
    }
    // finish passes its set row on as writable, so the reference work gets a separate copy that
    // cannot change along with it.
    std::vector<unsigned char> before(old);
    return finish(cursor, KFX_DB_DELETE, old.data(), before.data(), row, flags, KFX_ROW_DELETE_BFRD, true);
}

extern "C" int do_update(kfx_internal_cursor *cursor, unsigned char *row, uint32_t flags, int at_once) {
    dlock_row *entry = nullptr;
    std::vector<unsigned char> old;
    if (old_image(cursor, row, &flags, &entry, &old) != 0) return -1;
    const _dd_table *table = table_of(cursor);
    // Permission is asked twice: here for the stored row, and below for the new content. Either
    // one alone would allow a row to be changed out of, or into, what the user may write.
    if (allowed(cursor, KFX_ROW_UPDATE_BFRD, old.data()) != 0) return -1;
    bool check_only = (flags & KFX_A_CHECK_ONLY) != 0;
    if (!check_only) {
        // Only the column bytes are compared, so a different trailer does not count as a change.
        // This has to come before the time stamp, which would make otherwise equal rows differ. An
        // unchanged row ends with 0 and nothing queued.
        if (std::memcmp(row, old.data(), table->real_len) == 0) {
            trace_not_modified(cursor);
            return 0;
        }
        if (allowed(cursor, KFX_ROW_UPDATE_BFRD, row) != 0) return -1;
        check_server_updates_refcnt(cursor, &flags);
        check_server_checks_runtime(cursor, KFX_ROW_UPDATE_BFRD, &flags);
        if (dbc_layers.reference_before(cursor, old.data(), row, KFX_ROW_UPDATE_BFRD, flags) != 0) return -1;
    }
    // From here on a check takes the same path as a real update, stamp and language merge
    // included; only the cascade question is left out.
    stamp_rcd_utc(cursor, row, flags);
    if (has_mlf_columns(table)) merge_mlf_columns(table, row, old.data());
    bool after = true;
    bool complex = false;
    // A check changes nothing, so it has no cascade for the driver to run.
    if (!has_audit(cursor) && !check_only) {
        int answer = cascade_childs_in_server(cursor, 2);
        if (answer < 0) return -1;
        complex = answer == 1;
    }
    if (complex) {
        // The old image goes first, with no handed flags and no immediate sending, because the
        // record with the new image completes the pair. Nothing may be queued between the two.
        if (queue(cursor, kUpdateOld, flags, old.data(), 0, 0) != 0 ||
            queue(cursor, kComplexUpdate, flags, row, flags, 0) != 0)
            return -1;
    } else {
        // Collects the ignore flags under which a skipped update would falsify the reference
        // counts. Not found and changed matter only if restricted references differ between the
        // old and new row; for duplicates their existence is enough. If the driver counts, nothing
        // is collected.
        uint32_t strip = 0;
        if (!(flags & KFX_A_DRIVER_COUNTS)) {
            if ((flags & KFX_A_IGNORE_NOT_FOUND) && restricted_references_changed(cursor, old.data(), row, flags))
                strip |= KFX_A_IGNORE_NOT_FOUND;
            if ((flags & KFX_A_IGNORE_CHANGED) && restricted_references_changed(cursor, old.data(), row, flags))
                strip |= KFX_A_IGNORE_CHANGED;
            if ((flags & KFX_A_IGNORE_DUPLICATE) && restricted_references_exists(cursor, flags))
                strip |= KFX_A_IGNORE_DUPLICATE;
        }
        // With nothing collected the outcome need not be known now, so the new image may wait in
        // the buffer unless the caller asks otherwise.
        if (!strip) {
            if (queue(cursor, kUpdateOld, flags, old.data(), 0, 0) != 0 ||
                queue(cursor, kUpdateNew, flags, row, flags, at_once) != 0)
                return -1;
        } else {
            // Without these flags the driver reports what it would otherwise have passed over. The
            // new image is sent at once regardless of at_once.
            flags &= ~strip;
            if (queue(cursor, kUpdateOld, flags, old.data(), 0, 0) != 0) return -1;
            int sent = send_at_once_or_ignore(cursor, kUpdateNew, flags, row, 111);
            if (sent < 0) return -1;
            // An ignored record changed no row, so its reference work is dropped.
            after = sent == 0;
        }
    }
    // After a complex update the driver has cascaded; parents it does not hold are still counted here.
    int r = finish(cursor, KFX_DB_UPDATE, row, old.data(), row, complex ? flags | KFX_A_DRIVER_CASCADES : flags,
                   KFX_ROW_UPDATE_BFRD, after);
    // A check must leave the lock's copy as it is, since the row was not written.
    if (check_only || r != 0) return r;
    if (kfx_trace_on(0x4)) {
        std::fprintf(stderr, "Dlock before copy on table %s%03d\n", table->name, cursor->entry->info->company);
        print_row_from_table(table, dlock_copy(entry), "");
    }
    // Hands the written row to the lock entry, whose copy serves old_image as the starting point
    // of the next change. Without this a second update would be compared with outdated content.
    return dlock_update_row(cursor, entry, row);
}

extern "C" int do_refcount(kfx_internal_cursor *cursor, unsigned char *row, uint32_t flags) {
    kfx_dub_info *dub = cursor->share->dub;
    const _dd_table *table = table_of(cursor);
    // Opened at the first use and kept with the share, so later calls find it ready. A failed open
    // leaves the pointer null, and the next call tries again.
    if (!dub->refcount_actions) {
        dub->refcount_actions = dbc_rds.open_refcount_actions ? dbc_rds.open_refcount_actions(table) : nullptr;
        if (!dub->refcount_actions) {
            // 215 is only the fallback; a more exact error already set is kept.
            if (!kfx_errno) kfx_errno = 215;
            return -1;
        }
    }
    int mask = 0;
    // Builds the mask from two pairs of flags: 0x800 selects the bits 1 and 2, 0x400 the bits 8
    // and 16, with 0x100 and 0x200 choosing within each pair. Flags 0x900 give 1, 0x600 give 16,
    // and 0xF00 give 1 + 2 + 8 + 16 = 27. Without 0x800 or 0x400 the mask stays 0.
    if (flags & 0x800) mask |= ((flags & 0x100) ? 1 : 0) | ((flags & 0x200) ? 2 : 0);
    if (flags & 0x400) mask |= ((flags & 0x100) ? 8 : 0) | ((flags & 0x200) ? 16 : 0);
    const dd_key *key = key_desc(table, 1);
    bool counters = table->refcnt_down_column && table->refcnt_up_column;
    // Without counters only the parent's existence can be asked.
    if (!key || (!counters && mask != 0)) {
        // 608 stands for a table that has the key but lacks the counters, 215 for one without the
        // key.
        kfx_errno = key ? 608 : 215;
        return -1;
    }
    // The record is the packed first key followed directly by the two counters of four bytes each,
    // which is what the extra 8 bytes are for. Without counters they stay zero.
    std::vector<unsigned char> record(static_cast<size_t>(kfx_max_key_size_of_table(table)) + 8, 0);
    unsigned char *at = kfx_extract_key(record.data(), row, key);
    if (counters) {
        // The counters are copied byte for byte, down before up, in the form they have in the row.
        std::memcpy(at, row + table->refcnt_down_column->offset, 4);
        std::memcpy(at + 4, row + table->refcnt_up_column->offset, 4);
    }
    if (!dbc_rds.put_group || dbc_rds.put_group(dub->refcount_actions, record.data(), mask) != 0) {
        if (!kfx_errno) kfx_errno = 215;
        return -1;
    }
    // The flush happens only when the flags ask for it; otherwise success is reported as soon as
    // the group is accepted.
    return (flags & KFX_FLUSH_FLAGS) ? flush_updates(cursor->entry->session) : 0;
}

extern "C" int do_repair_mlf(kfx_internal_cursor *cursor, unsigned char *row, uint32_t flags, int at_once) {
    // A repair needs no old image, takes no new time stamp and does no reference work; permission
    // is judged on the row as handed in.
    if (allowed(cursor, KFX_ROW_REPAIR_UNBFRD, row) != 0) return -1;
    if (queue(cursor, kRepair, flags, row, flags, at_once) != 0) return -1;
    return dbc_on_table_update(cursor->entry, 1);
}

extern "C" int do_promote_dlock(kfx_internal_cursor *cursor, unsigned char *row) {
    // Travels as a delete record, with KFX_A_PROMOTE marking it as a promotion. It is sent at once
    // because the caller needs the answer now.
    if (queue(cursor, kDelete, KFX_A_PROMOTE, row, KFX_FLUSH_FLAGS, 1) == 0) return 0;
    // Replaces the general 520 by the error of the record itself, so the caller sees the actual
    // cause.
    if (kfx_errno == 520) kfx_errno = transaction_of(cursor)->detail_error;
    return -1;
}
