// The SQLite file behind msqlite: per table and physical company a data table (packed primary
// key, exact row image, typed columns), a table of the sessions' uncommitted rows and a language
// view; a catalogue; row and table locks owned by (process, session); BLOB values.
#pragma once
#include "protocol.h"
#include "sql_layout.h"
#include "table_def.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace msqlite {

struct Owner {
    int64_t pid = 0;
    int64_t session = 0;
    bool operator==(const Owner &) const = default;
    bool operator<(const Owner &o) const { return pid != o.pid ? pid < o.pid : session < o.session; }
};

// Raised for a failure of the file; carries the database error number to answer with.
struct StoreError : std::runtime_error {
    uint32_t error;
    StoreError(uint32_t e, const std::string &what) : std::runtime_error(what), error(e) {}
};

// What a session's transaction has touched in one table; its rows wait in the file.
struct TableChanges {
    TableDef def;
    bool dropped = false;  // the table goes at commit
    // The dictionary `def` was copied from and the version of the driver's dictionaries then.
    const TableDef *source = nullptr;
    uint64_t version = 0;
};

using ChangeKey = std::pair<std::string, uint16_t>;  // storage name, physical company
using KeyedRows = std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>>;

class Store {
public:
    // Opens (creating when missing, mode 0600) the SQLite file; throws StoreError 522 when it cannot.
    explicit Store(const std::string &path);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // How long a busy file or a lock of another process is waited out.
    void set_wait(int ms) { wait_ms_ = ms; }

    // Runs `attempt` in one write transaction and commits what it did, whatever it answers. A
    // lock of another process the attempt meets rolls it back (and `undo` runs) and it is tried
    // again until the wait has passed; then it runs once more and answers the conflict. Throws
    // StoreError 202 when the file stays busy beyond the wait (at least kFileHeldMs). Only a
    // `durable` transaction is synced to the disk before it ends (uncommitted rows and locks
    // need not survive a crash). While transactions are held, one that is not durable stays
    // open after the attempt and the next attempts join it until `settle` or a durable write
    // commits them; an attempt that may wait for another process's lock, or that is
    // `undoable` (it throws to undo what it did), joins as a savepoint, which its failure
    // rolls back alone; a failure thrown inside another joined attempt loses the held work
    // (StoreError 522).
    uint32_t write(const std::function<uint32_t()> &attempt, const std::function<void()> &undo = {},
                   bool durable = true, bool undoable = false);
    // A stream of requests' uncommitted work shares one commit: held transactions on or off.
    void hold_transactions(bool on) { hold_ = on; }
    bool holding() const { return held_; }
    // How long the held transaction has been open.
    std::chrono::steady_clock::duration held_for() const { return std::chrono::steady_clock::now() - held_since_; }
    // Commits the held transaction, if any. Throws StoreError 522 when that fails (its work,
    // already answered, is lost).
    void settle();
    // A driver commits a transaction it holds at the latest after kHoldMs; a write waits for a
    // file that another holds at least kFileHeldMs, whatever its lock wait.
    static constexpr int kHoldMs = 20;
    static constexpr int kFileHeldMs = 100;
    // The write-ahead log is copied back into the file (a checkpoint, which syncs both) by the
    // commit that grows it to kCheckpointFrames pages while transactions are held (else
    // kIdleCheckpointFrames, as SQLite does), or earlier through `checkpoint` once it holds
    // kIdleCheckpointFrames.
    static constexpr int kCheckpointFrames = 10000, kIdleCheckpointFrames = 1000;
    bool log_grown() const { return log_frames_ >= kIdleCheckpointFrames; }
    // A passive checkpoint: what no reader still needs is copied back. Outside a transaction.
    void checkpoint();

    bool table_exists(const std::string &name, uint16_t company);
    // Creates the data table, its pending table, views and unique indexes in one transaction.
    // 0, or 507 when it exists already.
    uint32_t create_table(const TableDef &def, uint16_t company);
    // 0, or 506 when it does not exist.
    uint32_t drop_table(const std::string &name, uint16_t company);
    uint32_t create_index(const TableDef &def, uint16_t company, uint8_t nr);
    uint32_t drop_index(const std::string &name, uint16_t company, uint8_t nr);
    // Rewrites every row of the table into the layout `now`: columns kept by name, new ones from
    // the default row. 0, 506 without the table, 100 when the new keys collide.
    uint32_t alter_table(const TableDef &now, uint16_t company, const std::vector<uint8_t> &default_row);

    // A row as `owner` sees it (its uncommitted change, else the committed row); a null owner
    // reads committed rows only.
    std::optional<std::vector<uint8_t>> read(const Owner *owner, const std::string &name, uint16_t company,
                                             const std::vector<uint8_t> &pk);
    int64_t count(const Owner *owner, const TableDef &def, uint16_t company);
    // Every row `owner` sees: packed primary key and image.
    KeyedRows scan(const Owner *owner, const TableDef &def, uint16_t company);
    // The rows `owner` sees whose columns at `positions` hold the values they hold in `probe`,
    // found through the table's index on them; text compares as the index sorts, so a caller
    // wanting the same bytes compares them again.
    KeyedRows scan_equal(const Owner *owner, const TableDef &def, uint16_t company,
                         const std::vector<uint16_t> &positions, const std::vector<uint8_t> &probe);

    // Files an uncommitted change of `owner` (a null image deletes); inside write().
    void stage(const Owner &owner, const TableDef &def, uint16_t company, const std::vector<uint8_t> &pk,
               const std::vector<uint8_t> *img);
    // Deletes every row `owner` sees; inside write().
    void stage_clear(const Owner &owner, const TableDef &def, uint16_t company);

