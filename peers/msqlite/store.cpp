// The SQLite file behind msqlite: data tables, locks and BLOB values.
#include "store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace msqlite {

namespace {

const char *SCHEMA =
    "CREATE TABLE IF NOT EXISTS msq_locks(tname TEXT NOT NULL, compnr INTEGER NOT NULL, rkey BLOB NOT NULL,"
    " pid INTEGER NOT NULL, sess INTEGER NOT NULL, PRIMARY KEY(tname, compnr, rkey)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS msq_locks_owner ON msq_locks(pid, sess);"
    "CREATE TABLE IF NOT EXISTS msq_blobs(bkey TEXT PRIMARY KEY, data BLOB NOT NULL);"
    "CREATE TABLE IF NOT EXISTS msq_tables(tname TEXT PRIMARY KEY, def BLOB NOT NULL);";

struct Stmt {  // resets a cached statement when a use of it ends
    sqlite3_stmt *s;
    ~Stmt() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

void bind_bytes(sqlite3_stmt *s, int i, const std::vector<uint8_t> &b) {
    if (b.empty())
        sqlite3_bind_zeroblob(s, i, 0);
    else
        sqlite3_bind_blob(s, i, b.data(), int(b.size()), SQLITE_TRANSIENT);
}

bool is_text(const Column &c) { return (c.type == 6 || c.type == 14) && c.dept == 1 && !(c.flags & 0x200); }

const char *sql_type(const Column &c) {
    if (c.dept != 1) return "BLOB";
    switch (c.type) {
        case 1:
        case 2:
        case 3:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
            return "INTEGER";
        case 4:
        case 5:
            return "REAL";
        default:
            return is_text(c) ? "TEXT" : "BLOB";
    }
}

// Binds column c's value out of the row as its typed SQLite value.
void bind_typed(sqlite3_stmt *s, int i, const Column &c, const std::vector<uint8_t> &row) {
    if (size_t(c.offset) + c.size > row.size()) {
        sqlite3_bind_null(s, i);
        return;
    }
    const uint8_t *p = row.data() + c.offset;
    std::string t = sql_type(c);
    if (t == "INTEGER") {
        int64_t v = c.size == 1 ? p[0] : c.size == 2 ? int16_t(be16(p)) : int32_t(be32(p));
        sqlite3_bind_int64(s, i, v);
    } else if (t == "REAL") {
        double d;
        if (c.size == 4) {
            float f;
            std::memcpy(&f, p, 4);
            d = f;
        } else {
            std::memcpy(&d, p, 8);
        }
        sqlite3_bind_double(s, i, d);
    } else if (t == "TEXT") {
        size_t n = c.size;
        while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == 0)) --n;
        sqlite3_bind_text(s, i, reinterpret_cast<const char *>(p), int(n), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_blob(s, i, p, int(c.size), SQLITE_TRANSIENT);
    }
}

std::vector<const Index *> unique_secondaries(const TableDef &def) {
    std::vector<const Index *> out;
    const Index *pk = def.primary();
    for (const auto &i : def.indexes)
        if (&i != pk && i.dupl == 0) out.push_back(&i);
    return out;
}

}  // namespace

std::string data_table(const std::string &name, uint16_t company) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "d_%s_%03u", name.c_str(), unsigned(company));
    return buf;
}

Store::Store(const std::string &path) {
    // Create the file privately and exclusively when it is missing, never through a link.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) throw StoreError(E_DB_LOST, path + ": not a regular file");
    } else {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) throw StoreError(E_DB_LOST, path + ": " + std::strerror(errno));
        if (fd >= 0) ::close(fd);
    }
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
        std::string why = db_ ? sqlite3_errmsg(db_) : "cannot open";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError(E_DB_LOST, path + ": " + why);
    }
    sqlite3_busy_timeout(db_, 10000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec(SCHEMA);
}

Store::~Store() {
    for (auto &[sql, s] : cache_) sqlite3_finalize(s);
    sqlite3_close(db_);
}

