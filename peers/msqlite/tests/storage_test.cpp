// The SQLite file as two driver processes and an SQL reader share it: one view of a session's
// rows, no lost update, bounded waits for a busy file, an atomic create, the typed layout.
#include "driver_process.h"
#include "protocol.h"
#include "sql_expr.h"
#include "store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <map>

namespace msqlite::test {
namespace {

constexpr uint32_t CREATE = 4 | 0xc000, LOCK_TABLE = 7 | 0x6000, NR_ROWS = 8, COMMIT = 1, ABORT = 3;

UpdateRecord rec(uint32_t action, std::vector<uint8_t> row) { return {1, action, 0, std::move(row)}; }

// A connection of its own on the driver's file, as SQL run beside the driver would have.
struct SqlReader {
    sqlite3 *db = nullptr;
    explicit SqlReader(const std::string &path) { sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr); }
    ~SqlReader() { sqlite3_close(db); }
    // Waits until no writer holds the file: a driver commits the work of requests that follow
    // each other closely once no request follows.
    void wait_for_writers() {
        sqlite3_busy_timeout(db, 10000);
        EXPECT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_busy_timeout(db, 0);
    }
    // amount (c4) by key of every row the query gives, once no writer holds the file; ?1 and ?2
    // bound to pid and session.
    std::map<uint32_t, int64_t> amounts(const std::string &sql, int64_t pid = 0, int64_t session = 0) {
        wait_for_writers();
        std::map<uint32_t, int64_t> out;
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(db, ("SELECT pk, c4 FROM (" + sql + ")").c_str(), -1, &s, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(db);
            return out;
        }
        if (sqlite3_bind_parameter_count(s) >= 2) {
            sqlite3_bind_int64(s, 1, pid);
            sqlite3_bind_int64(s, 2, session);
        }
        while (sqlite3_step(s) == SQLITE_ROW)
            out[be32(static_cast<const uint8_t *>(sqlite3_column_blob(s, 0)))] = sqlite3_column_int64(s, 1);
        sqlite3_finalize(s);
        return out;
    }
};

struct MsqliteStorage : ::testing::Test {
    std::string db = fresh_db(::testing::UnitTest::GetInstance()->current_test_info()->name());
    TableDef def = [] {
        TableDef t = sample_table();
        t.company = 100;
        return t;
    }();

    uint32_t open(DriverProcess &d, const std::string &extra = "") {
        EXPECT_EQ(d.attach("db=" + db + extra).result, 0u);
        uint32_t s = d.att_session("t").arg;
        EXPECT_EQ(d.dd(s, def).result, 0u);
        return s;
    }
    // The table with row 1 (amount 10) committed.
    void prepare() {
        DriverProcess d;
        uint32_t s = open(d);
        ASSERT_EQ(d.table(s, def.name, 100, CREATE).result, 0u);
        ASSERT_EQ(d.update(s, {{def, 100, {rec(RA_INSERT, sample_row(def, 1, "one", 10))}}}).result, 0u);
        ASSERT_EQ(d.db(s, COMMIT).result, 0u);
    }
    TableRows change(uint32_t from, uint32_t to) {
        return {
            def,
            100,
            {rec(RA_UPDATE_OLD, sample_row(def, 1, "one", from)), rec(RA_UPDATE_NEW, sample_row(def, 1, "one", to))}};
    }
    uint32_t amount(DriverProcess &d, uint32_t s) {
        auto row = d.read(s, def.name, 100, READ_EQ, key_of(1)).row;
        return row.size() == 28 ? be32(row.data() + 24) : 0;
    }
};

TEST_F(MsqliteStorage, KeyReadsAndSqlOnTheFileSeeTheSameSessionRows) {
    prepare();
    DriverProcess d;
    uint32_t s = open(d), other = d.att_session("other").arg;
    ASSERT_EQ(d.update(s, {change(10, 11), {def, 100, {rec(RA_INSERT, sample_row(def, 2, "two", 20))}}}).result, 0u);
    SqlReader sql(db);
    const std::string mine = session_rows_sql(def, 100);
    using Rows = std::map<uint32_t, int64_t>;
    EXPECT_EQ(sql.amounts(mine, d.pid(), s), (Rows{{1, 11}, {2, 20}}));
    EXPECT_EQ(amount(d, s), 11u);
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(2)).result, 0u);
    EXPECT_EQ(d.table(s, def.name, 100, NR_ROWS).arg, 2u);
    // Another session, and SQL on the committed table, see none of it.
    EXPECT_EQ(sql.amounts(mine, d.pid(), other), (Rows{{1, 10}}));
    EXPECT_EQ(sql.amounts("SELECT * FROM " + data_table(def.name, 100)), (Rows{{1, 10}}));
    EXPECT_EQ(amount(d, other), 10u);
    ASSERT_EQ(d.update(s, {{def, 100, {rec(RA_DELETE, sample_row(def, 2, "two", 20))}}}).result, 0u);
    EXPECT_EQ(sql.amounts(mine, d.pid(), s), (Rows{{1, 11}}));
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(2)).result, E_NOT_FOUND);
    ASSERT_EQ(d.db(s, ABORT).result, 0u);
    EXPECT_EQ(sql.amounts(mine, d.pid(), s), (Rows{{1, 10}}));
    EXPECT_EQ(amount(d, s), 10u);
}

