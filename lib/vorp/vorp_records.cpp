// The writers of the process, session and transaction records.
#include <unistd.h>

#include "al_1/user_info.h"
#include "al_1/process_identity.h"
#include "vorp/vorp_process.h"

namespace {

// Builds binary records in VorpRecord objects, with fixed fields placed by byte offset and texts
// appended behind the fixed part. Local helpers produce the layouts that several writers share,
// and the extern "C" functions add the kind and the arguments. Finished records mostly go straight
// to vorp_write. The parent record, and a start record made while the process type is off, go to
// vorp_write_to_buf instead. Commit and abort records pass through timed(), which may park them in
// a threshold slot.
void write(int type, const VorpRecord &record) { vorp_write(type, record.data(), record.length()); }

// Two texts after the fixed part: the first at offset 0, the second's offset in the field.
VorpRecord twoTexts(int kind, int fixed, int secondOffsetField, const char *first, const char *second) {
    VorpRecord record(kind, fixed);
    record.addText(first, fixed);
    // The second text has to be added after the first, because the first has no offset field and
    // must begin at 0.
    record.put16(secondOffsetField, record.addText(second, fixed));
    return record;
}

VorpRecord sessionText(int kind, const char *name, int id) {
    VorpRecord record = twoTexts(kind, VORP_SESS_TEXTS, 18, name, vorp_location());
    record.putNow(4);
    record.put32(12, id);
    return record;
}

// Session and transaction records of a driver share this layout, so a moved field changes both;
// the kind alone tells them apart.
VorpRecord driverRecord(int kind, int id, int32_t host, int pid, int session) {
    VorpRecord record(kind, VORP_DRIVER_LENGTH);
    record.putNow(4);
    record.put32(12, id);
    record.put32(16, host);  // the address bytes as they are
    record.put32(20, pid);
    record.put32(24, session);
    return record;
}

// Commit and abort records wait for the driver's answer while a threshold is set.
void timed(int kind, const VorpRecord &record) {
    // A negative threshold means off. Zero still takes the slot path, so that record is written
    // wrapped with its elapsed time by vorp_threshold_check.
    if (vorp_get_threshold(VORP_TRANS) < 0) {
        write(VORP_TRANS, record);
        return;
    }
    vorp_time start;
    vorp_get_clock(&start);
    // The kind serves as the slot number, so one record per kind can wait; a second commit saved
    // before the check replaces the first.
    vorp_threshold_save(VORP_TRANS, kind, &start, record.data(), record.length());
}

// Callers build this record before timed() reads its clock, so time spent in the location callback
// is not part of the elapsed time.
VorpRecord transLocation(int kind, int id) {
    VorpRecord record(kind, VORP_TRANS_TEXT);
    record.putNow(4);
    record.put32(12, id);
    record.addText(vorp_location(), VORP_TRANS_TEXT);
    return record;
}

}  // namespace

void vorp_make_start_record(bool pending) {
    VorpRecord record = twoTexts(VORP_PROC_START, VORP_PROC_START_TEXTS, 4, user_info.user_name, log_get_progname());
    record.putNow(8);
    if (pending)
        vorp_write_to_buf(VORP_PROC, record.data(), record.length());
    else
        write(VORP_PROC, record);
}

extern "C" {

// State 0 means the process type is off at this moment, and the start record is then buffered
// rather than written.
void vorp_proc_start(void) { vorp_make_start_record(vorp_get_state(VORP_PROC) == 0); }

void vorp_proc_exit(void) {
    VorpRecord record(VORP_PROC_EXIT, VORP_PROC_EXIT_LENGTH);
    record.putNow(4);
    write(VORP_PROC, record);
}

void vorp_proc_ppid(int parent_pid, const char *parent_host) {
    // Either value alone is enough for a record: pid 0 with a host name is still recorded, pid 0
    // with an empty host is not.
    if (parent_pid <= 0 && (parent_host == nullptr || *parent_host == '\0')) return;
    VorpRecord record(VORP_PROC_PARENT, VORP_PROC_PARENT_LENGTH);
    record.put32(4, vorp_get_hid_host(parent_host));
    record.put32(8, parent_pid);
    vorp_write_to_buf(VORP_PROC, record.data(), record.length());
}

void vorp_proc_state(void) {
    VorpRecord record(VORP_PROC_STATE, VORP_PROC_STATE_TEXT);
    record.addText(vorp_get_template(), VORP_PROC_STATE_TEXT);
    write(VORP_PROC, record);
}

void vorp_proc_text(const char *text) {
    VorpRecord record(VORP_PROC_TEXT, VORP_PROC_TEXT_TEXT);
    record.putNow(4);
    record.addText(text, VORP_PROC_TEXT_TEXT);
    write(VORP_PROC, record);
    // The callback runs whatever the state of the process type is, and it gets "" in place of
    // null.
    if (vorp_process().text_written != nullptr) vorp_process().text_written(text != nullptr ? text : "");
}

void vorp_sess_start(const char *name, int id) { write(VORP_SESS, sessionText(VORP_SESS_START, name, id)); }
void vorp_sess_rename(const char *name, int id) { write(VORP_SESS, sessionText(VORP_SESS_RENAME, name, id)); }

void vorp_sess_stop(int id) {
    VorpRecord record(VORP_SESS_STOP, VORP_SESS_STOP_LENGTH);
    record.putNow(4);
    record.put32(12, id);
    write(VORP_SESS, record);
}

void vorp_sess_kfx_start(int id, int32_t host, int pid, int session) {
    write(VORP_SESS, driverRecord(VORP_SESS_KFX_START, id, host, pid, session));
}

void vorp_sess_kfx_stop(int id, int32_t host, int pid, int session) {
    write(VORP_SESS, driverRecord(VORP_SESS_KFX_STOP, id, host, pid, session));
}

void vorp_trans_commit(int id) { timed(VORP_TRANS_COMMIT, transLocation(VORP_TRANS_COMMIT, id)); }
void vorp_trans_abort(int id) { timed(VORP_TRANS_ABORT, transLocation(VORP_TRANS_ABORT, id)); }

void vorp_trans_commit_failed(int id) {
    VorpRecord record(VORP_TRANS_COMMIT_FAILED, VORP_TRANS_FAILED_LENGTH);
    // This record has no time stamp, so the id sits at 4 and not at 12 as in the other transaction
    // records.
    record.put32(4, id);
    write(VORP_TRANS, record);
}

void vorp_trans_kfx_commit(int id, int32_t host, int pid, int session) {
    timed(VORP_TRANS_KFX_COMMIT, driverRecord(VORP_TRANS_KFX_COMMIT, id, host, pid, session));
}

void vorp_trans_kfx_abort(int id, int32_t host, int pid, int session) {
    timed(VORP_TRANS_KFX_ABORT, driverRecord(VORP_TRANS_KFX_ABORT, id, host, pid, session));
}

}  // extern "C"
