// The per-session cache of prepared statements.
#include "statement_cache.h"

#include <sqlite3.h>

namespace msqlite {

// Lends out prepared statements by text and keeps them for the next use. acquire marks an entry
// busy and moves it to the front, release clears it for reuse; a busy entry is neither shared nor
// evicted. An entry whose text was emptied by a change of database is finalized when it comes
// back.
StatementCache::~StatementCache() {
    for (Entry &e : entries_) sqlite3_finalize(e.st);
}

void StatementCache::forget_unused() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->busy) {
            ++it;
            continue;
        }
        sqlite3_finalize(it->st);
        it = entries_.erase(it);
    }
}

sqlite3_stmt *StatementCache::acquire(sqlite3 *db, const std::string &sql, int &rc) {
    // A changed schema needs no look here: SQLite prepares a statement again at its next step.
    if (db != db_) {
        forget_unused();
        for (Entry &e : entries_) e.sql.clear();  // in use on the other file: finalized at release
        db_ = db;
    }
    rc = SQLITE_OK;
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (!it->busy && it->sql == sql) {
            it->busy = true;
            entries_.splice(entries_.begin(), entries_, it);
            return it->st;
        }
    sqlite3_stmt *st = nullptr;
    rc = sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        return nullptr;
    }
    ++prepared_;
    entries_.push_front({sql, st, true});
    // Walks from the least recently used end. Busy entries are passed over, so the list may stay
    // above capacity_; the entry just added is busy and survives.
    for (auto it = entries_.end(); entries_.size() > capacity_ && it != entries_.begin();) {
        --it;
        if (it->busy) continue;
        sqlite3_finalize(it->st);
        it = entries_.erase(it);
    }
    return st;
}

void StatementCache::release(sqlite3_stmt *st) {
    if (!st) return;
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->st == st) {
            // The last argument zeroes SQLite's counter, so each repreparation is counted once.
            prepared_ += uint64_t(sqlite3_stmt_status(st, SQLITE_STMTSTATUS_REPREPARE, 1));
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            it->busy = false;
            if (it->sql.empty()) {
                sqlite3_finalize(st);
                entries_.erase(it);
            }
            return;
        }
    sqlite3_finalize(st);
}

}  // namespace msqlite