// Two processes change row 1 from the same old image, in the order their answers set: the
// second writer is refused while the first holds the row, or the first finds the row changed.
TEST_F(MsqliteStorage, TwoProcessesNeverBothChangeTheSameRowFromOneImage) {
    struct Case {
        const char *what;
        bool second_commits_first;
    } cases[] = {{"second meets the first's lock", false}, {"second commits before the first compares", true}};
    for (const auto &c : cases) {
        db = fresh_db(std::string("lost_update") + (c.second_commits_first ? "b" : "a"));
        prepare();
        DriverProcess p1, p2;
        uint32_t a = open(p1, ",lockwait=100"), b = open(p2, ",lockwait=100");
        if (c.second_commits_first) {
            ASSERT_EQ(p2.update(b, {change(10, 12)}).result, 0u) << c.what;
            ASSERT_EQ(p2.db(b, COMMIT).result, 0u) << c.what;
            Answer first = p1.update(a, {change(10, 11)});
            EXPECT_EQ(first.detail, E_CHANGED) << c.what;
            p1.db(a, ABORT);
            EXPECT_EQ(amount(p1, a), 12u) << c.what;
        } else {
            ASSERT_EQ(p1.update(a, {change(10, 11)}).result, 0u) << c.what;
            EXPECT_EQ(p2.update(b, {change(10, 12)}).detail, E_RECORD_LOCKED) << c.what;
            ASSERT_EQ(p1.db(a, COMMIT).result, 0u) << c.what;
            EXPECT_EQ(p2.update(b, {change(10, 12)}).detail, E_CHANGED) << c.what;
            p2.db(b, ABORT);
            EXPECT_EQ(amount(p2, b), 11u) << c.what;
        }
    }
}

// The first writer's update of row 1 is followed, in the same request, by a row whose parent
// row 2 a third process holds, so the first writer waits inside its request; meanwhile the
// second writer updates row 1 and commits. The third lets go only after the second's answers.
TEST_F(MsqliteStorage, AWriterWaitingInsideItsRequestLosesNothing) {
    prepare();
    TableDef counted = def;  // amount refers to the key of the table's own rows, counted by the driver
    counted.from_refs = {{"tsabc001.amount", "tsabc001.kkey", uint16_t(1 << 5 | 1 << 2)}};
    DriverProcess p1, p2, p3;
    uint32_t a = open(p1, ",lockwait=20000"), b = open(p2, ",lockwait=5000"), c = open(p3);
    ASSERT_EQ(p3.update(c, {{def, 100, {rec(RA_INSERT, sample_row(def, 2, "two", 0))}}}).result, 0u);
    ASSERT_EQ(p3.db(c, COMMIT).result, 0u);
    ASSERT_EQ(p3.read(c, def.name, 100, READ_EQ_LOCK, key_of(2)).result, 0u);
    p1.dd(a, counted);
    TableRows first_rows = change(10, 11);
    first_rows.def = counted;
    first_rows.records.push_back({1, RA_INSERT, AF_DRIVER_COUNTS, sample_row(def, 5, "five", 2)});
    p1.send_update(a, {first_rows});
    ::usleep(200 * 1000);  // lets the first writer reach its wait; the outcome does not depend on it
    Answer second = p2.update(b, {change(10, 12)});
    uint32_t second_commit = p2.db(b, second.result == 0 ? COMMIT : ABORT).result;
    ASSERT_EQ(p3.db(c, ABORT).result, 0u);
    Answer first = p1.update_answer();
    uint32_t first_commit = p1.db(a, first.result == 0 ? COMMIT : ABORT).result;
    bool first_won = first.result == 0 && first_commit == 0, second_won = second.result == 0 && second_commit == 0;
    EXPECT_FALSE(first_won && second_won) << "both changed row 1 from amount 10";
    EXPECT_TRUE(first_won || second_won);
    if (!first_won) {
        EXPECT_EQ(first.detail, E_CHANGED);
    }
    if (!second_won) {
        EXPECT_EQ(second.detail, E_RECORD_LOCKED);
    }
    EXPECT_EQ(amount(p2, b), first_won ? 11u : 12u);
}

