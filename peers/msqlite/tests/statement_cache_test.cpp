// The session's statement cache: a text run again is prepared once; a table created again or
// an index dropped prepares anew; the least recently used statement leaves a full cache.
#include "statement_cache.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

namespace msqlite::test {
namespace {

struct StatementCacheTest : ::testing::Test {
    void SetUp() override {
        ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
        exec("CREATE TABLE t(a INTEGER, b TEXT); CREATE INDEX t_a ON t(a); INSERT INTO t VALUES(1, 'x'), (2, 'y')");
    }
    void TearDown() override {
        cache.reset();
        sqlite3_close(db);
    }
    void exec(const char *sql) { ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
    // Runs `sql` with ?1 bound through the cache; its first column's value.
    int64_t run(const std::string &sql, int64_t bound) {
        int rc = SQLITE_OK;
        sqlite3_stmt *st = cache->acquire(db, sql, rc);
        EXPECT_NE(st, nullptr) << sqlite3_errmsg(db);
        if (!st) return -1;
        sqlite3_bind_int64(st, 1, bound);
        int64_t v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        cache->release(st);
        return v;
    }
    sqlite3 *db = nullptr;
    std::unique_ptr<StatementCache> cache = std::make_unique<StatementCache>(3);
};

TEST_F(StatementCacheTest, ATextRunAgainIsPreparedOnceAndRebound) {
    const std::string q = "SELECT a FROM t WHERE a = ?1";
    EXPECT_EQ(run(q, 1), 1);
    EXPECT_EQ(run(q, 2), 2);
    EXPECT_EQ(run(q, 3), -1);
    EXPECT_EQ(cache->prepared(), 1u);
    // Two uses at once of one text get two statements.
    int rc = SQLITE_OK;
    sqlite3_stmt *first = cache->acquire(db, q, rc), *second = cache->acquire(db, q, rc);
    EXPECT_NE(first, second);
    cache->release(first);
    cache->release(second);
    EXPECT_EQ(cache->prepared(), 2u);
}

TEST_F(StatementCacheTest, ARecreatedTableOrADroppedIndexPreparesAgain) {
    const std::string q = "SELECT count(*) FROM t WHERE a >= ?1";
    EXPECT_EQ(run(q, 1), 2);
    exec("DROP INDEX t_a");
    EXPECT_EQ(run(q, 1), 2);
    EXPECT_EQ(cache->prepared(), 2u);
    exec("DROP TABLE t; CREATE TABLE t(a INTEGER, b TEXT); INSERT INTO t VALUES(5, 'z')");
    EXPECT_EQ(run(q, 1), 1);
    EXPECT_EQ(cache->prepared(), 3u);
    EXPECT_EQ(run(q, 1), 1);
    EXPECT_EQ(cache->prepared(), 3u);
}

TEST_F(StatementCacheTest, TheLeastRecentlyUsedTextLeavesAFullCache) {
    for (int k : {1, 2, 3}) run("SELECT " + std::to_string(k) + " + ?1", 0);
    run("SELECT 1 + ?1", 0);  // now the most recent
    run("SELECT 4 + ?1", 0);  // a fourth text: "SELECT 2" leaves
    EXPECT_EQ(cache->prepared(), 4u);
    EXPECT_EQ(run("SELECT 1 + ?1", 1), 2);
    EXPECT_EQ(cache->prepared(), 4u);
    EXPECT_EQ(run("SELECT 2 + ?1", 1), 3);
    EXPECT_EQ(cache->prepared(), 5u);
}

TEST_F(StatementCacheTest, ARefusedTextIsAnsweredAndNotKept) {
    int rc = SQLITE_OK;
    EXPECT_EQ(cache->acquire(db, "SELECT FROM nowhere", rc), nullptr);
    EXPECT_NE(rc, SQLITE_OK);
    EXPECT_EQ(cache->prepared(), 0u);
}

}  // namespace
}  // namespace msqlite::test
