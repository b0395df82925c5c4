// Positioned reads of the database client run as queries of the SQL engine against msqlite:
// sets of rows, the open set and its stored error, duplicates, locks, scans in index order,
// limits of first and last, and what the reads see of writes. The queries are counted and
// their texts taken where the client hands them to the SQL interface.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "attach/sample_session.h"
#include "dbc/dbc_sql.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_ssts.h"
#include "dbc/kfx_table.h"
#include "qpd/qpd.h"
#include "sql/Legacy/SQLInterface.h"
#include "sql/NetWork/SQLNetAgentClient.h"
#include "sql/RowSource/SQLRSNetFetch.h"
#include "sql/Schema/SQLSchemaMgr.h"

namespace {

// The interface as the engine filled it, and what passed through it.
DbcSql g_engine;
// Texts in the order of parsing. A parsed query can be executed again without a new text, so
// executions have their own count. Tests reset what they measure after loading their rows, whose
// statements would otherwise be included.
std::vector<std::string> g_texts;
int g_executions = 0;

QPCStatement *noting_parse(char *text, int transaction, int flags) {
    // Copied before the engine gets the writable pointer.
    g_texts.push_back(text);
    return g_engine.parse(text, transaction, flags);
}
int noting_exec(QPCStatement *statement, int company) {
    // Counted before the call, so an execution that fails counts as well.
    ++g_executions;
    return g_engine.exec(statement, company);
}

// id (index 1), grp (index 2, duplicates), tag (raw, index 3), val (index 4, unique).
const char *kSetTable =
    "F\n:N    pxset100.id\n:DO   pxcnt\nF\n:N    pxset100.grp\n:DO   pxcnt\nF\n:N    pxset100.tag\n:DO   pxraw\n"
    "F\n:N    pxset100.val\n:DO   pxcnt\n"
    "I\n:I    1\n:A    1\n:DU   0\n:K  F pxset100.id\n"
    "I\n:I    2\n:A    1\n:DU   1\n:K  F pxset100.grp\n"
    "I\n:I    3\n:A    1\n:DU   0\n:K  F pxset100.tag\n"
    "I\n:I    4\n:A    1\n:DU   0\n:K  F pxset100.val\n";
// A one-byte key.
const char *kByteTable =
    "F\n:N    pxset200.grade\n:DO   pxgrade\nF\n:N    pxset200.qty\n:DO   pxcnt\n"
    "I\n:I    1\n:A    1\n:DU   0\n:K  F pxset200.grade\n";

// The values a test chooses for a row; tag is absent because insert derives it from id.
struct Row {
    long id, grp, val;
};

class SetReads : public zamo_test::SampleSession {
protected:
    void SetUp() override {
        SampleSession::SetUp();
        namespace fs = std::filesystem;
        // The two table definitions are written before the session logs on and before open looks
        // the tables up.
        fs::create_directories(root_ + "/dd/dpxset");
        std::ofstream(root_ + "/dd/dpxset/dpxset100") << kSetTable;
        std::ofstream(root_ + "/dd/dpxset/dpxset200") << kByteTable;
        SQLNetAgentClientInstall();
        SQLRSNetFetch::InstallCreator();
        sql_interface_install();
        // Must stand between the installation, which fills the interface, and the two assignments
        // below. Taken after them, the copy would hold the noting functions, and these would call
        // themselves without end.
        g_engine = dbc_sql;
        dbc_sql.parse = noting_parse;
        dbc_sql.exec = noting_exec;
        g_texts.clear();
        g_executions = 0;
        ssts_set_rows(0);  // the resource, -1 in the sample: 3 rows
        logOn(db("sample"));
        // Two sessions give two transactions, so that one can write and commit while the other
        // holds an open set.
        t1_ = kfx_start_session("t1");
        t2_ = kfx_start_session("t2");
    }
    void TearDown() override {
        SampleSession::TearDown();
        // Put back only after the base class has finished, so its last statements still pass
        // through the noting functions. None of them remains in the interface for a later SetUp to
        // copy.
        dbc_sql = g_engine;
        ssts_set_rows(0);
        SQLSchemaMgr::Exit();
    }