// A commit takes its own session's rows out of the pending table and leaves every other
// session's, whichever side of it they sort on.
TEST_F(MsqliteStorage, ACommitLeavesTheOtherSessionsPendingRows) {
    for (bool first_commits_first : {true, false}) {
        db = fresh_db(std::string("pending") + (first_commits_first ? "a" : "b"));
        prepare();
        DriverProcess d;
        uint32_t s = open(d), t = d.att_session("second").arg;
        ASSERT_EQ(d.update(s, {{def, 100, {rec(RA_INSERT, sample_row(def, 2, "two", 20))}}}).result, 0u);
        ASSERT_EQ(d.update(t, {{def, 100, {rec(RA_INSERT, sample_row(def, 3, "three", 30))}}}).result, 0u);
        uint32_t committing = first_commits_first ? s : t, waiting = first_commits_first ? t : s;
        ASSERT_EQ(d.db(committing, COMMIT).result, 0u);
        EXPECT_EQ(d.read(waiting, def.name, 100, READ_EQ, key_of(first_commits_first ? 3 : 2)).result, 0u);
        ASSERT_EQ(d.db(waiting, COMMIT).result, 0u);
        SqlReader sql(db);
        using Rows = std::map<uint32_t, int64_t>;
        EXPECT_EQ(sql.amounts("SELECT * FROM " + data_table(def.name, 100)), (Rows{{1, 10}, {2, 20}, {3, 30}}))
            << first_commits_first;
    }
}

// Requests sent one after the other without waiting for their answers run in one held write
// transaction: a failing record, and a later request that waits for another process's lock,
// each give their own answer and lose none of the work answered before them.
TEST_F(MsqliteStorage, HeldWorkOutlivesAFailingRecordAndALaterLockWait) {
    prepare();
    DriverProcess p1, p3;
    uint32_t a = open(p1, ",lockwait=20000"), c = open(p3);
    ASSERT_EQ(p3.read(c, def.name, 100, READ_EQ_LOCK, key_of(1)).result, 0u);
    p1.send_update(a, {{def, 100, {rec(RA_INSERT, sample_row(def, 5, "five", 50))}}});
    p1.send_update(
        a,
        {{def, 100, {rec(RA_INSERT, sample_row(def, 6, "six", 60)), rec(RA_INSERT, sample_row(def, 5, "five", 50))}}});
    p1.send_update(a, {change(10, 11)});  // waits for p3's lock on row 1
    EXPECT_EQ(p1.update_answer().result, 0u);
    Answer duplicate = p1.update_answer();
    EXPECT_EQ(duplicate.result, E_BUFFERED);
    EXPECT_EQ(duplicate.detail, E_DUPLICATE);
    EXPECT_EQ(duplicate.detail_table, "tsabc001");
    ::usleep(100 * 1000);  // lets the third request reach its wait; the outcome does not depend on it
    ASSERT_EQ(p3.db(c, ABORT).result, 0u);
    EXPECT_EQ(p1.update_answer().result, 0u);
    ASSERT_EQ(p1.db(a, COMMIT).result, 0u);
    SqlReader sql(db);
    using Rows = std::map<uint32_t, int64_t>;
    EXPECT_EQ(sql.amounts("SELECT * FROM " + data_table(def.name, 100)), (Rows{{1, 11}, {5, 50}, {6, 60}}));
}

// A table lock one session takes among a sibling session's requests of the same stream is met
// by the sibling's next row, though the sibling found the table without one before.
TEST_F(MsqliteStorage, ASiblingsTableLockInTheSameStreamIsMet) {
    prepare();
    DriverProcess d;
    uint32_t s = open(d), t = d.att_session("sibling").arg;
    d.send_update(t, {{def, 100, {rec(RA_INSERT, sample_row(def, 2, "two", 20))}}});
    d.send_update(s, {{def, 100, {rec(RA_INSERT, sample_row(def, 2, "two", 20))}}});
    d.send_table(t, def.name, 100, LOCK_TABLE);
    d.send_update(s, {{def, 100, {rec(RA_INSERT, sample_row(def, 3, "three", 30))}}});
    EXPECT_EQ(d.update_answer().result, 0u);
    EXPECT_EQ(d.update_answer().detail, E_RECORD_LOCKED);
    EXPECT_EQ(d.table_answer().result, 0u);
    Answer refused = d.update_answer();
    EXPECT_EQ(refused.result, E_BUFFERED);
    EXPECT_EQ(refused.detail, E_TABLE_LOCKED);
}

