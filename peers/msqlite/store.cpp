// The SQLite file behind msqlite: data tables, the sessions' uncommitted rows, locks and BLOB values.
#include "store.h"

#include "dictionary_indexes.h"
#include "sql_expr.h"
#include "sql_layout.h"
#include "wire.h"

#include "hal/hal.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

namespace msqlite {

namespace {

// Keeps tables as row images under their packed primary key, each with a second table for rows the
// sessions have not committed. stage writes a change there, read and scan lay it over the
// committed rows, and commit moves it across and frees the session's locks. write runs an attempt
// in a transaction, retries it while another process holds a lock and undoes it on an exception;
// stage and the lock methods open no transaction themselves and count on running inside it.
// Statements are owned by cache_, while by_table_ and the fixed slots hold second pointers to
// them.
const char *SCHEMA =
    "CREATE TABLE IF NOT EXISTS msq_locks(tname TEXT NOT NULL, compnr INTEGER NOT NULL, rkey BLOB NOT NULL,"
    " pid INTEGER NOT NULL, sess INTEGER NOT NULL, PRIMARY KEY(tname, compnr, rkey)) WITHOUT ROWID;"
    "DROP INDEX IF EXISTS msq_locks_owner;"  // releasing by a scan is cheaper than a second index per lock
    "CREATE TABLE IF NOT EXISTS msq_blobs(bkey TEXT PRIMARY KEY, data BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS msq_tables(tname TEXT PRIMARY KEY, def BLOB NOT NULL);";

// The clearing matters as much as the reset: bind_row leaves parameters unbound for a delete and
// counts on them being NULL, so a binding left from an earlier row would be stored with it. The
// reset ends the read, which would otherwise stay open on a statement that lives on in cache_.
struct Stmt {  // resets a cached statement when a use of it ends
    sqlite3_stmt *s;
    ~Stmt() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

// An empty vector may have a null data pointer, which sqlite3_bind_blob would store as NULL. The
// zero-length blob keeps the two apart: a table lock is the row with rkey X'', and in a pending
// row a NULL image means deleted.
void bind_bytes(sqlite3_stmt *s, int i, const std::vector<uint8_t> &b) {
    if (b.empty())
        sqlite3_bind_zeroblob(s, i, 0);
    else
        sqlite3_bind_blob(s, i, b.data(), int(b.size()), SQLITE_TRANSIENT);
}

// SQLite returns a null pointer for NULL and for an empty blob alike, and both become an empty
// vector here. A caller that must tell them apart looks at the column type first, as read does.
std::vector<uint8_t> column_bytes(sqlite3_stmt *s, int i) {
    auto *p = static_cast<const uint8_t *>(sqlite3_column_blob(s, i));
    return std::vector<uint8_t>(p, p + sqlite3_column_bytes(s, i));
}

// Owner queries number pid as ?1 and session as ?2, which leaves the parameters from ?3 on to the
// caller.
void bind_owner(sqlite3_stmt *s, const Owner &o) {
    sqlite3_bind_int64(s, 1, o.pid);
    sqlite3_bind_int64(s, 2, o.session);
}

// The primary index is told apart by address, so it has to come from this same definition. The
// order of def.indexes is the order of the u columns in value_columns and of the values in
// bind_row; both take it from here and stay in step.
std::vector<const Index *> unique_secondaries(const TableDef &def) {
    std::vector<const Index *> out;
    const Index *pk = def.primary();
    for (const auto &i : def.indexes)
        if (&i != pk && i.dupl == 0) out.push_back(&i);
    return out;
}

std::string quoted(const std::string &name) { return "\"" + name + "\""; }

// Company 7 of table orders gives _orders_007, and company 1000 gives _orders_1000, since 03 is
// only a minimum width. The buffer holds 31 characters, so with a five-digit company a name may
// have up to 24 before the end is cut off.
std::string company_suffix(const std::string &name, uint16_t company) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "_%s_%03u", name.c_str(), unsigned(company));
    return buf;
}

// The stored columns after pk and img: the unique keys, then the typed columns.
std::vector<std::string> value_columns(const TableDef &def) {
    // This order, unique keys first and typed columns after, is the one in which bind_row numbers
    // its values. A change here has to be made there as well, or values land in the wrong columns.
    std::vector<std::string> out;
    for (const Index *i : unique_secondaries(def)) out.push_back("u" + std::to_string(i->nr));
    for (const auto &c : sql_columns(def)) out.push_back(c.name);
    return out;
}

std::string joined(const std::vector<std::string> &names, const std::string &prefix = "") {
    std::string s;
    for (const auto &n : names) s += ", " + prefix + n;
    return s;
}

std::string create_sql(const TableDef &def, const std::string &t) {
    std::string sql = "CREATE TABLE " + quoted(t) + "(pk BLOB PRIMARY KEY, img BLOB NOT NULL";
    for (const Index *i : unique_secondaries(def)) sql += ", u" + std::to_string(i->nr) + " BLOB";
    for (const auto &c : sql_columns(def)) sql += ", " + c.name + " " + c.type;
    return sql + ")";
}

// Binds pk, img, the unique keys and the typed columns (`columns` of the table) from parameter
// `first` on.
void bind_row(sqlite3_stmt *s, int first, const TableDef &def, const std::vector<uint8_t> &pk,
              const std::vector<uint8_t> *img, const std::vector<SqlColumn> &columns) {
    bind_bytes(s, first, pk);
    // The parameters after pk are left alone, and Stmt has cleared them, so they are NULL. That
    // NULL image is how a pending row says that the committed row is deleted.
    if (!img) return;  // a delete: the image and every value stay NULL
    bind_bytes(s, first + 1, *img);
    int i = first + 2;
    // The unique keys are packed from the image instead of being passed in, so they cannot
    // disagree with the row stored beside them.
    for (const Index *x : unique_secondaries(def)) bind_bytes(s, i++, def.pack(*x, *img));
    for (const auto &c : columns) bind_sql_value(s, i++, c, *img);
}

// marks(1, 3) gives "?1, ?2, ?3". The explicit numbers let a statement use one parameter in
// several places.
std::string marks(int first, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += (i ? ", ?" : "?") + std::to_string(first + int(i));
    return s;
}

// SQLite has no code of its own for a missing table, so the message text decides. The message
// belongs to the connection's latest call: this has to run before a rollback or another statement
// replaces it.
uint32_t error_of(sqlite3 *db, int rc) {
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return E_DB_LOCKED;
    if (rc == SQLITE_CONSTRAINT) return E_DUPLICATE;
    return std::strstr(sqlite3_errmsg(db), "no such table") ? E_TABLE_MISSING : E_DB_LOST;
}

// SQLite's busy handler while a write transaction waits for the file: short sleeps until the
// deadline, so that a file another driver lets go of between two requests is taken at once.
int wait_for_file(void *deadline, int) {
    using clock = std::chrono::steady_clock;
    if (clock::now() >= *static_cast<clock::time_point *>(deadline)) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
    return 1;
}

}  // namespace

