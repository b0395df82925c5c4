// The per-session cache of prepared statements.
#include "statement_cache.h"

#include <sqlite3.h>

namespace msqlite {

StatementCache::~StatementCache() {
    for (Entry &e : entries_) sqlite3_finalize(e.st);
    sqlite3_finalize(version_);
}

int64_t StatementCache::schema_version(sqlite3 *db) {
    if (db != db_) {
        sqlite3_finalize(version_);
        version_ = nullptr;
        db_ = db;
    }
    if (!version_ && sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &version_, nullptr) != SQLITE_OK) return -1;
    int64_t version = sqlite3_step(version_) == SQLITE_ROW ? sqlite3_column_int64(version_, 0) : -1;
    sqlite3_reset(version_);
    return version;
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
    sqlite3 *before = db_;
    int64_t schema = schema_version(db);
    if (db != before || schema != schema_) {
        forget_unused();
        for (Entry &e : entries_) e.sql.clear();  // in use under the old schema: finalized at release
        schema_ = schema;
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