    // Takes the row locks (an empty key is the table lock); inside write(). 0, or 107 (a row) /
    // 113 (the table) when another owner holds one; a holder in another process is waited for.
    uint32_t lock(const Owner &owner, const std::string &name, uint16_t company,
                  const std::vector<std::vector<uint8_t>> &keys);
    // Takes the table lock: no other owner may hold any lock on the table; inside write().
    uint32_t lock_table(const Owner &owner, const std::string &name, uint16_t company);

    // Makes the owner's changes the committed rows in one transaction and ends its locks. 0, or
    // the error number (100 for a unique index, 506 for a missing table); nothing is applied on
    // failure. `crash` ends the process inside the transaction (a test setting).
    uint32_t commit(const Owner &owner, const std::map<ChangeKey, TableChanges> &changes, bool crash);
    // Forgets the owner's uncommitted rows and locks (later, when the file is busy now).
    void end(const Owner &owner, const std::map<ChangeKey, TableChanges> &changes);
    // Drops the rows and locks of processes that no longer run.
    void drop_dead_owners();

    // BLOB values by table, company, column and locator uuid.
    std::optional<std::vector<uint8_t>> blob(const std::string &key);
    void put_blob(const std::string &key, const std::vector<uint8_t> &data);
    void drop_blob(const std::string &key);

    sqlite3 *handle() { return db_; }

private:
    struct LockWait {};  // a lock of another live process is in the way; the attempt is retried
    void exec(const std::string &sql);
    // Re-creates the string key indexes of an older file in the collation the plans use.
    void recollate_indexes();
    sqlite3_stmt *prepare(const std::string &sql);
    // A statement of every table, kept in `slot` so a hot path does not look it up by its text.
    sqlite3_stmt *prepared(sqlite3_stmt *&slot, const char *sql);
    void step_done(sqlite3_stmt *s);
    bool owner_alive(int64_t pid);
    void begin(int wait_ms);
    // Steps a statement kept in `slot` once; SQLite's result.
    int step_once(sqlite3_stmt *&slot, const char *sql);
    // Rolls back a failed attempt: its savepoint, after which the held work before it is
    // committed; else the whole transaction, and when that held the work of answered requests
    // (`joined`), throws StoreError 522, for that work is lost.
    void undo_attempt(bool joined, bool saved);
    void drop_owner_rows(const std::string &where, int64_t pid, int64_t session);
    // True when the pending table (quoted name) holds rows of owners other than `owner`, which
    // a commit of `owner` then leaves (else it empties the table at once).
    bool holds_others(const std::string &pending, const Owner &owner);
    void record_layout(const std::string &table, const TableDef &def);
    std::optional<TableDef> layout(const std::string &table);
    void make_tables(const TableDef &def, uint16_t company, const std::string &data_name);
    // Forgets what is cached of a table (existence, statements).
    void forget_table(const std::string &name, uint16_t company);
    uint32_t lock_one(const Owner &owner, const std::string &name, uint16_t company, const std::vector<uint8_t> &key,
                      bool table_too);
    uint32_t conflict(const Owner &owner, uint32_t error);
    sqlite3 *db_ = nullptr;
    int wait_ms_ = 0;
    bool waiting_ = false;       // a conflict with another process may still be waited out
    bool writing_ = false;       // inside write()
    bool durable_ = true;        // synchronous=FULL is set
    Owner holder_;               // holder of the last conflicting lock
    std::set<ChangeKey> known_;  // data tables seen to exist
    // Statements of one table, prepared once; the typed columns of the tables written to.
    enum class TableStatement { read_pending, read_committed, stage };
    sqlite3_stmt *table_statement(const std::string &name, uint16_t company, TableStatement kind,
                                  const std::function<std::string()> &sql);
    std::map<std::tuple<std::string, uint16_t, int>, sqlite3_stmt *> by_table_;
    std::map<ChangeKey, std::vector<SqlColumn>> layouts_;
    std::set<Owner> unfinished_;           // owners whose rows could not be dropped yet
    std::set<ChangeKey> table_lock_seen_;  // tables found without a table lock in this transaction
    std::map<std::string, sqlite3_stmt *> cache_;
    sqlite3_stmt *take_lock_ = nullptr, *lock_holder_ = nullptr, *table_lock_holder_ = nullptr;
    sqlite3_stmt *begin_ = nullptr, *commit_ = nullptr;  // every request's write transaction, parsed once
    sqlite3_stmt *savepoint_ = nullptr, *release_request_ = nullptr, *rollback_request_ = nullptr;
    // Called by SQLite after each commit with the pages in the log.
    static int log_written(void *store, sqlite3 *db, const char *schema, int frames);
    int log_frames_ = 0;
    bool hold_ = false;  // a transaction that is not durable stays open for the next requests
    bool held_ = false;  // such a transaction is open
    std::chrono::steady_clock::time_point held_since_;
};

// For a process in which one thread alone uses SQLite, called before anything opens a file: no
// mutexes and no memory statistics in SQLite.
void use_sqlite_from_one_thread();

// The SQLite tables of a table and physical company: data "d_abcde001_100", the sessions'
// uncommitted rows "p_abcde001_100", the language view "l_abcde001_100".
std::string data_table(const std::string &name, uint16_t company);
std::string pending_table(const std::string &name, uint16_t company);
std::string language_view(const std::string &name, uint16_t company);
// The rows a session sees, as SQL over the file: ?1 the session's process id, ?2 its session id.
// It is the union of its two parts: the committed rows the session has not changed, and the
// session's own rows that are no deletes.
std::string session_rows_sql(const TableDef &def, uint16_t company);
std::string unchanged_rows_sql(const TableDef &def, uint16_t company);
std::string own_rows_sql(const TableDef &def, uint16_t company);

}  // namespace msqlite
