// The SQLite file behind msqlite: one SQLite table per table and physical company holding the
// packed primary key, the exact row image and a typed column per stored column; a catalogue;
// row and table locks owned by (process, session); BLOB values.
#pragma once
#include "protocol.h"
#include "table_def.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace msqlite {

struct Owner {
    int64_t pid = 0;
    int64_t session = 0;
    bool operator==(const Owner &) const = default;
};

// Raised for a failure of the file; carries the database error number to answer with.
struct StoreError : std::runtime_error {
    uint32_t error;
    StoreError(uint32_t e, const std::string &what) : std::runtime_error(what), error(e) {}
};

// What a session changes in one table until it commits (key: packed primary key; null: deleted).
struct TableChanges {
    TableDef def;
    bool cleared = false, dropped = false, refcnt_cleared = false;
    std::map<std::vector<uint8_t>, std::optional<std::vector<uint8_t>>> rows;
};

using ChangeKey = std::pair<std::string, uint16_t>;  // storage name, physical company

class Store {
public:
    // Opens (creating when missing, mode 0600) the SQLite file; throws StoreError 522 when it cannot.
    explicit Store(const std::string &path);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    bool table_exists(const std::string &name, uint16_t company);
    // 0, or 507 when it exists already.
    uint32_t create_table(const TableDef &def, uint16_t company);
    // 0, or 506 when it does not exist.
    uint32_t drop_table(const std::string &name, uint16_t company);
    uint32_t clear_table(const std::string &name, uint16_t company);
    uint32_t create_index(const TableDef &def, uint16_t company, uint8_t nr);
    uint32_t drop_index(const std::string &name, uint16_t company, uint8_t nr);
    // Rewrites every row of the table into the layout `now`: columns kept by name, new ones from
    // the default row. 0, 506 without the table, 100 when the new keys collide.
    uint32_t alter_table(const TableDef &now, uint16_t company, const std::vector<uint8_t> &default_row);
    std::optional<std::vector<uint8_t>> read(const std::string &name, uint16_t company, const std::vector<uint8_t> &pk);
    int64_t count(const std::string &name, uint16_t company);
    // Every committed row of a table: packed primary key and image.
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> scan(const std::string &name, uint16_t company);

    // Takes the locks (row keys; an empty key is the table lock) for the owner; each key is tried
    // until `wait_ms` has passed. 0, or 107 (a row) / 113 (the table) when another owner holds one.
    uint32_t lock(const Owner &owner, const std::string &name, uint16_t company,
                  const std::vector<std::vector<uint8_t>> &keys, int wait_ms);
    // Takes the table lock: no other owner may hold any lock on the table.
    uint32_t lock_table(const Owner &owner, const std::string &name, uint16_t company, int wait_ms);
    void unlock_all(const Owner &owner);
    // Drops the locks of processes that no longer run.
    void drop_dead_owners();

    // Applies a session's changes in one SQLite transaction. 0, or the error number (100 for a
    // unique index, 506 for a missing table); nothing is applied on failure. `crash_after` >= 0
    // ends the process after that many rows, inside the transaction (a test setting).
    uint32_t apply(const std::map<ChangeKey, TableChanges> &changes, const Owner &owner, long crash_after = -1);

    // Keeps one read transaction open over many reads (one snapshot, no lock round per read);
    // writes end it first.
    void hold_reads();
    void release_reads();

    // BLOB values by table, company, column and locator uuid.
    std::optional<std::vector<uint8_t>> blob(const std::string &key);
    void put_blob(const std::string &key, const std::vector<uint8_t> &data);
    void drop_blob(const std::string &key);

    sqlite3 *handle() { return db_; }

private:
    void exec(const std::string &sql);
    sqlite3_stmt *prepare(const std::string &sql);
    bool owner_alive(int64_t pid);
    // Runs `attempt` in a write transaction until it answers 0; a conflict with another process
    // is retried (after dropping dead owners) until `wait_ms` has passed. 0 or the conflict.
    uint32_t wait_out(const Owner &owner, int wait_ms, const std::function<uint32_t()> &attempt);
    void record_layout(const std::string &table, const TableDef &def);
    std::optional<TableDef> layout(const std::string &table);
    // Forgets what is cached of a data table (existence, statements).
    void forget_table(const std::string &table);
    uint32_t lock_one(const Owner &owner, const std::string &name, uint16_t company, const std::vector<uint8_t> &key,
                      bool table_too);
    sqlite3 *db_ = nullptr;
    Owner holder_;                 // holder of the last conflicting lock
    std::set<std::string> known_;  // data tables seen to exist
    bool reading_ = false;
    std::map<std::string, sqlite3_stmt *> cache_;
};

// The SQLite table of a table and physical company, e.g. "d_abcde001_100".
std::string data_table(const std::string &name, uint16_t company);

}  // namespace msqlite
