// The lock log's end of a transaction: the threshold test, the lines of the sessions that
// count, the setting lines once per process, and the stream (a private regular file of the
// user, else standard error).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "al_1/file_names.h"
#include "al_1/kfx_errno.h"
#include "al_1/log.h"
#include "al_1/mal.h"
#include "al_1/qve_roots.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_dlock.h"
#include "dbc/kfx_locklog.h"
#include "dbc/kfx_locklog_records.h"
#include "dbc/kfx_server.h"
#include "dbc/kfx_table.h"
#include "hal/hal.h"
#include "qpd/qpd.h"

namespace {

// With this end code print_session still writes the lock lines but leaves out the closing line
// that tells the outcome.
constexpr int kTransNotActive = 5;

// One instance serves the whole process. A max_retry below 0 means that no value was set, and
// print_settings then leaves out the MAX_RETRY line. locklog_forget_stream resets the other two
// fields but keeps max_retry.
struct ProcessState {
    FILE *stream = nullptr;
    bool settings_printed = false;
    int max_retry = -1;
};

ProcessState &process() {
    static ProcessState s;
    return s;
}

// Opens the name for writing from the start: only a regular file of the user with one name,
// never through a link, created 0600. Null when refused or failing.
FILE *open_private(const std::string &name) {
    // file_name leaves the path empty when the configured name cannot be expanded. Answering null
    // here makes stream() report that case like a failed open.
    if (name.empty()) return nullptr;
    int fd = HAL_openPrivateFile(name.c_str(), HAL_PRIVATE_TRUNCATE);
    if (fd < 0) return nullptr;
    // On success the stream owns the descriptor, and fclose closes it. When fdopen fails the
    // descriptor is still ours and must be closed here, or it leaks.
    FILE *stream = fdopen(fd, "w");
    if (!stream) close(fd);
    return stream;
}

// The file the resources name (path empty when it cannot be expanded), or empty for stderr.
struct FileName {
    // The path is what gets opened, while shown goes into the failure message. They differ when
    // expansion fails: shown then keeps the configured text and path is empty.
    std::string shown, path;
};

// A configured log file comes first. Without one, a nonzero log_locking_start selects a file per
// process, so pid 4711 writes to tmp/log_locking.4711 under get_qve(). Otherwise both strings stay
// empty, which stream() takes as standard error without a message.
FileName file_name() {
    const kfx_resources &r = kfx_info.resources;
    if (r.log_locking_logfile && *r.log_locking_logfile) {
        std::string expanded;
        // A result of 0 counts as failure, and clearing drops whatever the call may have left in
        // the string.
        if (expand_file_name(r.log_locking_logfile, expanded, 0) == 0) expanded.clear();
        return {expanded.empty() ? std::string(r.log_locking_logfile) : expanded, expanded};
    }
    if (r.log_locking_start == 0) return {};
    char name[FNAME_MAX];
    std::snprintf(name, sizeof name, "%s/tmp/log_locking.%d", get_qve(), static_cast<int>(getpid()));
    return {name, name};
}

// The choice is made once and kept, the fallback to stderr included, so a file that cannot be
// opened is reported once and not tried again until locklog_forget_stream.
FILE *stream() {
    ProcessState &p = process();
    if (p.stream) return p.stream;
    FileName name = file_name();
    if (!name.shown.empty() && !(p.stream = open_private(name.path)))
        LOG_MESG("locklog", 0, "Can not open %s to log about locking. Defaulting to%s stderr", name.shown.c_str(),
                 std_err_redirected ? " redirected" : "");
    if (!p.stream) p.stream = stderr;
    return p.stream;
}

// Milliseconds from start to end count against the threshold; a start of 0 seconds never does.
bool period_counts(const HAL_clock &start, const HAL_clock &end) {
    if (start.seconds == 0) return false;
    long threshold = kfx_info.resources.log_locking_threshold;
    // With a threshold of 0 a started period counts whatever its length, even when the end time is
    // unset.
    if (threshold == 0) return true;
    // The nanosecond difference may be negative and then corrects the seconds. From 10 s 900000000
    // ns to 12 s 100000000 ns gives 2000 - 800 = 1200 ms.
    long ms =
        (static_cast<long>(end.seconds) - start.seconds) * 1000L + (end.nanoseconds - start.nanoseconds) / 1000000;
    return ms >= threshold;
}

locklog_lock_record *records_of(dlock_row *lock) { return static_cast<locklog_lock_record *>(lock->locklog); }

// Calls f on the entry's delayed-lock entries from the highest id down until it answers true.
template <typename F>
void each_lock_downwards(kfx_table_entry *entry, F f) {
    // The ids run from start + 1 to start + count: with start 10 and count 3 the visit goes 13,
    // 12, 11. An id without a row is passed over, and a released header yields no visits.
    Dlock_hdr *h = entry->dlock;
    if (!h || h->released) return;
    for (int id = h->start + h->count; id > h->start; --id)
        if (dlock_row *lock = peek_dlock_row(entry, id); lock && f(lock)) break;
}

// The table action is tested first, then the locks until one of them counts. Without a table
// record the end time stays zero, so a positive threshold cannot be reached and the locks count
// just when the threshold allows a negative period.
bool table_counts(kfx_table_entry *entry) {
    const locklog_table_record *table = locklog_table_of(entry);
    HAL_clock end = table ? table->end : HAL_clock{};
    if (table && period_counts(table->action_time, end)) return true;
    const locklog_flush_record *flush = table ? table->flushes : nullptr;
    bool counts = false;
    each_lock_downwards(entry, [&](dlock_row *lock) {
        const locklog_lock_record *r = records_of(lock);
        // A physical lock is measured both to the transaction end and to the newest flush; either
        // period is enough. The logical lock is measured to the end alone.
        counts = r && (period_counts(r->logical, end) || period_counts(r->physical, end) ||
                       (flush && period_counts(r->physical, flush->time)));
        return counts;
    });
    return counts;
}

// The common start of the lines of one session. The stream is borrowed and not closed here. stamp
// cuts nanoseconds to microseconds: 5 s 1234567 ns prints as 5.001234, with the seconds padded to
// ten places.
struct Line {
    FILE *out;
    std::string head;  // "L:!user!pid!transaction!end counter"