// Another process's writer waits for the file a driver holds between requests, and meets the
// locks of the work answered in it.
TEST_F(MsqliteStorage, AnotherProcessMeetsTheLocksOfHeldWork) {
    prepare();
    DriverProcess p1, p2;
    uint32_t a = open(p1), b = open(p2);
    for (int round = 0; round < 20; ++round) {
        uint32_t key = 10 + uint32_t(round);
        ASSERT_EQ(p1.update(a, {{def, 100, {rec(RA_INSERT, sample_row(def, key, "mine", key))}}}).result, 0u);
        Answer second = p2.update(b, {{def, 100, {rec(RA_INSERT, sample_row(def, key, "yours", key))}}});
        EXPECT_EQ(second.result, E_BUFFERED) << round;
        EXPECT_EQ(second.detail, E_RECORD_LOCKED) << round;
    }
}

// A driver killed with answered, uncommitted work in the file it holds: its committed rows stay,
// the rest goes with its locks, and the file is whole.
TEST_F(MsqliteStorage, ADriverKilledWithHeldWorkKeepsWhatItCommitted) {
    prepare();
    {
        DriverProcess d;
        uint32_t s = open(d);
        ASSERT_EQ(d.update(s, {{def, 100, {rec(RA_INSERT, sample_row(def, 8, "eight", 80))}}}).result, 0u);
        ASSERT_EQ(d.db(s, COMMIT).result, 0u);
        d.send_update(s, {{def, 100, {rec(RA_INSERT, sample_row(def, 9, "nine", 90))}}});
        d.send_update(s, {change(10, 12)});
        EXPECT_EQ(d.update_answer().result, 0u);
        EXPECT_EQ(d.update_answer().result, 0u);
        d.kill_now();
    }
    DriverProcess d;
    uint32_t s = open(d);
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(8)).result, 0u);
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ, key_of(9)).result, E_NOT_FOUND);
    EXPECT_EQ(amount(d, s), 10u);
    ASSERT_EQ(d.update(s, {change(10, 13), {def, 100, {rec(RA_INSERT, sample_row(def, 9, "nine", 91))}}}).result, 0u);
    ASSERT_EQ(d.db(s, COMMIT).result, 0u);
    SqlReader sql(db);
    using Rows = std::map<uint32_t, int64_t>;
    EXPECT_EQ(sql.amounts("SELECT * FROM " + data_table(def.name, 100)), (Rows{{1, 13}, {8, 80}, {9, 91}}));
    register_engine_functions(sql.db);  // the indexes' collation
    sqlite3_stmt *check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(sql.db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
}

