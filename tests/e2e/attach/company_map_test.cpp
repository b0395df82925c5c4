// The company map as the client and msqlite apply it: a table line overrides its package's,
// both ends store a logical company's rows in the same physical company.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_table.h"
#include "qpd/qpd.h"
#include "sample_session.h"

namespace {

// Stores a row through logical company 2 for two tables of one package and checks where each
// lands. SetUp writes both dictionaries and the map before the test logs on; the test then opens,
// creates, inserts, commits and reads back through the client, while storedRows goes past the
// client into the SQLite file. The mapping is thus checked at both ends: on the client's cursor,
// and by the name of the table msqlite made.
class CompanyMap : public zamo_test::SampleSession {
protected:
    void SetUp() override {
        SampleSession::SetUp();
        namespace fs = std::filesystem;
        for (const std::string name : {"pxcmt010", "pxcmu010"}) {
            fs::create_directories(root_ + "/dd/d" + name.substr(0, 5));
            std::ofstream(root_ + "/dd/d" + name.substr(0, 5) + "/d" + name)
                << "F\n:N    " << name << ".xkey\n:DO   pxcnt\nF\n:N    " << name << ".info\n:DO   pxcnt\n"
                << "I\n:I    1\n:A    1\n:DU   0\n:K  F " << name << ".xkey\n";
        }
        // Company 2 of the package is stored as 1, but pxcmt010 keeps its company 2 apart.
        std::ofstream(root_ + "/lib/compnrokq63b") << "px:1:2\npxcmt010:2:2\n";
    }
    // Rows of msqlite's table of one physical company; -1 when it has none.
    long storedRows(const std::string &table, int physical) {
        sqlite3 *db = nullptr;
        // Stays -1 unless the count succeeds, so a missing table differs from an empty one, which
        // gives 0.
        long rows = -1;
        if (sqlite3_open_v2((root_ + "/data/sample.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            char name[32];
            // The company is padded to three digits: pxcmu010 in physical company 1 is
            // d_pxcmu010_001.
            std::snprintf(name, sizeof name, "d_%s_%03d", table.c_str(), physical);
            sqlite3_stmt *st = nullptr;
            std::string sql = std::string("SELECT count(*) FROM \"") + name + "\"";
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
                rows = sqlite3_column_int64(st, 0);
            sqlite3_finalize(st);
        }
        // SQLite wants the handle closed even when the open failed.
        sqlite3_close(db);
        return rows;
    }
};

TEST_F(CompanyMap, ATableLineOverridesItsPackageOnBothEnds) {
    logOn(db("sample", ",compmap=yes"));
    int t = kfx_start_session("t1");
    struct Case {
        const char *table;
        int physical, other;
    };
    // Both tables are opened in company 2: the table line keeps pxcmt010 in 2, while pxcmu010 has
    // only the package line and goes to 1.
    for (auto [table, physical, other] : {Case{"pxcmt010", 2, 1}, Case{"pxcmu010", 1, 2}}) {
        SCOPED_TRACE(table);
        _dd_table *dd = ddtable(table);
        ASSERT_NE(dd, nullptr) << log();
        std::vector<unsigned char> row(dd->row_size, 0);
        kfx_cursor *h = nullptr;
        ASSERT_EQ(kfx_open(&h, table, 2, reinterpret_cast<kfx_bind *>(row.data()), 0, t), 0) << kfx_errno << log();
        kfx_internal_cursor *cursor = nullptr;
        ASSERT_EQ(kfx_get_internal_cursor(&cursor, h, 2), 0);
        EXPECT_EQ(cursor->share->physical, physical) << "the client's mapping";
        uint32_t argument = 0;
        ASSERT_EQ(kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno << log();
        zamo_test::put_column(dd, row, "xkey", 7);
        zamo_test::put_column(dd, row, "info", 70);
        ASSERT_EQ(kfx_exec_row(h, KFX_DB_INSERT, 0, -1), 0) << kfx_errno << log();
        // storedRows reads over a connection of its own, which sees committed rows only.
        ASSERT_EQ(kfx_exec_db(KFX_COMMIT_TRANS, t), 0) << kfx_errno << log();
        // The cursor is bound to this buffer, so clearing it proves that the 70 comes from the
        // read and is not left over from the insert.
        std::fill(row.begin(), row.end(), 0);
        zamo_test::put_column(dd, row, "xkey", 7);
        ASSERT_EQ(kfx_exec_row(h, KFX_DB_EQ_DELAYED, 0, -1), 0) << kfx_errno << log();
        EXPECT_EQ(zamo_test::get_column(dd, row, "info"), 70) << "read back in logical company 2";
        EXPECT_EQ(storedRows(table, physical), 1) << "the driver's mapping";
        // No table at all may exist under the other company, not merely one without rows.
        EXPECT_EQ(storedRows(table, other), -1);
        EXPECT_EQ(kfx_close(h), 0);
    }
}

}  // namespace