// SQLite takes these settings only before it is initialized, so this has to run before the first
// Store opens a file.
void use_sqlite_from_one_thread() {
    sqlite3_config(SQLITE_CONFIG_SINGLETHREAD);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

// The prefix letter is more than a label: drop_owner_rows finds the pending tables by names that
// begin with p_.
std::string data_table(const std::string &name, uint16_t company) { return "d" + company_suffix(name, company); }
std::string pending_table(const std::string &name, uint16_t company) { return "p" + company_suffix(name, company); }
std::string language_view(const std::string &name, uint16_t company) { return "l" + company_suffix(name, company); }

// A pending row hides the committed row of the same key whatever its image is, so updated and
// deleted rows both drop out here.
std::string unchanged_rows_sql(const TableDef &def, uint16_t company) {
    return "SELECT pk, img" + joined(value_columns(def)) + " FROM " + quoted(data_table(def.name, company)) +
           " d WHERE NOT EXISTS(SELECT 1 FROM " + quoted(pending_table(def.name, company)) +
           " o WHERE o.pid=?1 AND o.sess=?2 AND o.pk=d.pk)";
}

// Rows with a NULL image are left out, as they only mark deletions. The column list is the same as
// in unchanged_rows_sql, which the UNION ALL of the two needs.
std::string own_rows_sql(const TableDef &def, uint16_t company) {
    return "SELECT pk, img" + joined(value_columns(def)) + " FROM " + quoted(pending_table(def.name, company)) +
           " WHERE pid=?1 AND sess=?2 AND img IS NOT NULL";
}

// With A, B and C committed and a session that changed B, deleted C and added D, the first part
// gives A and the second gives the new B and D. No key comes twice, so UNION ALL needs no removal
// of duplicates. Both parts share ?1 and ?2.
std::string session_rows_sql(const TableDef &def, uint16_t company) {
    return unchanged_rows_sql(def, company) + " UNION ALL " + own_rows_sql(def, company);
}

Store::Store(const std::string &path) {
    // Create the file privately and exclusively when it is missing, never through a link.
    struct stat st;
    // lstat looks at the link itself where stat would follow it, so a symbolic link fails the test
    // for a regular file.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) throw StoreError(E_DB_LOST, path + ": not a regular file");
    } else {
        int fd = HAL_openPrivateFile(path.c_str(), HAL_PRIVATE_NEW);
        // EEXIST means that another process created the file since the lstat, which is as good as
        // having created it here. The open below passes no create flag and needs the file to be
        // there.
        if (fd < 0 && errno != EEXIST) throw StoreError(E_DB_LOST, path + ": " + std::strerror(errno));
        if (fd >= 0) ::close(fd);
    }
    // One thread uses the connection: SQLite's own mutexes are not needed.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite usually hands back a connection even when the open fails. Its message has to be
        // copied before the close frees it.
        std::string why = db_ ? sqlite3_errmsg(db_) : "cannot open";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError(E_DB_LOST, path + ": " + why);
    }
    try {
        sqlite3_busy_timeout(db_, 5000);  // another driver opening the same file at this moment
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");                   // a commit answered 0 survives a crash of the system
        sqlite3_wal_hook(db_, &Store::log_written, this);  // in place of SQLite's checkpoint at 1000 pages
        // A big transaction's pages stay in memory instead of spilling to the log and being read back.
        exec("PRAGMA cache_size=-65536");
        exec(SCHEMA);
        // The indexes in the dictionary's key orders compare strings with the engine's collation.
        register_engine_functions(db_);
        // This creates indexes and so needs the collations that register_engine_functions has just
        // put on the connection.
        recollate_indexes();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the connection is
        // closed here.
        sqlite3_close(db_);
        db_ = nullptr;
        throw;
    }
    // From here on a busy file is reported at once; begin installs its own handler for the time it
    // is prepared to wait.
    sqlite3_busy_timeout(db_, 0);
    // Rows under this process id belong to an earlier process that had it and is gone.
    unfinished_.insert(Owner{int64_t(::getpid()), -1});
}

Store::~Store() {
    // sqlite3_close refuses to close a connection that still has statements. The slots and
    // by_table_ point into cache_, so finalizing its entries covers them too. A transaction still
    // held is rolled back by the close, so settle has to come before this if that work is to stay.
    for (auto &[sql, s] : cache_) sqlite3_finalize(s);
    sqlite3_close(db_);
}

void Store::recollate_indexes() {
    const char *find = "SELECT name, sql FROM sqlite_master WHERE type='index' AND sql LIKE '%COLLATE msq_uxs%'";
    // The names and texts are copied out and the query is finalized before the first DROP INDEX,
    // because the loop below changes the very table this query reads.
    std::vector<std::pair<std::string, std::string>> old;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db_, find, -1, &st, nullptr) != SQLITE_OK) throw StoreError(E_DB_LOST, sqlite3_errmsg(db_));
    while (sqlite3_step(st) == SQLITE_ROW)
        old.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)),
                         reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    if (old.empty()) return;
    // One transaction covers all the indexes: after a failure the file has its old ones back and
    // not a mixture.
    exec("BEGIN IMMEDIATE");
    try {
        for (const auto &[name, sql] : old) {
            exec("DROP INDEX IF EXISTS " + quoted(name));
            exec(recollated_index_sql(sql));
        }
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void Store::exec(const std::string &sql) {
    char *err = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string why = err ? err : "failed";
        sqlite3_free(err);
        // sqlite3_exec is judged by its own message here, since only the text tells a missing
        // table from other errors and a unique key from other constraints.
        uint32_t code = rc == SQLITE_BUSY                                ? E_DB_LOCKED
                        : why.find("no such table") != std::string::npos ? E_TABLE_MISSING
                        : why.find("UNIQUE") != std::string::npos        ? E_DUPLICATE
                                                                         : E_DB_LOST;
        throw StoreError(code, sql.substr(0, 60) + ": " + why);
    }
}