    void stamp(const HAL_clock &t) const {
        std::fprintf(out, "%s!%10d.%06d!", head.c_str(), t.seconds, t.nanoseconds / 1000);
    }
};

// Passing a null pointer to %s is undefined, so absent texts are printed as empty fields.
const char *text(const char *s) { return s ? s : ""; }

// The list must not be empty; both callers test that first. The next pointer is taken over before
// the block that holds it is freed.
void drop_newest_flush(locklog_table_record *table) {
    locklog_flush_record *flush = table->flushes;
    table->flushes = flush->next;
    mal_free(flush->location);
    mal_free(flush);
}

// User usr1 with pid 4711, transaction 2 and end counter 7 gives "L:!usr1!4711!2!7". Three ints
// with their separators need at most 36 bytes, so id cannot be cut off.
std::string head(int transaction, int counter) {
    char id[48];
    std::snprintf(id, sizeof id, "%d!%d!%d", kfx_pid(), transaction, counter);
    return std::string("L:!") + text(kfx_user_info_get_user_name(nullptr)) + "!" + id;
}

// The lines belong to no transaction, hence the zeros for transaction and counter. They share one
// time stamp, taken before the first of them.
void print_settings(FILE *out) {
    Line line{out, head(0, 0)};
    HAL_clock now = locklog_get_timespec();
    auto setting = [&](const char *key, long value) {
        line.stamp(now);
        std::fprintf(out, "%s!%ld!\n", key, value);
    };
    const char *always = std::getenv("KFX_ALWAYS_FLUSH");
    setting("KFX_ALWAYS_FLUSH", always && *always ? std::strtol(always, nullptr, 10) : 0);
    if (process().max_retry >= 0) setting("MAX_RETRY", process().max_retry);
    const kfx_resources &r = kfx_info.resources;
    setting("LOG_LOCKING_START", r.log_locking_start);
    setting("LOG_LOCKING_END", r.log_locking_end);
    setting("LOG_LOCKING_THRESHOLD", r.log_locking_threshold);
    std::fflush(out);
}

// Lock records are only read here, but the table action and the flushes are used up: the action
// time is zeroed and each flush is freed once printed. The end time stays, because print_session
// needs it afterwards for the closing line.
void print_entry(const Line &line, kfx_table_entry *entry) {
    FILE *out = line.out;
    const char *table_name = entry->info->table->name;
    int company = entry->info->company;
    locklog_table_record *table = locklog_table_of(entry);
    // Physical lock lines appear only if a flush was recorded. This is settled before the loop at
    // the end empties the flush list.
    bool flushed = table && table->flushes;
    each_lock_downwards(entry, [&](dlock_row *lock) {
        // The walk stops at the first record without a logical time, so records older than that
        // one are not printed either.
        for (const locklog_lock_record *r = records_of(lock); r && locklog_stamped(r->logical); r = r->next) {
            line.stamp(r->logical);
            std::fprintf(out, "%s!LG!%s%03d!%s!\n", text(r->logical_location), table_name, company,
                         text(r->logical_key));
        }
        if (flushed)
            for (const locklog_lock_record *r = records_of(lock); r && locklog_stamped(r->physical); r = r->next) {
                line.stamp(r->physical);
                std::fprintf(out, "%s!PH!%s%03d!%s!\n", text(r->physical_location), table_name, company,
                             text(r->physical_key));
            }
        // Answering false keeps each_lock_downwards going through all the entries.
        return false;
    });
    if (!table) return;
    if (locklog_stamped(table->action_time)) {
        line.stamp(table->action_time);
        // Just the low byte is looked up as the action: 0x0104 is looked up as 4.
        const char *name = kfx_table_action(static_cast<int>(table->action & 0xFF));
        std::fprintf(out, "%s!PH table!%s%03d!%s!\n", text(table->action_location), table_name, company, text(name));
        table->action_time = HAL_clock{};
    }
    while (locklog_flush_record *flush = table->flushes) {
        line.stamp(flush->time);
        std::fprintf(out, "%s!FL!%s%03d!%d!\n", text(flush->location), table_name, company, flush->error);
        drop_newest_flush(table);
    }
}

// Code 1 prints as CM, codes 0 and 3 as AB; other codes take the name from kfx_db_action, or an
// empty field when it has none.
const char *end_label(int code) {
    if (code == 1) return "CM";
    if (code == 3 || code == 0) return "AB";
    return text(kfx_db_action(code));
}

void print_session(_kfx_session *session, kfx_transaction *transaction, int code, int error) {
    ProcessState &p = process();
    FILE *out = stream();
    if (!p.settings_printed) {
        // The flag is set after printing, so if building the lines runs out of memory the next
        // session that counts tries again.
        print_settings(out);
        p.settings_printed = true;
    }
    Line line{out, head(transaction->id, transaction->end_counter)};
    auto *first = static_cast<kfx_table_entry *>(session->tables);
    for (kfx_table_entry *e = first; e; e = e->next) print_entry(line, e);
    // The closing line takes its time from the session's first table entry, so a session without
    // tables gets none.
    if (first && code != kTransNotActive) {
        const locklog_table_record *table = locklog_table_of(first);
        line.stamp(table ? table->end : HAL_clock{});
        std::fprintf(out, "%s!%s!%d!\n", kfx_location(), end_label(code), error);
    }
    std::fflush(out);
}

void release_session(_kfx_session *session) {
    for (auto *e = static_cast<kfx_table_entry *>(session->tables); e; e = e->next) locklog_release_table(e);
}

}  // namespace