TEST_F(MsqliteStorage, AFileHeldBeyondTheLockWaitIsAnsweredAndTheDriverGoesOn) {
    prepare();
    DriverProcess d;
    uint32_t s = open(d, ",lockwait=200");
    SqlReader holder(db);
    ASSERT_EQ(sqlite3_exec(holder.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(d.update(s, {change(10, 11)}).result, E_DB_LOCKED);
    EXPECT_EQ(d.read(s, def.name, 100, READ_EQ_LOCK, key_of(1)).result, E_DB_LOCKED);
    EXPECT_EQ(amount(d, s), 10u);  // reads go on beside the writer
    sqlite3_exec(holder.db, "COMMIT", nullptr, nullptr, nullptr);
    EXPECT_EQ(d.update(s, {change(10, 11)}).result, 0u);
    EXPECT_EQ(d.db(s, COMMIT).result, 0u);
    EXPECT_EQ(amount(d, s), 11u);
}

TEST_F(MsqliteStorage, ADriverKilledInsideCreateLeavesNoTable) {
    {
        ::setenv("MSQLITE_CRASH_IN_CREATE", "1", 1);
        DriverProcess d;
        ::unsetenv("MSQLITE_CRASH_IN_CREATE");
        uint32_t s = open(d);
        d.out().u8(EXE_TBL_CNTR);
        d.out().u32(s);
        d.out().str(def.name);
        for (uint16_t v : {uint16_t(100)}) d.out().u16(v);
        for (uint32_t v : {CREATE, 0u, 1u}) d.out().u32(v);
        d.out().flush();
        EXPECT_EQ(d.finish(), 3);
    }
    DriverProcess d;
    uint32_t s = open(d);
    ASSERT_EQ(d.table(s, def.name, 100, CREATE).result, 0u);  // made whole now
    d.update(
        s,
        {{def, 100, {rec(RA_INSERT, sample_row(def, 1, "same", 0)), rec(RA_INSERT, sample_row(def, 2, "same", 0))}}});
    EXPECT_EQ(d.db(s, COMMIT).result, E_DUPLICATE);  // its unique index came with it
}

// An array of three 2-byte elements and a multi-language text of two languages (4 characters
// and the status byte each), beside the key.
// A file whose string key indexes use the order of an older release gets them re-created in
// the collation of the plans' comparisons when a driver opens it; the rows stay.
TEST_F(MsqliteStorage, OlderStringIndexesAreRecreatedInThePlansCollation) {
    prepare();
    auto index_sql = [&](SqlReader &r) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(
            r.db, "SELECT group_concat(sql, '; ') FROM sqlite_master WHERE type = 'index' AND sql LIKE '%COLLATE%'", -1,
            &st, nullptr);
        std::string all = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0)
                              ? reinterpret_cast<const char *>(sqlite3_column_text(st, 0))
                              : "";
        sqlite3_finalize(st);
        return all;
    };
    {
        SqlReader r(db);
        register_engine_functions(r.db);
        std::string now = index_sql(r);
        ASSERT_NE(now.find("COLLATE msq_str"), std::string::npos) << now;
        std::string older = now;
        for (size_t at = older.find("msq_str"); at != std::string::npos; at = older.find("msq_str", at))
            older.replace(at, 7, "msq_uxs");
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(r.db, "SELECT name FROM sqlite_master WHERE type = 'index' AND sql LIKE '%COLLATE%'", -1,
                           &st, nullptr);
        std::string drop;
        while (sqlite3_step(st) == SQLITE_ROW)
            drop += "DROP INDEX \"" + std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))) + "\";";
        sqlite3_finalize(st);
        ASSERT_EQ(sqlite3_exec(r.db, (drop + older).c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(r.db);
    }
    DriverProcess d;
    uint32_t s = open(d);
    EXPECT_EQ(amount(d, s), 10u);
    SqlReader r(db);
    std::string after = index_sql(r);
    EXPECT_EQ(after.find("msq_uxs"), std::string::npos) << after;
    EXPECT_NE(after.find("COLLATE msq_str"), std::string::npos) << after;
    register_engine_functions(r.db);
    EXPECT_EQ(r.amounts("SELECT pk, c4 FROM \"d_tsabc001_100\" WHERE c1 COLLATE msq_str = 'one   '").size(), 1u);
}

TEST_F(MsqliteStorage, ArrayElementsAndLanguagesHaveTheirOwnColumns) {
    TableDef t;
    t.name = "tlang001";
    t.company = 100;
    t.columns = {{"kkey", 4, 0, 3, 0, 1, 9, 0}, {"amt", 6, 4, 2, 0x01, 3, 4, 0}, {"txt", 10, 10, 6, 0x200, 2, 4, 0}};
    t.indexes = {{1, 0, 1, {0}}};
    t.real_len = 20;
    std::vector<uint8_t> row(20, 0);
    put_be32(row.data(), 7);
    for (int e = 0; e < 3; ++e) row[5 + 2 * e] = uint8_t(e + 1);
    std::memcpy(row.data() + 10,
                "abc \x7f"
                "xyz \x7f",
                10);
    DriverProcess d;
    d.attach("db=" + db);
    uint32_t s = d.att_session("t").arg;
    d.dd(s, t);
    ASSERT_EQ(d.table(s, t.name, 100, CREATE).result, 0u);
    ASSERT_EQ(d.update(s, {{t, 100, {rec(RA_INSERT, row)}}}).result, 0u);
    ASSERT_EQ(d.db(s, COMMIT).result, 0u);
    SqlReader sql(db);
    sqlite3_stmt *q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(sql.db,
                                 ("SELECT d.c0, c1_1, c1_2, c1_3, d.c2, l.lang, l.c2 FROM " + data_table(t.name, 100) +
                                  " d JOIN " + language_view(t.name, 100) + " l USING(pk)")
                                     .c_str(),
                                 -1, &q, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(sql.db);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(q, 0), 7);
    for (int e = 0; e < 3; ++e) EXPECT_EQ(sqlite3_column_int(q, 1 + e), e + 1);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(q, 4)), "abc");
    EXPECT_EQ(sqlite3_column_int(q, 5), 1);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(q, 6)), "xyz");
    EXPECT_EQ(sqlite3_step(q), SQLITE_DONE);  // one row per row and further language
    sqlite3_finalize(q);
    EXPECT_EQ(d.read(s, t.name, 100, READ_EQ, key_of(7)).row, row);  // the image stays exact
}

}  // namespace
}  // namespace msqlite::test