    // A handle whose bound area is its row buffer; the table is created at the first open.
    struct Table {
        kfx_cursor *handle = nullptr;
        _dd_table *dd = nullptr;
        // The handle is bound to this vector's memory. Moving a Table keeps that memory, but a
        // copy has a buffer of its own that the handle does not fill, and resizing may leave the
        // handle with a stale address.
        std::vector<unsigned char> row;
    };
    Table open(const char *name, int transaction, bool create = false) {
        Table t;
        t.dd = ddtable(name);
        EXPECT_NE(t.dd, nullptr);
        // The caller gets a Table with null handle and dd here, after the failure is recorded.
        if (!t.dd) return t;
        // Sized before the open, because the open binds the buffer's address.
        t.row.assign(t.dd->row_size, 0);
        EXPECT_EQ(kfx_open(&t.handle, name, 1, reinterpret_cast<kfx_bind *>(t.row.data()), 0, transaction), 0)
            << kfx_errno << log();
        if (create) {
            // Creating the table goes through the internal cursor behind the handle, so it can
            // only follow the open.
            kfx_internal_cursor *cursor = nullptr;
            EXPECT_EQ(kfx_get_internal_cursor(&cursor, t.handle, 1), 0);
            uint32_t argument = 0;
            EXPECT_EQ(kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno << log();
        }
        return t;
    }
    static void put(Table &t, const char *column, long v) {
        const _dd_column *c = ddcolumn_by_ddtable(t.dd, column);
        ASSERT_NE(c, nullptr) << column;
        // Stores the value with its highest byte first, filling from the last byte backwards: 258
        // in four bytes becomes 0, 0, 1, 2. Higher bits that do not fit the column are dropped.
        for (int i = c->size - 1; i >= 0; --i, v >>= 8) t.row[c->offset + i] = static_cast<unsigned char>(v);
    }
    // The reverse of put, for a column that exists and has at most four bytes; from a wider one
    // only the last four would count.
    static long get(const Table &t, const char *column) {
        const _dd_column *c = ddcolumn_by_ddtable(t.dd, column);
        uint32_t v = 0;
        for (int i = 0; i < c->size; ++i) v = v << 8 | t.row[c->offset + i];
        // Only four-byte values are signed: four bytes of 255 give -1, while a single byte of 255
        // stays 255.
        return c->size == 4 ? static_cast<int32_t>(v) : static_cast<long>(v);
    }
    static Row current(const Table &t) { return {get(t, "id"), get(t, "grp"), get(t, "val")}; }
    void insert(Table &t, const Row &r) {
        // Clears what an earlier read or insert left in the buffer, including bytes that belong to
        // none of the four columns.
        std::fill(t.row.begin(), t.row.end(), 0);
        put(t, "id", r.id);
        put(t, "grp", r.grp);
        put(t, "tag", r.id);  // the raw key's last bytes
        put(t, "val", r.val);
        ASSERT_EQ(kfx_exec_row(t.handle, KFX_DB_INSERT, 0, -1), 0) << kfx_errno << log();
    }
    void commit(int transaction) { ASSERT_EQ(kfx_exec_db(KFX_COMMIT_TRANS, transaction), 0) << kfx_errno << log(); }
    // The set table with the rows, committed.
    Table load(const std::vector<Row> &rows) {
        // The rows go in through t1_ in one transaction. Afterwards the buffer still holds the
        // last row inserted, and no index has been chosen, so tests call order before they read.
        Table t = open("pxset100", t1_, true);
        for (const Row &r : rows) insert(t, r);
        commit(t1_);
        return t;
    }
    static void order(Table &t, uint32_t index) {
        ASSERT_EQ(kfx_exec_table(t.handle, KFX_CHANGE_ORDER, &index, -1), 0) << kfx_errno;
    }
    // Gives 0 for a row, which is then in the buffer, and -1 with kfx_errno set otherwise; 110 is
    // the end of the rows.
    static int read(Table &t, int code) { return kfx_exec_row(t.handle, code, 0, -1); }
    // The dispatcher under the row actions' preconditions: a next after the end reaches the
    // set-based reads (the application's next is refused 112 without a current row).
    static int dispatch(Table &t, int code) {
        kfx_internal_cursor *cursor = nullptr;
        // -2 keeps a failed cursor lookup apart from the -1 of a failed read.
        if (kfx_get_internal_cursor(&cursor, t.handle, 1) != 0) return -2;
        return kfx_exec_row_1(cursor, t.row.data(), code, 0);
    }
    // The expected text of a query on the set table. It is compared character by character, so the
    // blanks in the arguments matter: where ends in one and order begins with one, which makes two
    // after "ORDER BY". The 3 is the set size after ssts_set_rows(0).
    static std::string query(const char *where, const char *order) {
        return std::string("SELECT pxset100.* FROM pxset100 WHERE pxset100.") + where + "ORDER BY " + order +
               " AS SET WITH 3 ROWS";
    }

    int t1_ = 0, t2_ = 0;
};

TEST_F(SetReads, ASetOfThreeServesFourNextsWithOneMoreQuery) {
    Table t = load({{1, 0, 10}, {2, 0, 20}, {3, 0, 30}, {4, 0, 40}, {5, 0, 50}, {6, 0, 60}});
    order(t, 4);
    g_texts.clear();
    g_executions = 0;
    // The first query brings 10, 20 and 30, which serve this read and two nexts. The third next
    // finds the set used up and asks for values above 30, which brings 40, 50 and 60 and serves
    // the fourth next too. Five reads thus cost two queries.
    ASSERT_EQ(read(t, KFX_DB_FIRST), 0) << kfx_errno << log();
    EXPECT_EQ(get(t, "val"), 10);
    EXPECT_EQ(get_dlock_from_row(t.dd, t.row.data()), 0u) << "a plain read holds no delayed lock";
    for (long want : {20, 30, 40, 50}) {
        ASSERT_EQ(read(t, KFX_DB_NEXT), 0) << kfx_errno << log();
        EXPECT_EQ(get(t, "val"), want);
    }
    EXPECT_EQ(g_executions, 2);
    EXPECT_EQ(g_texts, (std::vector<std::string>{query("_index4 >= { :1 } ", " pxset100.val ASC"),
                                                 query("_index4 > { :1 } ", " pxset100.val ASC")}));
}

TEST_F(SetReads, NextOnDuplicatesGoesOnAfterTheIndexValueAndPrimaryKey) {
    // Five rows share grp 5, more than a set of three can hold, so one set must end in the middle
    // of the duplicates.
    Table t = load({{4, 4, 1}, {8, 5, 2}, {9, 5, 3}, {10, 5, 4}, {11, 5, 5}, {12, 5, 6}, {1, 6, 7}, {2, 6, 8}});
    order(t, 2);
    // Only grp is given: the buffer serves as the search key for the read below.
    put(t, "grp", 5);
    ASSERT_EQ(read(t, 11), 0) << kfx_errno << log();  // greater or equal: (5, 8), (5, 9), (5, 10)
    EXPECT_EQ(get(t, "id"), 8);
    ASSERT_EQ(read(t, KFX_DB_NEXT), 0);
    ASSERT_EQ(read(t, KFX_DB_NEXT), 0);
    EXPECT_EQ(get(t, "id"), 10);
    // The cursor stands on id 10, the last row of its set, so the next read has to run a new
    // query.
    g_texts.clear();
    std::vector<long> ids;
    while (read(t, KFX_DB_NEXT) == 0) ids.push_back(get(t, "id"));
    EXPECT_EQ(kfx_errno, 110);
    // Going on from (5, 10) needs both halves of the condition. With "grp above 5" alone, 11 and
    // 12 would be lost; with "id above 10" alone, 1 and 2 would be lost.
    EXPECT_EQ(ids, (std::vector<long>{11, 12, 1, 2}));
    // Stops the test here if no query was noted, since the next check reads element 0.
    ASSERT_FALSE(g_texts.empty());
    EXPECT_EQ(g_texts[0], query("_index2 > { :1 } OR ( pxset100._index2 = { :1 } AND pxset100._index1 > {:2 } ) ",
                                " pxset100.grp ASC,  pxset100.id ASC"));
}

TEST_F(SetReads, TheEndOfAOneRowTableIsRepeatedTenTimesBeforeAnotherQuery) {
    Table t = load({{1, 0, 10}});
    order(t, 4);
    g_executions = 0;
    ASSERT_EQ(read(t, KFX_DB_FIRST), 0) << kfx_errno << log();
    EXPECT_EQ(g_executions, 1);
    // One row leaves the set of three short. The first of these eleven nexts meets the end of the
    // open set and the other ten get the stored error, so the count stays at 1. The twelfth, after
    // the loop, runs a query again.
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(dispatch(t, KFX_DB_NEXT), -1);
        EXPECT_EQ(kfx_errno, 110);
    }
    EXPECT_EQ(g_executions, 1) << "the open set and then its stored error";
    EXPECT_EQ(dispatch(t, KFX_DB_NEXT), -1);
    EXPECT_EQ(kfx_errno, 110);
    EXPECT_EQ(g_executions, 2);
    EXPECT_EQ(dispatch(t, 7), -1);  // previous: the last direction was ascending
    EXPECT_EQ(kfx_errno, 110);
    // The change of direction costs a query at once, although the twelfth next has just met the
    // end.
    EXPECT_EQ(g_executions, 3);
}

TEST_F(SetReads, FirstOnARawIndexFails) {
    Table t = load({{1, 0, 10}});
    // Index 3 consists of the raw column tag alone.
    order(t, 3);
    EXPECT_EQ(read(t, KFX_DB_FIRST), -1);
    EXPECT_EQ(kfx_errno, 215);
    // The error number does not say which column was refused, so the log is checked for its name.
    EXPECT_NE(log().find("Illegal column type 15 specified for pxset100.tag"), std::string::npos) << log();
}

// These two do nothing, because the test compares only their addresses.
void *own_create(const char *, unsigned char *, void **, int, int) { return nullptr; }
void own_put(void *, const void *, unsigned char, unsigned, int *) {}

TEST_F(SetReads, TheCallersCallbacksAreBackAfterEveryRead) {
    Table t = load({{1, 0, 10}});
    // Within this test put names the callback and hides the fixture's put.
    auto create = reinterpret_cast<SqlCallback>(own_create), put = reinterpret_cast<SqlCallback>(own_put);
    // init_func sets a callback and returns the one it replaces, which gives both the values to
    // restore later and the means to see which callback is in force.
    SqlCallback create_before = dbc_sql.init_func(SQL_CALLBACK_CRT_EXTVAR, create);
    SqlCallback put_before = dbc_sql.init_func(SQL_CALLBACK_PUT_EXTVAR, put);
    order(t, 4);
    EXPECT_EQ(read(t, KFX_DB_FIRST), 0) << kfx_errno << log();
    EXPECT_EQ(dispatch(t, KFX_DB_NEXT), -1);  // the end of the set
    order(t, 3);
    EXPECT_EQ(read(t, KFX_DB_FIRST), -1);  // refused before any query
    // Restoring the earlier callbacks also returns the ones in force. They must be the test's own
    // after a read that found a row, one that met the end and one that was refused.
    EXPECT_EQ(dbc_sql.init_func(SQL_CALLBACK_CRT_EXTVAR, create_before), create);
    EXPECT_EQ(dbc_sql.init_func(SQL_CALLBACK_PUT_EXTVAR, put_before), put);
}

TEST_F(SetReads, ALockedNextPassesOverARowDeletedMeanwhile) {
    Table t = load({{1, 0, 10}, {2, 0, 20}, {3, 0, 30}});
    order(t, 4);
    // This read fills the open set with 10, 20 and 30, so the row deleted below is still in the
    // set when the next read comes to it.
    ASSERT_EQ(read(t, KFX_DB_FIRST), 0) << kfx_errno << log();
    // Another writer on the file removes the next row of the open set.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open((root_ + "/data/sample.db").c_str(), &db), SQLITE_OK);
    // Waits up to five seconds for a lock held by the session's own connection instead of failing
    // at once.
    sqlite3_busy_timeout(db, 5000);
    // Column c0 stores id, so this deletes the row whose val is 20. It takes effect at once, as no
    // transaction was begun on this connection.
    EXPECT_EQ(sqlite3_exec(db, "DELETE FROM \"d_pxset100_001\" WHERE c0 = 2", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    // To lock a row the read needs it in the table and not just in the set; 20 is gone, so the
    // read moves on to 30.
    ASSERT_EQ(read(t, KFX_DB_NEXT_LOCKED), 0) << kfx_errno << log();
    EXPECT_EQ(get(t, "val"), 30);
    EXPECT_NE(get_dlock_from_row(t.dd, t.row.data()), 0u) << "registered as the cursor's delayed lock";
    ASSERT_EQ(read(t, KFX_DB_FIRST_DELAYED), 0) << kfx_errno << log();
    EXPECT_EQ(get(t, "val"), 10);
    EXPECT_NE(get_dlock_from_row(t.dd, t.row.data()), 0u);
}

TEST_F(SetReads, AScanReturnsEveryRowOnceInIndexOrder) {
    constexpr long kRows = 10000;
    std::vector<Row> rows;
    // 10007 is prime and larger than any i, so the val numbers are all different, as the unique
    // index 4 requires, yet far from the order of insertion: 7919, then 5831. The grp numbers run
    // from 0 to 100, each shared by 99 or 100 rows.
    for (long i = 1; i <= kRows; ++i) rows.push_back({i, (i * 37) % 101, (i * 7919) % 10007});
    Table t = load(rows);
    // Sets that end inside runs of duplicates; then the queries already parsed ask for more.
    for (int set : {7, 100})
        for (uint32_t index : {4u, 2u}) {
            ssts_set_rows(set);
            order(t, index);
            std::vector<Row> seen;
            for (int r = read(t, KFX_DB_FIRST); r == 0; r = read(t, KFX_DB_NEXT)) seen.push_back(current(t));
            // The loop stops at any failure; only 110 shows that it was the end of the rows.
            EXPECT_EQ(kfx_errno, 110);
            // The count and the strict order checked below together prove that no row is missing
            // or repeated. Either one alone would let a fault through, such as one row skipped and
            // another read twice.
            ASSERT_EQ(seen.size(), size_t(kRows)) << "index " << index << ", " << set << " rows per set";
            for (size_t i = 1; i < seen.size(); ++i) {
                const Row &a = seen[i - 1], &b = seen[i];
                // Index 4 has no equal values, so val must rise at every step. On index 2 rows
                // with the same grp must follow each other by rising id.
                if (index == 4)
                    ASSERT_LT(a.val, b.val) << i;
                else
                    ASSERT_TRUE(a.grp < b.grp || (a.grp == b.grp && a.id < b.id)) << i;
            }
        }
}

TEST_F(SetReads, TheDriverKeepsAnIndexPerDictionaryIndexInItsOrder) {
    // The table stays after the returned handle is dropped; only its indexes matter here.
    load({{1, 0, 10}});
    sqlite3 *db = nullptr;
    // Opened read-only, so looking at the schema cannot change it.
    ASSERT_EQ(sqlite3_open_v2((root_ + "/data/sample.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    // The pattern picks the names ending in "_x" and a number, and sorting makes the comparison
    // independent of the order in which the indexes were created.
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                                 "'d_pxset100_001' AND name GLOB '*_x[0-9]*' ORDER BY name",
                                 -1, &st, nullptr),
              SQLITE_OK);
    std::vector<std::string> indexes;
    // Each text is copied into a string, because the pointer to a column is valid only until the
    // next step.
    while (sqlite3_step(st) == SQLITE_ROW)
        indexes.push_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    // Stored columns: c0 id, c1 grp, c2 tag, c3 val; duplicates end in the primary key.
    EXPECT_EQ(indexes, (std::vector<std::string>{
                           "CREATE INDEX \"d_pxset100_001_x1\" ON \"d_pxset100_001\"(c0)",
                           "CREATE INDEX \"d_pxset100_001_x2\" ON \"d_pxset100_001\"(c1, c0)",
                           "CREATE INDEX \"d_pxset100_001_x3\" ON \"d_pxset100_001\"(c2)",
                           "CREATE INDEX \"d_pxset100_001_x4\" ON \"d_pxset100_001\"(c3)",
                       }));
}

TEST_F(SetReads, LastOverOneByteValuesFinds255) {
    Table t = open("pxset200", t1_, true);
    // Fills the whole range of a byte, so that both ends of the index are values that can be
    // neither lowered nor raised.
    for (long g = 0; g <= 255; ++g) {
        std::fill(t.row.begin(), t.row.end(), 0);
        put(t, "grade", g);
        put(t, "qty", g);
        ASSERT_EQ(kfx_exec_row(t.handle, KFX_DB_INSERT, 0, -1), 0) << kfx_errno << log();
    }
    commit(t1_);
    // 255 has no larger byte to serve as an upper limit. A search strictly below 255 would give
    // 254 here.
    ASSERT_EQ(read(t, 3), 0) << kfx_errno << log();
    // The key is read straight from the start of the buffer, where grade, the first column, lies.
    EXPECT_EQ(t.row[0], 255);
    ASSERT_EQ(read(t, 7), 0);
    EXPECT_EQ(t.row[0], 254);
    ASSERT_EQ(read(t, KFX_DB_FIRST), 0);
    EXPECT_EQ(t.row[0], 0);
}

TEST_F(SetReads, ReadsSeeTheWritesOfTheirTransaction) {
    Table t = load({{1, 0, 10}, {3, 0, 30}});
    order(t, 4);
    // Opens a set with 10 and 30 before the insert, so the second first would miss 20 if it were
    // served from that set.
    ASSERT_EQ(read(t, KFX_DB_FIRST), 0) << kfx_errno << log();
    // Left uncommitted on purpose: the reads below belong to the same transaction and must see it
    // anyway. The insert also overwrites the row buffer, which the next read fills again.
    insert(t, {2, 0, 20});
    ASSERT_EQ(read(t, KFX_DB_FIRST), 0) << kfx_errno << log();
    std::vector<long> vals{get(t, "val")};
    while (read(t, KFX_DB_NEXT) == 0) vals.push_back(get(t, "val"));
    EXPECT_EQ(vals, (std::vector<long>{10, 20, 30}));
}

TEST_F(SetReads, ACommitRefreshesTheOpenSetsOfOtherTransactions) {
    load({{1, 0, 10}, {3, 0, 30}, {4, 0, 40}});
    // Opened without create, since load has already made the table, and in the other session's
    // transaction.
    Table reader = open("pxset100", t2_);
    order(reader, 4);
    ASSERT_EQ(read(reader, KFX_DB_FIRST), 0) << kfx_errno << log();  // the set holds 10, 30, 40
    Table writer = open("pxset100", t1_);
    insert(writer, {2, 0, 20});
    commit(t1_);
    // The reader stands on 10. From its old set it would go to 30; the new row 20 appears only if
    // the commit made that set out of date.
    ASSERT_EQ(read(reader, KFX_DB_NEXT), 0) << kfx_errno << log();
    EXPECT_EQ(get(reader, "val"), 20);
}

}  // namespace