// The value shows up only if it is set before the settings lines are printed. A negative number
// suppresses the line.
extern "C" void locklog_set_max_retry(int n) { process().max_retry = n; }

// The flush records go first because they are reachable only through the table record. Clearing
// the entry's pointer makes a second call do nothing.
extern "C" void locklog_release_table(kfx_table_entry *entry) {
    locklog_table_record *table = locklog_table_of(entry);
    if (!table) return;
    while (table->flushes) drop_newest_flush(table);
    mal_free(table->action_location);
    mal_free(table);
    entry->locklog = nullptr;
}

// Sessions are handled in list order, and counts is not reset between them: once one session
// counts, it and those after it are printed, while earlier ones have already been released
// unprinted. The caller's kfx_errno is put back at the end, so logging does not disturb the error
// being handled.
extern "C" int locklog_trans_end(kfx_transaction *transaction, int code, int error) {
    int saved = kfx_errno;
    bool counts = false;
    for (_kfx_session *s = transaction->sessions; s; s = s->next_in_trans) {
        for (auto *e = static_cast<kfx_table_entry *>(s->tables); e && !counts; e = e->next) counts = table_counts(e);
        // An exception must not escape into C callers, and the release below has to run even when
        // printing fails.
        try {
            if (counts) print_session(s, transaction, code, error);
        } catch (const std::bad_alloc &) {
            // The session's lines are lost; its records go all the same.
        }
        release_session(s);
    }
    kfx_errno = saved;
    return 0;
}

// stderr was not opened here and is not closed. The next line to be logged chooses the stream anew
// and prints the settings again; a file reopened under the same name starts empty.
extern "C" void locklog_forget_stream(void) {
    ProcessState &p = process();
    if (p.stream && p.stream != stderr) std::fclose(p.stream);
    p.stream = nullptr;
    p.settings_printed = false;
}