void Store::exec(const std::string &sql) {
    char *err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string why = err ? err : "failed";
        sqlite3_free(err);
        uint32_t code = why.find("no such table") != std::string::npos ? E_TABLE_MISSING
                        : why.find("UNIQUE") != std::string::npos      ? E_DUPLICATE
                                                                       : E_DB_LOST;
        throw StoreError(code, sql.substr(0, 60) + ": " + why);
    }
}

sqlite3_stmt *Store::prepare(const std::string &sql) {
    auto it = cache_.find(sql);
    if (it != cache_.end()) return it->second;
    sqlite3_stmt *s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        std::string why = sqlite3_errmsg(db_);
        throw StoreError(why.find("no such table") != std::string::npos ? E_TABLE_MISSING : E_DB_LOST, why);
    }
    cache_[sql] = s;
    return s;
}

bool Store::table_exists(const std::string &name, uint16_t company) {
    std::string t = data_table(name, company);
    if (known_.count(t)) return true;
    Stmt st{prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?")};
    sqlite3_bind_text(st.s, 1, t.c_str(), -1, SQLITE_TRANSIENT);
    bool found = sqlite3_step(st.s) == SQLITE_ROW;
    if (found) known_.insert(t);
    return found;
}

void Store::forget_table(const std::string &table) {
    known_.erase(table);
    for (auto it = cache_.begin(); it != cache_.end();) {  // statements on the table go with it
        if (it->first.find("\"" + table + "\"") != std::string::npos) {
            sqlite3_finalize(it->second);
            it = cache_.erase(it);
        } else {
            ++it;
        }
    }
}

namespace {

std::string create_sql(const TableDef &def, const std::string &t) {
    std::string sql = "CREATE TABLE \"" + t + "\"(pk BLOB PRIMARY KEY, img BLOB NOT NULL";
    for (const Index *i : unique_secondaries(def)) sql += ", u" + std::to_string(i->nr) + " BLOB";
    for (size_t c = 0; c < def.columns.size(); ++c) sql += ", c" + std::to_string(c) + " " + sql_type(def.columns[c]);
    return sql + ")";
}

}  // namespace

void Store::record_layout(const std::string &t, const TableDef &def) {
    WireOut w(-1);
    write_table_def(w, def);
    Stmt st{prepare("INSERT OR REPLACE INTO msq_tables VALUES(?, ?)")};
    sqlite3_bind_text(st.s, 1, t.c_str(), -1, SQLITE_TRANSIENT);
    bind_bytes(st.s, 2, w.data());
    if (sqlite3_step(st.s) != SQLITE_DONE) throw StoreError(E_DB_LOST, sqlite3_errmsg(db_));
}

std::optional<TableDef> Store::layout(const std::string &t) {
    Stmt st{prepare("SELECT def FROM msq_tables WHERE tname=?")};
    sqlite3_bind_text(st.s, 1, t.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st.s) != SQLITE_ROW) return std::nullopt;
    auto *p = static_cast<const uint8_t *>(sqlite3_column_blob(st.s, 0));
    WireIn r(std::vector<uint8_t>(p, p + sqlite3_column_bytes(st.s, 0)));
    try {
        return read_table_def(r);
    } catch (const std::exception &) {
        return std::nullopt;  // a layout this driver cannot read again is treated as unknown
    }
}