// The same text gives the same statement, so two uses of one text must not overlap: the inner one
// would move and reset the outer one's cursor. cache_ keeps ownership, and callers reset but do
// not finalize.
sqlite3_stmt *Store::prepare(const std::string &sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) return it->second;
    sqlite3_stmt *s = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
    if (rc != SQLITE_OK) throw StoreError(error_of(db_, rc), sqlite3_errmsg(db_));
    cache_[sql] = s;
    return s;
}

// The slot saves the lookup by text. Its pointer stays valid because forget_table finalizes only
// statements whose text has a quoted table name, so a text used with a slot must not contain one.
sqlite3_stmt *Store::prepared(sqlite3_stmt *&slot, const char *sql) {
    if (!slot) slot = prepare(sql);
    return slot;
}

// The statement is left as it stopped; the caller's Stmt resets it. A row is accepted as well as
// the end, but nothing reads it.
void Store::step_done(sqlite3_stmt *s) {
    int rc = sqlite3_step(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw StoreError(error_of(db_, rc), sqlite3_errmsg(db_));
}

void Store::begin(int wait_ms) {
    // IMMEDIATE takes SQLite's write lock at the start. A transaction that began as a reader could
    // find another writer ahead of it halfway through, when waiting no longer helps.
    sqlite3_stmt *st = prepared(begin_, "BEGIN IMMEDIATE");
    // Another driver keeps the file across a stream of its requests: that is always waited out.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(wait_ms, kFileHeldMs));
    sqlite3_busy_handler(db_, wait_for_file, &deadline);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    // The handler points at deadline, a local variable, so it must be gone before this method
    // returns.
    sqlite3_busy_handler(db_, nullptr, nullptr);
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    if (rc == SQLITE_BUSY) throw StoreError(E_DB_LOCKED, "the file stays busy: database is locked");
    if (rc != SQLITE_OK) throw StoreError(E_DB_LOST, sqlite3_errmsg(db_));
    // The set remembers tables without a foreign table lock, which holds only while this
    // connection has the file. Between transactions another process may have taken such a lock.
    table_lock_seen_.clear();
    // Owners whose rows could not be removed earlier are cleaned up here, before the attempt runs,
    // so that it does not meet their locks.
    for (auto it = unfinished_.begin(); it != unfinished_.end();) {
        drop_owner_rows(it->session < 0 ? "pid=?1" : "pid=?1 AND sess=?2", it->pid, it->session);
        it = unfinished_.erase(it);
    }
}

int Store::step_once(sqlite3_stmt *&slot, const char *sql) {
    sqlite3_stmt *st = prepared(slot, sql);
    int rc = sqlite3_step(st);
    // The result is saved before the reset. A statement left unreset could keep the transaction
    // from ending.
    sqlite3_reset(st);
    return rc;
}

void Store::undo_attempt(bool joined, bool saved) {
    // SQLite rolls a whole transaction back by itself after some errors, such as a full disk.
    // Autocommit is then on again and the savepoint is gone, so there is nothing left to roll back
    // to.
    if (saved && !sqlite3_get_autocommit(db_)) {
        step_once(rollback_request_, "ROLLBACK TO request");
        // ROLLBACK TO undoes the work but leaves the savepoint open, and RELEASE removes it.
        // settle then commits the earlier requests' work, which frees the file for the other
        // process whose lock is awaited.
        step_once(release_request_, "RELEASE request");
        settle();
        return;
    }
    held_ = false;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // Without a savepoint the rollback also removes work of requests that have already been
    // answered. The caller has to learn that, so this error takes the place of the one that led
    // here.
    if (joined) throw StoreError(E_DB_LOST, "a failed request took the answered requests' uncommitted work with it");
}

int Store::log_written(void *store, sqlite3 *db, const char *schema, int frames) {
    auto *self = static_cast<Store *>(store);
    // SQLite calls this after a commit to the log, with the number of frames now in it. The
    // passive checkpoint waits for no reader or writer and copies what it can.
    self->log_frames_ = frames;
    if (frames >= (self->hold_ ? kCheckpointFrames : kIdleCheckpointFrames)) {  // a library has no quiet time
        sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        self->log_frames_ = 0;
    }
    return SQLITE_OK;
}

void Store::checkpoint() {
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    log_frames_ = 0;
}

void Store::settle() {
    if (!held_) return;
    // The flag goes down first, so that after a failed commit the next write begins a transaction
    // of its own instead of joining one that was rolled back.
    held_ = false;
    if (step_once(commit_, "COMMIT") != SQLITE_DONE) {
        std::string why = sqlite3_errmsg(db_);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw StoreError(E_DB_LOST, "the answered requests' work could not be committed: " + why);
    }
}

uint32_t Store::write(const std::function<uint32_t()> &attempt, const std::function<void()> &undo, bool durable,
                      bool undoable) {
    // Store methods call each other inside an attempt, as commit does with drop_table. The inner
    // call gets no retry, undo or commit of its own; its exceptions pass to the outer write.
    if (writing_) return attempt();  // part of the enclosing transaction
    // A held transaction comes only from a write that was not durable, so one that stays open
    // already has the right setting. The others are committed first, because SQLite does not
    // change synchronous inside a transaction.
    if (held_ && (durable || !hold_)) settle();
    if (durable != durable_) {  // a later durable commit syncs the log with everything before it
        exec(durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
        durable_ = durable;
    }
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(wait_ms_);
    for (;;) {
        // Rounded up: a wait never ends while part of a millisecond of it is left.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now()).count();
        // conflict reads this flag. While time is left it throws LockWait; on the last pass it
        // returns the error. With wait_ms_ 25 and quick attempts, passes start near 0, 10 and 20
        // ms and wait, and the one near 30 ms gives the answer.
        waiting_ = left > 0;
        // Work of earlier requests waits in the held transaction. An attempt that may have to be
        // undone (a lock of another process waited out, a failure it throws) joins it as a savepoint.
        const bool joined = held_, saved = joined && (waiting_ || undoable);
        if (saved) {
            if (step_once(savepoint_, "SAVEPOINT request") != SQLITE_DONE)
                throw StoreError(E_DB_LOST, sqlite3_errmsg(db_));
        } else if (!joined) {
            begin(int(std::max<long long>(left, 0)));
            held_since_ = clock::now();
        }
        writing_ = true;
        uint32_t r = 0;
        bool retry = false;
        try {
            // An error number returned here is an ordinary result, and what the attempt wrote is
            // kept. Only an exception undoes it, so an attempt that must leave no trace has to
            // throw. It may run several times and must start afresh on each pass.
            r = attempt();
        } catch (const LockWait &) {
            retry = true;
        } catch (...) {
            writing_ = false;
            if (undo) undo();
            undo_attempt(joined, saved);
            throw;
        }
        writing_ = false;
        if (retry) {  // the other process needs the file to let its lock go
            if (undo) undo();
            // After this no transaction is held, even if one was joined: undo_attempt has
            // committed or rolled it back. The next pass therefore begins a new one and sees what
            // the other process has written meanwhile.
            undo_attempt(joined, saved);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (saved) step_once(release_request_, "RELEASE request");
        // The transaction stays open for later writes to join, and settle or a durable write
        // commits it. A failure to commit can thus show up only in a later request.
        if (hold_ && !durable) {
            held_ = true;
            return r;
        }
        if (int rc = step_once(commit_, "COMMIT"); rc != SQLITE_DONE) {
            // The error is built before the rollback, which would replace SQLite's message.
            StoreError failed(error_of(db_, rc), sqlite3_errmsg(db_));
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            if (undo) undo();
            throw failed;
        }
        return r;
    }
}

bool Store::table_exists(const std::string &name, uint16_t company) {
    // Only a found table is remembered, so a table that another process creates later is still
    // noticed. One dropped elsewhere stays in known_ until a statement fails on it and read or
    // commit calls forget_table.
    if (known_.count({name, company})) return true;
    std::string t = data_table(name, company);
    Stmt st{prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?")};
    sqlite3_bind_text(st.s, 1, t.c_str(), -1, SQLITE_TRANSIENT);
    bool found = sqlite3_step(st.s) == SQLITE_ROW;
    if (found) known_.insert({name, company});
    return found;
}

sqlite3_stmt *Store::table_statement(const std::string &name, uint16_t company, TableStatement kind,
                                     const std::function<std::string()> &sql) {
    // sql is called only when the key is new, which spares building the text on each use. The
    // statement is owned by cache_; this map only points to it.
    auto key = std::make_tuple(name, company, int(kind));
    auto it = by_table_.find(key);
    if (it != by_table_.end()) return it->second;
    sqlite3_stmt *s = prepare(sql());
    by_table_[key] = s;
    return s;
}

void Store::forget_table(const std::string &name, uint16_t company) {
    known_.erase({name, company});
    layouts_.erase({name, company});
    // These are second pointers to statements that the loop below finalizes, so they have to go as
    // well.
    for (auto it = by_table_.begin(); it != by_table_.end();)
        it = std::get<0>(it->first) == name && std::get<1>(it->first) == company ? by_table_.erase(it) : std::next(it);
    const std::string suffix = company_suffix(name, company) + "\"";
    for (auto it = cache_.begin(); it != cache_.end();) {  // statements on the table go with it
        // For company 1 of orders the search is for _orders_001 and the closing quote, which
        // matches the data, pending and view names at once, as they differ only in the prefix
        // letter.
        if (it->first.find(suffix) != std::string::npos) {
            sqlite3_finalize(it->second);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
}

// The definition is kept in the file so that alter_table can read old images by the layout they
// were written with, whatever definition its caller brings.
void Store::record_layout(const std::string &t, const TableDef &def) {
    WireOut w(-1);
    write_table_def(w, def);
    Stmt st{prepare("INSERT OR REPLACE INTO msq_tables VALUES(?, ?)")};
    sqlite3_bind_text(st.s, 1, t.c_str(), -1, SQLITE_TRANSIENT);
    bind_bytes(st.s, 2, w.data());
    step_done(st.s);
}

std::optional<TableDef> Store::layout(const std::string &t) {
    Stmt st{prepare("SELECT def FROM msq_tables WHERE tname=?")};
    sqlite3_bind_text(st.s, 1, t.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st.s) != SQLITE_ROW) return std::nullopt;
    WireIn r(column_bytes(st.s, 0));
    try {
        return read_table_def(r);
    } catch (const std::exception &) {
        return std::nullopt;  // a layout this driver cannot read again is treated as unknown
    }
}

// Everything that goes with a data table: the pending rows, the unique indexes, the language
// view and the catalogue's layout. Inside a write transaction.
void Store::make_tables(const TableDef &def, uint16_t company, const std::string &t) {
    // Leading the key with pid and sess keeps an owner's rows together and gives it one row per
    // pk. Unlike in the data table, img may be NULL here. The u columns get no unique index, so a
    // collision between sessions first shows at commit.
    std::string p = "CREATE TABLE " + quoted(pending_table(def.name, company)) +
                    "(pid INTEGER NOT NULL, sess INTEGER NOT NULL, pk BLOB NOT NULL, img BLOB";
    for (const Index *i : unique_secondaries(def)) p += ", u" + std::to_string(i->nr) + " BLOB";
    for (const auto &c : sql_columns(def)) p += ", " + c.name + " " + c.type;
    exec(p + ", PRIMARY KEY(pid, sess, pk)) WITHOUT ROWID");
    if (const char *at = std::getenv("MSQLITE_CRASH_IN_CREATE"); at && *at) ::_exit(3);  // tests
    for (const Index *i : unique_secondaries(def))
        exec("CREATE UNIQUE INDEX " + quoted(t + "_u" + std::to_string(i->nr)) + " ON " + quoted(t) + "(u" +
             std::to_string(i->nr) + ")");
    for (const std::string &sql : dictionary_index_sql(def, t)) exec(sql);
    // A transaction's own referencing rows are found as fast as the committed ones.
    for (const std::string &sql : reference_index_sql(def, pending_table(def.name, company), ", pid, sess")) exec(sql);
    std::string languages = language_select(def, quoted(t));
    if (!languages.empty()) exec("CREATE VIEW " + quoted(language_view(def.name, company)) + " AS " + languages);
    // Recorded in the same transaction as the tables, so the stored layout and the stored images
    // change together.
    record_layout(t, def);
}

uint32_t Store::create_table(const TableDef &def, uint16_t company) {
    return write([&]() -> uint32_t {
        // The test is inside the attempt, where the write lock keeps another process from creating
        // the table between the test and the CREATE.
        if (table_exists(def.name, company)) return E_TABLE_EXISTS;
        std::string t = data_table(def.name, company);
        exec(create_sql(def, t));
        make_tables(def, company, t);
        return 0;
    });
}

uint32_t Store::alter_table(const TableDef &now, uint16_t company, const std::vector<uint8_t> &default_row) {
    if (!table_exists(now.name, company)) return E_TABLE_MISSING;
    const std::string t = data_table(now.name, company), tmp = t + "_new";
    // Rows are packed anew under the primary index of the new definition, so without one there is
    // no key to store them by.
    const Index *pkx = now.primary();
    if (!pkx) return E_ILLEGAL_KEY;
    // The cached statements and columns describe the old layout; later calls have to build theirs
    // from the new one.
    forget_table(now.name, company);
    try {
        return write([&]() -> uint32_t {
            // If no layout can be read, the old rows are taken to have the new definition's
            // layout.
            TableDef before = layout(t).value_or(now);
            KeyedRows rows;
            // With no owner the scan gives committed rows only. Uncommitted changes of all
            // sessions are lost when the pending table is dropped below.
            for (auto &[pk, old] : scan(nullptr, before, company)) {
                std::vector<uint8_t> img(now.real_len, 0);
                // The default row comes first, so new columns and the added bytes of longer ones
                // have its values. When a column grows from 10 to 14 bytes, the first 10 come from
                // the old row and the last 4 from the default. Columns are matched by name, so
                // they may change their position.
                std::copy_n(default_row.begin(), std::min(default_row.size(), img.size()), img.begin());
                for (const auto &c : now.columns) {
                    int o = before.column_by_name(c.name);
                    if (o < 0) continue;
                    const Column &oc = before.columns[size_t(o)];
                    size_t n = std::min<size_t>(c.size, oc.size);
                    if (size_t(oc.offset) + n <= old.size())
                        std::copy_n(old.begin() + oc.offset, n, img.begin() + c.offset);
                }
                rows.emplace_back(now.pack(*pkx, img), std::move(img));
            }
            // make_tables creates the view and the pending table again without IF NOT EXISTS and
            // would fail on a leftover.
            exec("DROP VIEW IF EXISTS " + quoted(language_view(now.name, company)));
            exec("DROP TABLE IF EXISTS " + quoted(pending_table(now.name, company)));
            exec("DROP TABLE IF EXISTS " + quoted(tmp));
            exec(create_sql(now, tmp));
            auto cols = value_columns(now);
            std::string sql = "INSERT INTO " + quoted(tmp) + "(pk, img" + joined(cols) + ") VALUES(" +
                              marks(1, cols.size() + 2) + ")";
            for (const auto &[pk, img] : rows) {
                // Prepared outside cache_, since the text names the temporary table: forget_table
                // looks for the closing quote right after the company number and would not find
                // it.
                sqlite3_stmt *s = nullptr;
                if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
                    throw StoreError(E_DB_LOST, sqlite3_errmsg(db_));
                bind_row(s, 1, now, pk, &img, sql_columns(now));
                int rc = sqlite3_step(s);
                sqlite3_finalize(s);
                // Two old rows can have the same key under the new definition, for instance when a
                // key column gets shorter. The exception rolls everything back and the old table
                // stays.
                if (rc != SQLITE_DONE) throw StoreError(error_of(db_, rc), "altered rows collide");
            }
            // The old table takes its indexes with it, which frees the names that make_tables uses
            // again after the rename.
            exec("DROP TABLE " + quoted(t));
            exec("ALTER TABLE " + quoted(tmp) + " RENAME TO " + quoted(t));
            make_tables(now, company, t);
            return 0;
        });
    } catch (const StoreError &e) {
        return e.error;
    }
}

uint32_t Store::create_index(const TableDef &def, uint16_t company, uint8_t nr) {
    if (!table_exists(def.name, company)) return E_TABLE_MISSING;
    return write([&]() -> uint32_t {
        std::string t = data_table(def.name, company);
        for (const Index *i : unique_secondaries(def))
            if (i->nr == nr)
                exec("CREATE UNIQUE INDEX IF NOT EXISTS " + quoted(t + "_u" + std::to_string(nr)) + " ON " + quoted(t) +
                     "(u" + std::to_string(nr) + ")");
        // An empty text means that there is no such index to create for this number.
        if (std::string sql = dictionary_index_sql(def, t, nr); !sql.empty()) exec(sql);
        return 0;
    });
}

uint32_t Store::drop_index(const std::string &name, uint16_t company, uint8_t nr) {
    if (!table_exists(name, company)) return E_TABLE_MISSING;
    return write([&]() -> uint32_t {
        // Both names are tried, as the number alone does not say which indexes exist. The u column
        // stays in the table, so create_index can build the unique index again from its stored
        // values.
        exec("DROP INDEX IF EXISTS " + quoted(data_table(name, company) + "_u" + std::to_string(nr)));
        exec("DROP INDEX IF EXISTS " + quoted(dictionary_index_name(data_table(name, company), nr)));
        return 0;
    });
}

uint32_t Store::drop_table(const std::string &name, uint16_t company) {
    if (!table_exists(name, company)) return E_TABLE_MISSING;
    // Done before the drop, so that later calls ask the file again whether the table exists, even
    // if the drop fails.
    forget_table(name, company);
    return write([&]() -> uint32_t {
        std::string t = data_table(name, company);
        exec("DROP VIEW IF EXISTS " + quoted(language_view(name, company)));
        exec("DROP TABLE IF EXISTS " + quoted(pending_table(name, company)));
        exec("DROP TABLE " + quoted(t));
        Stmt st{prepare("DELETE FROM msq_tables WHERE tname=?")};
        sqlite3_bind_text(st.s, 1, t.c_str(), -1, SQLITE_TRANSIENT);
        step_done(st.s);
        return 0;
    });
}

std::optional<std::vector<uint8_t>> Store::read(const Owner *owner, const std::string &name, uint16_t company,
                                                const std::vector<uint8_t> &pk) {
    std::optional<std::vector<uint8_t>> row;
    try {
        // The session's own change comes first; a deleted row's NULL image hides the committed one.
        Stmt st{owner ? table_statement(name, company, TableStatement::read_pending,
                                        [&] {
                                            return "SELECT img FROM " + quoted(pending_table(name, company)) +
                                                   " WHERE pid=?1 AND sess=?2 AND pk=?3 UNION ALL SELECT img FROM " +
                                                   quoted(data_table(name, company)) + " WHERE pk=?3 LIMIT 1";
                                        })
                      : table_statement(name, company, TableStatement::read_committed, [&] {
                            return "SELECT img FROM " + quoted(data_table(name, company)) + " WHERE pk=?3";
                        })};
        if (owner) bind_owner(st.s, *owner);
        // The committed query also numbers its only parameter ?3, so pk is bound in the same place
        // for both.
        bind_bytes(st.s, 3, pk);
        int rc = sqlite3_step(st.s);
        // A row with a NULL image is the session's own deletion and gives the same answer as no
        // row at all.
        if (rc == SQLITE_ROW && sqlite3_column_type(st.s, 0) != SQLITE_NULL)
            row = column_bytes(st.s, 0);
        else if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw StoreError(error_of(db_, rc), sqlite3_errmsg(db_));
    } catch (const StoreError &e) {
        if (e.error != E_TABLE_MISSING) throw;
        // The caller gets no row, as for an unknown key, and the next table_exists looks into the
        // file.
        forget_table(name, company);  // dropped by another process
    }
    return row;
}

KeyedRows Store::scan(const Owner *owner, const TableDef &def, uint16_t company) {
    KeyedRows all;
    if (!table_exists(def.name, company)) return all;
    // Both queries give pk and img first, so one loop reads either. The session's query also
    // selects the typed columns, which are ignored here.
    Stmt st{prepare(owner ? session_rows_sql(def, company)
                          : "SELECT pk, img FROM " + quoted(data_table(def.name, company)))};
    if (owner) bind_owner(st.s, *owner);
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) all.emplace_back(column_bytes(st.s, 0), column_bytes(st.s, 1));
    if (rc != SQLITE_DONE) throw StoreError(error_of(db_, rc), sqlite3_errmsg(db_));
    return all;
}

KeyedRows Store::scan_equal(const Owner *owner, const TableDef &def, uint16_t company,
                            const std::vector<uint16_t> &positions, const std::vector<uint8_t> &probe) {
    KeyedRows all;
    if (!table_exists(def.name, company)) return all;
    std::vector<SqlColumn> typed;
    // Language 0 alone is compared. An array column contributes every element, so a position may
    // add several conditions.
    for (const SqlColumn &c : sql_columns(def))
        if (c.language == 0 && std::find(positions.begin(), positions.end(), c.column) != positions.end())
            typed.push_back(c);
    std::string where;
    // An INTEGER column c2 and a TEXT column c4 give " WHERE c2=?3 AND c4=?4" with the collation
    // after it. Numbers start at 3 because 1 and 2 are the owner's. A probe too short for a column
    // binds NULL, which equals nothing, so no row is found.
    for (size_t i = 0; i < typed.size(); ++i)
        where += (i ? " AND " : " WHERE ") + typed[i].name + "=?" + std::to_string(i + 3) +
                 (std::strcmp(typed[i].type, "TEXT") == 0 ? " COLLATE " + std::string(kStringCollation) : "");
    std::string d = quoted(data_table(def.name, company)), p = quoted(pending_table(def.name, company));
    // The plus signs before pid and sess keep SQLite from using an index for these two terms, so
    // the search in the pending table can go by the compared columns instead of reading all rows
    // of the session.
    std::string sql = owner ? "SELECT pk, img FROM " + d + " d" + where + (where.empty() ? " WHERE" : " AND") +
                                  " NOT EXISTS(SELECT 1 FROM " + p +
                                  " o WHERE o.pid=?1 AND o.sess=?2 AND o.pk=d.pk) UNION ALL SELECT pk, img FROM " + p +
                                  (where.empty() ? " WHERE" : where + " AND") +
                                  " +pid=?1 AND +sess=?2 AND img IS NOT NULL"
                            : "SELECT pk, img FROM " + d + where;
    Stmt st{prepare(sql)};
    if (owner) bind_owner(st.s, *owner);
    for (size_t i = 0; i < typed.size(); ++i) bind_sql_value(st.s, int(i) + 3, typed[i], probe);
    int rc;
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) all.emplace_back(column_bytes(st.s, 0), column_bytes(st.s, 1));
    if (rc != SQLITE_DONE) throw StoreError(error_of(db_, rc), sqlite3_errmsg(db_));
    return all;
}

int64_t Store::count(const Owner *owner, const TableDef &def, uint16_t company) {
    // There is no test for the table as in scan: if it is missing, prepare throws E_TABLE_MISSING
    // instead of a count of 0.
    Stmt st{prepare(owner ? "SELECT count(*) FROM (" + session_rows_sql(def, company) + ")"
                          : "SELECT count(*) FROM " + quoted(data_table(def.name, company)))};
    if (owner) bind_owner(st.s, *owner);
    int rc = sqlite3_step(st.s);
    if (rc != SQLITE_ROW) throw StoreError(error_of(db_, rc), sqlite3_errmsg(db_));
    return sqlite3_column_int64(st.s, 0);
}

void Store::stage(const Owner &owner, const TableDef &def, uint16_t company, const std::vector<uint8_t> &pk,
                  const std::vector<uint8_t> *img) {
    // sql_columns builds strings for every column, so its result is kept per table. forget_table
    // removes it when the layout changes.
    auto layout = layouts_.find({def.name, company});
    if (layout == layouts_.end()) layout = layouts_.emplace(ChangeKey{def.name, company}, sql_columns(def)).first;
    Stmt st{table_statement(def.name, company, TableStatement::stage, [&] {
        auto cols = value_columns(def);
        // Four fixed parameters come first: pid, sess, pk and img. With two value columns the
        // marks run from ?1 to ?6. REPLACE leaves one pending row per key, so the last change to a
        // row wins.
        return "INSERT OR REPLACE INTO " + quoted(pending_table(def.name, company)) + "(pid, sess, pk, img" +
               joined(cols) + ") VALUES(" + marks(1, cols.size() + 4) + ")";
    })};
    bind_owner(st.s, owner);
    bind_row(st.s, 3, def, pk, img, layout->second);
    step_done(st.s);
}

void Store::stage_clear(const Owner &owner, const TableDef &def, uint16_t company) {
    const std::string p = quoted(pending_table(def.name, company));
    // Deleting first is required: a row already pending under a committed key would collide with
    // the insert below.
    Stmt del{prepare("DELETE FROM " + p + " WHERE pid=?1 AND sess=?2")};
    bind_owner(del.s, owner);
    step_done(del.s);
    // Each committed key gets a row with a NULL image. With A and B committed and B and C pending,
    // the result is deletions of A and B, and C is gone without a trace.
    Stmt ins{prepare("INSERT INTO " + p + "(pid, sess, pk) SELECT ?1, ?2, pk FROM " +
                     quoted(data_table(def.name, company)))};
    bind_owner(ins.s, owner);
    step_done(ins.s);
}

bool Store::owner_alive(int64_t pid) {
    if (pid == int64_t(::getpid())) return true;
#ifdef _WIN32
    // A process that cannot be opened for lack of rights still runs; one that has ended keeps
    // its exit code while others hold it open.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (process == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    // Signal 0 sends nothing and only checks the process. Any error but ESRCH, such as missing
    // rights, counts as alive, so its locks are left alone.
    return ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
#endif
}

// Deletes the rows and locks of the owners `where` names (?1 pid, ?2 session) in every table.
void Store::drop_owner_rows(const std::string &where, int64_t pid, int64_t session) {
    std::vector<std::string> pending;
    {
        // In GLOB the underscore stands for itself, unlike in LIKE. The block resets the query
        // before the deletes begin.
        Stmt st{prepare("SELECT name FROM sqlite_master WHERE type='table' AND name GLOB 'p_*'")};
        while (sqlite3_step(st.s) == SQLITE_ROW)
            pending.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st.s, 0)));
    }
    pending.push_back("msq_locks");
    for (const auto &t : pending) {
        Stmt st{prepare("DELETE FROM " + quoted(t) + " WHERE " + where)};
        sqlite3_bind_int64(st.s, 1, pid);
        if (where.find("?2") != std::string::npos) sqlite3_bind_int64(st.s, 2, session);
        step_done(st.s);
    }
}

