// A driver session's prepared SQLite statements by text: a statement run again is reset and
// rebound instead of prepared anew. Bounded, the least recently used one leaving first; after a
// change of the file's schema (a table dropped or created again, an index dropped) SQLite
// prepares a statement again at its next step, without a read of the schema per use.
#pragma once
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace msqlite {

class StatementCache {
public:
    explicit StatementCache(size_t capacity = 64) : capacity_(capacity) {}
    ~StatementCache();
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    // A statement of `sql` on `db` with no values bound: one of the cache's that no one uses,
    // else a new one. Null when SQLite refuses the text (its error stays on `db`, the code in
    // `rc`). Every statement taken goes back through `release`.
    sqlite3_stmt *acquire(sqlite3 *db, const std::string &sql, int &rc);
    // Resets a statement and keeps it for its text; one the cache no longer holds is finalized.
    void release(sqlite3_stmt *st);
    // How many statements the cache has prepared, SQLite's preparations after a schema change
    // counted as their statements come back.
    uint64_t prepared() const { return prepared_; }

private:
    struct Entry {
        std::string sql;
        sqlite3_stmt *st;
        bool busy;
    };
    void forget_unused();
    std::list<Entry> entries_;  // most recently used first
    size_t capacity_;
    sqlite3 *db_ = nullptr;
    uint64_t prepared_ = 0;
};

}  // namespace msqlite
