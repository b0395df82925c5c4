// The activity log: records of the process, its sessions, transactions and SQL statements,
// appended to one file that the installation's processes share. The writers never fail
// their callers: a record that cannot be written is dropped.
#pragma once

#include <cstdint>

struct _kfx_server;

// A time stamp as the file holds it (microsecond resolution).
struct vorp_time {
    int32_t seconds;
    int32_t nanoseconds;
};

typedef const char *(*VorpLocCallback)(void);
typedef void (*VorpNotifyCallback)(const char *text);
typedef int (*VorpClock)(vorp_time *now);

extern "C" {

// Start-up: registers the resources vorp, vorplog and vorp_html (loaded from the database
// client's resource files and the environment), makes the process start record and applies
// the template. Runs once; 0.
int vorp_initiate(void);
// The same for a reader: the template is applied once and never again, no start record.
int vorp_initiate_readonly(void);

// Sets resource vorplog (the file's path); an empty path means the default file.
void vorp_file_name(const char *path);
// The current path of the file.
const char *vorp_get_file_name(void);

// Appends one record (in host order; converted for the file) after the pending ones.
// Header plus record bytes written, 0 for an empty record, -1 when the file cannot be
// opened, is open for reading, or length exceeds 65533.
int vorp_write(int type, const void *record, int length);
// Keeps a copy to be written before the next record: 0, or -1 when memory is short.
int vorp_write_to_buf(int type, const void *record, int length);
// Closes the file (the next record opens it again).
void vorp_io_exit(void);

// Reads the next record whose type's state is not 0, in host order. *record points at the
// reader's buffer (valid until the next call; one NUL after the record's end). Bytes read
// (header included), 0 at the end of the file, or negative: -1 when the file does not open
// or a header is not a record's (no later record is read), -2 when a record body is cut
// short (host id 0, pid -1, type 0xFFFF, length 0, no record).
int vorp_read(int32_t *host_id, int32_t *pid, int *type, unsigned char **record, int *length);

// Convert every field of a record of length bytes (wrappers included) to network or host
// order; fields past length are left alone.
void vorp_hton(int type, void *record, int length);
void vorp_ntoh(int type, void *record, int length);
// Where the record's time stamp is (inside a wrapper: the wrapped record's), or null.
vorp_time *vorp_get_timestamp_from_buf(int type, void *record, int length);

// Time: the clock the writers read (HAL_getclock unless a hook is set; null restores it).
void vorp_set_clock(VorpClock clock);
void vorp_get_clock(vorp_time *now);
extern const int vorp_ticks_per_second;
// later - earlier in microseconds.
long vorp_time_diff(const vorp_time *earlier, const vorp_time *later);
double vorp_time_to_secs(long microseconds);
// seconds * 1e6 truncated; -1 for a negative value.
long vorp_secs_to_time(double seconds);
// The time stamp (null: now) in the user's time zone by the format (null: "%Y/%m/%d %T.%s";
// "%s" is the first three digits of the microseconds, "%Ns" the first N, N at most 6), in
// a static text of at most 32 bytes.
const char *vorp_time_str(const vorp_time *stamp, const char *format);

// Host ids: the address bytes of the first IPv4 address. Own host: once per process,
// 127.0.0.1 when the name does not resolve. Another host: an empty or null name is the own
// host, an unknown name 0.
int32_t vorp_get_hid(void);
int32_t vorp_get_hid_host(const char *name);
// The host's name by reverse lookup ("unknown" when none), at most size - 1 characters.
const char *vorp_hid_to_hostname(int32_t host_id, char *text, int size);

// State (bit mask, 0 off) and threshold (microseconds, -1 off) per type; the setters
// return the previous value; a negative threshold is stored as -1.
int vorp_get_state(int type);
int vorp_set_state(int type, int mask);
long vorp_get_threshold(int type);
long vorp_set_threshold(int type, long microseconds);

// The location text of records (default "-+-+-").
void vorp_set_loc_callback(VorpLocCallback callback);
const char *vorp_location(void);
// Hooks the driver propagation installs: a new log path, a changed template, a text record.
void vorp_set_logfile_callback(VorpNotifyCallback callback);
void vorp_set_state_callback(VorpNotifyCallback callback);
void vorp_set_text_callback(VorpNotifyCallback callback);

// Process records.
void vorp_proc_start(void);
void vorp_proc_exit(void);
void vorp_proc_ppid(int parent_pid, const char *parent_host);
void vorp_proc_state(void);
void vorp_proc_text(const char *text);
// Session records (the callers check that the state of type 1 is not 0).
void vorp_sess_start(const char *name, int transaction_id);
void vorp_sess_rename(const char *name, int transaction_id);
void vorp_sess_stop(int transaction_id);
void vorp_sess_kfx_start(int transaction_id, int32_t host_id, int driver_pid, int driver_session_id);
void vorp_sess_kfx_stop(int transaction_id, int32_t host_id, int driver_pid, int driver_session_id);
// Transaction records (the callers check that the state of type 3 is not 0). With a
// threshold set the commit and abort records wait for vorp_threshold_check.
void vorp_trans_commit(int transaction_id);
void vorp_trans_abort(int transaction_id);
void vorp_trans_commit_failed(int transaction_id);
void vorp_trans_kfx_commit(int transaction_id, int32_t host_id, int driver_pid, int driver_session_id);
void vorp_trans_kfx_abort(int transaction_id, int32_t host_id, int driver_pid, int driver_session_id);
// Keeps a copy of the record in the type's slot with its start time.
void vorp_threshold_save(int type, int slot, const vorp_time *start, const void *record, int length);
// Writes the slot's record wrapped with its elapsed time when that reaches the threshold;
// releases it in every case.
void vorp_threshold_check(int type, int slot);

// Template (resource vorp): parses and applies text as the resource's change function does.
// 0, or 1 after a syntax error (what came before it is applied).
int vorp_handle_template(const char *text);
// The change functions of resources vorp and vorplog.
int change_res_vorp(void);
int change_res_vorplog(void);
// The text of resource vorp.
const char *vorp_get_template(void);

// SQL statement records.
void vorp_sql_action_start(unsigned query_id, int action, int unused1, int unused2);
void vorp_sql_action_end(unsigned query_id, int action);
void vorp_sql_info(unsigned query_id, unsigned transaction_id, const char *text);
int vorp_sql_netFetchId(int fetch_id);

}  // extern "C"