void Store::drop_dead_owners() {
    write([&]() -> uint32_t {
        std::vector<int64_t> dead;
        {
            // Owners are found through their locks. The pids are collected first because
            // drop_owner_rows deletes from the table being read.
            Stmt st{prepare("SELECT DISTINCT pid FROM msq_locks")};
            while (sqlite3_step(st.s) == SQLITE_ROW)
                if (!owner_alive(sqlite3_column_int64(st.s, 0))) dead.push_back(sqlite3_column_int64(st.s, 0));
        }
        for (int64_t pid : dead) drop_owner_rows("pid=?1", pid, 0);
        return 0;
    });
}

// A conflict with `holder_`: answered at once for a sibling session, waited for (the attempt
// is retried) for another live process while the wait lasts; 0 when the holder died and its
// rows are gone, so the lock can be tried again.
uint32_t Store::conflict(const Owner &owner, uint32_t error) {
    if (holder_.pid == owner.pid) return error;  // sessions of one process never wait on each other
    if (!owner_alive(holder_.pid)) {
        drop_owner_rows("pid=?1", holder_.pid, 0);
        return 0;
    }
    // Leaves the whole attempt: write undoes it, lets the other process have the file for a moment
    // and runs it again from the start.
    if (waiting_) throw LockWait{};
    return error;
}