uint32_t Store::create_table(const TableDef &def, uint16_t company) {
    if (table_exists(def.name, company)) return E_TABLE_EXISTS;
    std::string t = data_table(def.name, company);
    exec("BEGIN IMMEDIATE");
    try {
        exec(create_sql(def, t));
        record_layout(t, def);
        exec("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    for (const Index *i : unique_secondaries(def)) create_index(def, company, i->nr);
    return 0;
}

uint32_t Store::alter_table(const TableDef &now, uint16_t company, const std::vector<uint8_t> &default_row) {
    if (!table_exists(now.name, company)) return E_TABLE_MISSING;
    const std::string t = data_table(now.name, company), tmp = t + "_new";
    TableDef before = layout(t).value_or(now);
    const Index *pkx = now.primary();
    if (!pkx) return E_ILLEGAL_KEY;
    release_reads();
    forget_table(t);
    exec("BEGIN IMMEDIATE");
    try {
        std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> rows;
        {
            Stmt st{prepare("SELECT img FROM \"" + t + "\"")};
            while (sqlite3_step(st.s) == SQLITE_ROW) {
                auto *v = static_cast<const uint8_t *>(sqlite3_column_blob(st.s, 0));
                std::vector<uint8_t> old(v, v + sqlite3_column_bytes(st.s, 0)), img(now.real_len, 0);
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
        }
        exec("DROP TABLE IF EXISTS \"" + tmp + "\"");
        exec(create_sql(now, tmp));
        std::string cols = "pk, img", marks = "?1, ?2";
        int n = 3;
        auto secondaries = unique_secondaries(now);
        for (const Index *i : secondaries) cols += ", u" + std::to_string(i->nr), marks += ", ?" + std::to_string(n++);
        for (size_t c = 0; c < now.columns.size(); ++c)
            cols += ", c" + std::to_string(c), marks += ", ?" + std::to_string(n++);
        for (const auto &[pk, img] : rows) {
            sqlite3_stmt *s = nullptr;
            std::string sql = "INSERT INTO \"" + tmp + "\"(" + cols + ") VALUES(" + marks + ")";
            if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
                throw StoreError(E_DB_LOST, sqlite3_errmsg(db_));
            bind_bytes(s, 1, pk);
            bind_bytes(s, 2, img);
            int i = 3;
            for (const Index *x : secondaries) bind_bytes(s, i++, now.pack(*x, img));
            for (const auto &c : now.columns) bind_typed(s, i++, c, img);
            int rc = sqlite3_step(s);
            sqlite3_finalize(s);
            if (rc == SQLITE_CONSTRAINT) throw StoreError(E_DUPLICATE, "altered rows collide");
            if (rc != SQLITE_DONE) throw StoreError(E_DB_LOST, sqlite3_errmsg(db_));
        }
        exec("DROP TABLE \"" + t + "\"");
        exec("ALTER TABLE \"" + tmp + "\" RENAME TO \"" + t + "\"");
        for (const Index *i : secondaries)
            exec("CREATE UNIQUE INDEX \"" + t + "_u" + std::to_string(i->nr) + "\" ON \"" + t + "\"(u" +
                 std::to_string(i->nr) + ")");
        record_layout(t, now);
        exec("COMMIT");
    } catch (const StoreError &e) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        return e.error;
    }
    return 0;
}

uint32_t Store::create_index(const TableDef &def, uint16_t company, uint8_t nr) {
    if (!table_exists(def.name, company)) return E_TABLE_MISSING;
    for (const Index *i : unique_secondaries(def))
        if (i->nr == nr) {
            std::string t = data_table(def.name, company);
            exec("CREATE UNIQUE INDEX IF NOT EXISTS \"" + t + "_u" + std::to_string(nr) + "\" ON \"" + t + "\"(u" +
                 std::to_string(nr) + ")");
        }
    return 0;
}

uint32_t Store::drop_index(const std::string &name, uint16_t company, uint8_t nr) {
    if (!table_exists(name, company)) return E_TABLE_MISSING;
    exec("DROP INDEX IF EXISTS \"" + data_table(name, company) + "_u" + std::to_string(nr) + "\"");
    return 0;
}

uint32_t Store::drop_table(const std::string &name, uint16_t company) {
    if (!table_exists(name, company)) return E_TABLE_MISSING;
    forget_table(data_table(name, company));
    exec("DROP TABLE \"" + data_table(name, company) + "\"");
    Stmt st{prepare("DELETE FROM msq_tables WHERE tname=?")};
    std::string t = data_table(name, company);
    sqlite3_bind_text(st.s, 1, t.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st.s);
    return 0;
}

uint32_t Store::clear_table(const std::string &name, uint16_t company) {
    if (!table_exists(name, company)) return E_TABLE_MISSING;
    exec("DELETE FROM \"" + data_table(name, company) + "\"");
    return 0;
}

std::optional<std::vector<uint8_t>> Store::read(const std::string &name, uint16_t company,
                                                const std::vector<uint8_t> &pk) {
    const std::string t = data_table(name, company);
    bool gone = false;
    std::optional<std::vector<uint8_t>> row;
    try {
        Stmt st{prepare("SELECT img FROM \"" + t + "\" WHERE pk=?")};
        bind_bytes(st.s, 1, pk);
        int rc = sqlite3_step(st.s);
        if (rc == SQLITE_ROW) {
            auto *p = static_cast<const uint8_t *>(sqlite3_column_blob(st.s, 0));
            row.emplace(p, p + sqlite3_column_bytes(st.s, 0));
        } else if (rc != SQLITE_DONE) {
            gone = true;
        }
    } catch (const StoreError &e) {
        if (e.error != E_TABLE_MISSING) throw;
        gone = true;
    }
    if (gone) forget_table(t);  // dropped by another process
    return row;
}

std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> Store::scan(const std::string &name,
                                                                               uint16_t company) {
    std::vector<std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> all;
    if (!table_exists(name, company)) return all;
    Stmt st{prepare("SELECT pk, img FROM \"" + data_table(name, company) + "\"")};
    while (sqlite3_step(st.s) == SQLITE_ROW) {
        auto *k = static_cast<const uint8_t *>(sqlite3_column_blob(st.s, 0));
        auto *v = static_cast<const uint8_t *>(sqlite3_column_blob(st.s, 1));
        all.emplace_back(std::vector<uint8_t>(k, k + sqlite3_column_bytes(st.s, 0)),
                         std::vector<uint8_t>(v, v + sqlite3_column_bytes(st.s, 1)));
    }
    return all;
}

int64_t Store::count(const std::string &name, uint16_t company) {
    Stmt st{prepare("SELECT count(*) FROM \"" + data_table(name, company) + "\"")};
    sqlite3_step(st.s);
    return sqlite3_column_int64(st.s, 0);
}

bool Store::owner_alive(int64_t pid) {
    return pid == int64_t(::getpid()) || ::kill(pid_t(pid), 0) == 0 || errno != ESRCH;
}

void Store::drop_dead_owners() {
    std::vector<int64_t> dead;
    {
        Stmt st{prepare("SELECT DISTINCT pid FROM msq_locks")};
        while (sqlite3_step(st.s) == SQLITE_ROW)
            if (!owner_alive(sqlite3_column_int64(st.s, 0))) dead.push_back(sqlite3_column_int64(st.s, 0));
    }
    for (int64_t pid : dead) {
        Stmt st{prepare("DELETE FROM msq_locks WHERE pid=?")};
        sqlite3_bind_int64(st.s, 1, pid);
        sqlite3_step(st.s);
    }
}

// One lock attempt; 0, or the number of the conflict. Runs inside the caller's transaction.
uint32_t Store::lock_one(const Owner &owner, const std::string &name, uint16_t company, const std::vector<uint8_t> &key,
                         bool table_too) {
    if (table_too) {
        Stmt st{prepare("SELECT pid, sess FROM msq_locks WHERE tname=? AND compnr=? AND rkey=X''")};
        sqlite3_bind_text(st.s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st.s, 2, company);
        if (sqlite3_step(st.s) == SQLITE_ROW) {
            holder_ = Owner{sqlite3_column_int64(st.s, 0), sqlite3_column_int64(st.s, 1)};
            if (!(holder_ == owner)) return E_TABLE_LOCKED;
        }
    }
    {
        Stmt st{prepare("INSERT OR IGNORE INTO msq_locks VALUES(?,?,?,?,?)")};
        sqlite3_bind_text(st.s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st.s, 2, company);
        bind_bytes(st.s, 3, key);
        sqlite3_bind_int64(st.s, 4, owner.pid);
        sqlite3_bind_int64(st.s, 5, owner.session);
        if (sqlite3_step(st.s) != SQLITE_DONE) throw StoreError(E_DB_LOST, sqlite3_errmsg(db_));
        if (sqlite3_changes(db_) == 1) return 0;
    }
    Stmt st{prepare("SELECT pid, sess FROM msq_locks WHERE tname=? AND compnr=? AND rkey=?")};
    sqlite3_bind_text(st.s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st.s, 2, company);
    bind_bytes(st.s, 3, key);
    if (sqlite3_step(st.s) != SQLITE_ROW) return E_RECORD_LOCKED;
    holder_ = Owner{sqlite3_column_int64(st.s, 0), sqlite3_column_int64(st.s, 1)};
    if (holder_ == owner) return 0;
    return key.empty() ? E_TABLE_LOCKED : E_RECORD_LOCKED;
}

void Store::hold_reads() {
    if (!reading_) exec("BEGIN");
    reading_ = true;
}

void Store::release_reads() {
    if (reading_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    reading_ = false;
}

uint32_t Store::wait_out(const Owner &owner, int wait_ms, const std::function<uint32_t()> &attempt) {
    release_reads();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    bool cleaned = false;
    for (;;) {
        uint32_t r;
        exec("BEGIN IMMEDIATE");
        try {
            r = attempt();
            exec("COMMIT");
        } catch (...) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        if (r == 0) return 0;
        if (holder_.pid == owner.pid) return r;  // sessions of one process never wait on each other
        if (!cleaned) {                          // a holder that died releases its locks
            cleaned = true;
            drop_dead_owners();
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline) return r;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        cleaned = false;
    }
}

uint32_t Store::lock(const Owner &owner, const std::string &name, uint16_t company,
                     const std::vector<std::vector<uint8_t>> &keys, int wait_ms) {
    size_t done = 0;  // keys locked so far survive a retry
    return wait_out(owner, wait_ms, [&]() -> uint32_t {
        for (; done < keys.size(); ++done)
            if (uint32_t r = lock_one(owner, name, company, keys[done], done == 0)) return r;
        return 0;
    });
}

uint32_t Store::lock_table(const Owner &owner, const std::string &name, uint16_t company, int wait_ms) {
    return wait_out(owner, wait_ms, [&]() -> uint32_t {
        Stmt st{
            prepare("SELECT pid, sess FROM msq_locks WHERE tname=? AND compnr=? AND NOT (pid=? AND sess=?) LIMIT 1")};
        sqlite3_bind_text(st.s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st.s, 2, company);
        sqlite3_bind_int64(st.s, 3, owner.pid);
        sqlite3_bind_int64(st.s, 4, owner.session);
        if (sqlite3_step(st.s) == SQLITE_ROW) {
            holder_ = Owner{sqlite3_column_int64(st.s, 0), sqlite3_column_int64(st.s, 1)};
            return E_TABLE_LOCKED;
        }
        return lock_one(owner, name, company, {}, false);
    });
}

void Store::unlock_all(const Owner &owner) {
    release_reads();
    Stmt st{prepare("DELETE FROM msq_locks WHERE pid=? AND sess=?")};
    sqlite3_bind_int64(st.s, 1, owner.pid);
    sqlite3_bind_int64(st.s, 2, owner.session);
    sqlite3_step(st.s);
}

uint32_t Store::apply(const std::map<ChangeKey, TableChanges> &changes, const Owner &owner, long crash_after) {
    release_reads();
    exec("BEGIN IMMEDIATE");
    long applied = 0;
    try {
        for (const auto &entry : changes) {  // plain names: lambdas below capture them
            const std::string &name = entry.first.first;
            const uint16_t company = entry.first.second;
            const TableChanges &ch = entry.second;
            const std::string t = "\"" + data_table(name, company) + "\"";
            if (ch.dropped) {
                if (table_exists(name, company)) drop_table(name, company);
                continue;
            }
            if (!table_exists(name, company)) throw StoreError(E_TABLE_MISSING, name + ": no table");
            if (ch.cleared) exec("DELETE FROM " + t);
            auto secondaries = unique_secondaries(ch.def);
            std::string set = "img=?2", cols = "pk, img", marks = "?1, ?2";
            int n = 3;
            for (const Index *i : secondaries) {
                set += ", u" + std::to_string(i->nr) + "=?" + std::to_string(n);
                cols += ", u" + std::to_string(i->nr);
                marks += ", ?" + std::to_string(n++);
            }
            for (size_t c = 0; c < ch.def.columns.size(); ++c) {
                set += ", c" + std::to_string(c) + "=?" + std::to_string(n);
                cols += ", c" + std::to_string(c);
                marks += ", ?" + std::to_string(n++);
            }
            auto bind_row = [&](sqlite3_stmt *s, const std::vector<uint8_t> &pk, const std::vector<uint8_t> &img) {
                bind_bytes(s, 1, pk);
                bind_bytes(s, 2, img);
                int i = 3;
                for (const Index *x : secondaries) bind_bytes(s, i++, ch.def.pack(*x, img));
                for (const auto &c : ch.def.columns) bind_typed(s, i++, c, img);
            };
            auto step = [&](sqlite3_stmt *s) {
                int rc = sqlite3_step(s);
                if (rc == SQLITE_CONSTRAINT) throw StoreError(E_DUPLICATE, name + ": duplicate value in an index");
                if (rc != SQLITE_DONE) {
                    std::string why = sqlite3_errmsg(db_);
                    throw StoreError(why.find("no such table") != std::string::npos ? E_TABLE_MISSING : E_DB_LOST, why);
                }
                if (crash_after >= 0 && ++applied > crash_after) ::_exit(3);
            };
            if (ch.refcnt_cleared) {  // zero both counter columns of every row
                auto all = scan(name, company);
                for (auto &[pk, img] : all) {
                    for (const char *cn : {"Refcntd", "Refcntu"}) {
                        int c = ch.def.column_by_name(cn);
                        if (c >= 0 && ch.def.columns[c].offset + 4u <= img.size())
                            put_be32(img.data() + ch.def.columns[c].offset, 0);
                    }
                    Stmt st{prepare("UPDATE " + t + " SET " + set + " WHERE pk=?1")};
                    bind_row(st.s, pk, img);
                    step(st.s);
                }
            }
            for (const auto &[pk, img] : ch.rows)
                if (!img) {
                    Stmt st{prepare("DELETE FROM " + t + " WHERE pk=?")};
                    bind_bytes(st.s, 1, pk);
                    step(st.s);
                }
            for (const auto &[pk, img] : ch.rows)
                if (img) {
                    Stmt up{prepare("INSERT INTO " + t + "(" + cols + ") VALUES(" + marks +
                                    ") ON CONFLICT(pk) DO UPDATE SET " + set)};
                    bind_row(up.s, pk, *img);
                    step(up.s);
                }
        }
        unlock_all(owner);
        exec("COMMIT");
        return 0;
    } catch (const StoreError &e) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        if (e.error == E_TABLE_MISSING)
            for (const auto &[key, ch] : changes) forget_table(data_table(key.first, key.second));
        return e.error;
    }
}

std::optional<std::vector<uint8_t>> Store::blob(const std::string &key) {
    Stmt st{prepare("SELECT data FROM msq_blobs WHERE bkey=?")};
    sqlite3_bind_text(st.s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st.s) != SQLITE_ROW) return std::nullopt;
    auto *p = static_cast<const uint8_t *>(sqlite3_column_blob(st.s, 0));
    return std::vector<uint8_t>(p, p + sqlite3_column_bytes(st.s, 0));
}

void Store::put_blob(const std::string &key, const std::vector<uint8_t> &data) {
    release_reads();
    Stmt st{prepare("INSERT OR REPLACE INTO msq_blobs VALUES(?, ?)")};
    sqlite3_bind_text(st.s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    bind_bytes(st.s, 2, data);
    if (sqlite3_step(st.s) != SQLITE_DONE) throw StoreError(E_DB_LOST, sqlite3_errmsg(db_));
}

void Store::drop_blob(const std::string &key) {
    release_reads();
    Stmt st{prepare("DELETE FROM msq_blobs WHERE bkey=?")};
    sqlite3_bind_text(st.s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(st.s);
}

}  // namespace msqlite