// One lock attempt; 0, or the number of the conflict.
uint32_t Store::lock_one(const Owner &owner, const std::string &name, uint16_t company, const std::vector<uint8_t> &key,
                         bool table_too) {
    // Other sessions of this process may share the transaction, so the remembered absence of a
    // table lock ends here and their next row lock looks again.
    if (key.empty()) table_lock_seen_.erase({name, company});  // the table lock taken here
    for (;;) {
        uint32_t r = 0;
        if (table_too && !table_lock_seen_.count({name, company})) {
            Stmt st{prepared(table_lock_holder_,
                             "SELECT pid, sess FROM msq_locks WHERE tname=? AND compnr=? AND rkey=X''")};
            sqlite3_bind_text(st.s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(st.s, 2, company);
            if (sqlite3_step(st.s) == SQLITE_ROW) {
                holder_ = Owner{sqlite3_column_int64(st.s, 0), sqlite3_column_int64(st.s, 1)};
                // A table lock of the same owner is no obstacle to its row locks.
                if (!(holder_ == owner)) r = E_TABLE_LOCKED;
            } else {  // while the file is ours, only a table lock taken here can come
                table_lock_seen_.insert({name, company});
            }
        }
        if (r == 0) {
            Stmt st{prepared(take_lock_, "INSERT OR IGNORE INTO msq_locks VALUES(?,?,?,?,?)")};
            sqlite3_bind_text(st.s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(st.s, 2, company);
            bind_bytes(st.s, 3, key);
            sqlite3_bind_int64(st.s, 4, owner.pid);
            sqlite3_bind_int64(st.s, 5, owner.session);
            step_done(st.s);
            // The primary key decides who has the lock: IGNORE turns a lock already present into
            // zero changed rows, without an error.
            if (sqlite3_changes(db_) == 1) return 0;
            Stmt who{prepared(lock_holder_, "SELECT pid, sess FROM msq_locks WHERE tname=? AND compnr=? AND rkey=?")};
            sqlite3_bind_text(who.s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(who.s, 2, company);
            bind_bytes(who.s, 3, key);
            if (sqlite3_step(who.s) != SQLITE_ROW) return E_RECORD_LOCKED;
            holder_ = Owner{sqlite3_column_int64(who.s, 0), sqlite3_column_int64(who.s, 1)};
            // Taking a lock twice succeeds and leaves the one row, so there is no count of how
            // often it was taken.
            if (holder_ == owner) return 0;
            r = key.empty() ? E_TABLE_LOCKED : E_RECORD_LOCKED;
        }
        if (uint32_t e = conflict(owner, r)) return e;
    }
}

uint32_t Store::lock(const Owner &owner, const std::string &name, uint16_t company,
                     const std::vector<std::vector<uint8_t>> &keys) {
    // The keys belong to one table, so the first one's look for a table lock serves for all. Locks
    // taken before a conflict are not released here, and an empty list succeeds without a look at
    // the table lock.
    for (size_t i = 0; i < keys.size(); ++i)
        if (uint32_t r = lock_one(owner, name, company, keys[i], i == 0)) return r;
    return 0;
}

uint32_t Store::lock_table(const Owner &owner, const std::string &name, uint16_t company) {
    for (;;) {
        Stmt st{
            prepare("SELECT pid, sess FROM msq_locks WHERE tname=? AND compnr=? AND NOT (pid=? AND sess=?) LIMIT 1")};
        sqlite3_bind_text(st.s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st.s, 2, company);
        sqlite3_bind_int64(st.s, 3, owner.pid);
        sqlite3_bind_int64(st.s, 4, owner.session);
        if (sqlite3_step(st.s) != SQLITE_ROW) break;
        holder_ = Owner{sqlite3_column_int64(st.s, 0), sqlite3_column_int64(st.s, 1)};
        // conflict may delete from the lock table this query is reading, so the read is ended
        // first.
        sqlite3_reset(st.s);
        if (uint32_t e = conflict(owner, E_TABLE_LOCKED)) return e;
    }
    // The loop has ended with no foreign lock of either kind, so the look for a table lock is left
    // out.
    return lock_one(owner, name, company, {}, false);
}

bool Store::holds_others(const std::string &pending, const Owner &owner) {
    // The first and the last owner in key order: both are `owner` when it is the only one.
    for (const char *order : {"", " DESC"}) {
        Stmt st{prepare("SELECT pid, sess FROM " + pending + " ORDER BY pid" + order + ", sess" + order + " LIMIT 1")};
        int rc = sqlite3_step(st.s);
        if (rc == SQLITE_DONE) return false;
        if (rc != SQLITE_ROW) throw StoreError(error_of(db_, rc), sqlite3_errmsg(db_));
        if (!(Owner{sqlite3_column_int64(st.s, 0), sqlite3_column_int64(st.s, 1)} == owner)) return true;
    }
    return false;
}

uint32_t Store::commit(const Owner &owner, const std::map<ChangeKey, TableChanges> &changes, bool crash) {
    try {
        return write([&]() -> uint32_t {
            for (const auto &[key, ch] : changes) {
                const auto &[name, company] = key;
                // drop_table removes the pending rows with their table, so nothing is left to
                // move.
                if (ch.dropped) {
                    if (table_exists(name, company)) drop_table(name, company);
                    continue;
                }
                if (!table_exists(name, company)) throw StoreError(E_TABLE_MISSING, name + ": no table");
                const std::string d = quoted(data_table(name, company)), p = quoted(pending_table(name, company));
                auto cols = value_columns(ch.def);
                std::string set = "img=excluded.img";
                for (const auto &c : cols) set += ", " + c + "=excluded." + c;
                // Deletions come first, so that a new row can take over a unique key from a
                // deleted one. Only a conflict on pk becomes an update; a collision in a unique
                // secondary index fails with E_DUPLICATE and undoes the whole commit. When no
                // other owner has rows, the last step has no WHERE, which lets SQLite clear the
                // table without visiting each row.
                const std::string steps[] = {
                    "DELETE FROM " + d + " WHERE pk IN (SELECT pk FROM " + p +
                        " WHERE pid=?1 AND sess=?2 AND img IS NULL)",
                    "INSERT INTO " + d + "(pk, img" + joined(cols) + ") SELECT pk, img" + joined(cols) + " FROM " + p +
                        " WHERE pid=?1 AND sess=?2 AND img IS NOT NULL ON CONFLICT(pk) DO UPDATE SET " + set,
                    "DELETE FROM " + p + (holds_others(p, owner) ? " WHERE pid=?1 AND sess=?2" : "")};
                for (const auto &sql : steps) {
                    Stmt st{prepare(sql)};
                    bind_owner(st.s, owner);
                    step_done(st.s);
                    if (crash && &sql == &steps[1]) ::_exit(3);  // a test setting: end with the rows written
                }
            }
            // The locks go in the same transaction as the rows, so no other process can take one
            // before it can see the new data.
            Stmt st{prepare("DELETE FROM msq_locks WHERE pid=?1 AND sess=?2")};
            bind_owner(st.s, owner);
            step_done(st.s);
            return 0;
        });
    } catch (const StoreError &e) {
        // The error does not say which table is gone, so all of them are forgotten and looked up
        // again at their next use.
        if (e.error == E_TABLE_MISSING)
            for (const auto &[key, ch] : changes) forget_table(key.first, key.second);
        return e.error;
    }
}

void Store::end(const Owner &owner, const std::map<ChangeKey, TableChanges> &changes) {
    try {
        write([&]() -> uint32_t {
            for (const auto &[key, ch] : changes)
                if (table_exists(key.first, key.second)) {
                    // Only this owner's uncommitted rows are removed; the data tables were not
                    // touched by stage and need no undoing.
                    Stmt st{prepare("DELETE FROM " + quoted(pending_table(key.first, key.second)) +
                                    " WHERE pid=?1 AND sess=?2")};
                    bind_owner(st.s, owner);
                    step_done(st.s);
                }
            Stmt st{prepare("DELETE FROM msq_locks WHERE pid=?1 AND sess=?2")};
            bind_owner(st.s, owner);
            step_done(st.s);
            return 0;
        });
    } catch (const StoreError &) {
        unfinished_.insert(owner);  // the next write transaction drops them
    }
}

std::optional<std::vector<uint8_t>> Store::blob(const std::string &key) {
    Stmt st{prepare("SELECT data FROM msq_blobs WHERE bkey=?")};
    sqlite3_bind_text(st.s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    // A missing key gives nullopt, while a stored empty value gives an empty vector.
    if (sqlite3_step(st.s) != SQLITE_ROW) return std::nullopt;
    return column_bytes(st.s, 0);
}

void Store::put_blob(const std::string &key, const std::vector<uint8_t> &data) {
    write([&]() -> uint32_t {
        // The primary key on bkey makes this replace an earlier value of the same key.
        Stmt st{prepare("INSERT OR REPLACE INTO msq_blobs VALUES(?, ?)")};
        sqlite3_bind_text(st.s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        bind_bytes(st.s, 2, data);
        step_done(st.s);
        return 0;
    });
}

void Store::drop_blob(const std::string &key) {
    write([&]() -> uint32_t {
        // Deleting a key that is not there changes no row and is no error.
        Stmt st{prepare("DELETE FROM msq_blobs WHERE bkey=?")};
        sqlite3_bind_text(st.s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        step_done(st.s);
        return 0;
    });
}

}  // namespace msqlite
