// The database client's positioned reads in an installation from before the Vorne release:
// each set of rows is a classic query on the cursor's index, run by the classic processor on
// msqlite, and the reads give the rows SQLite gives in the index's order.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "classic/classic_sample.h"
#include "dbc/dbc_sql.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_ssts.h"

namespace {

using zamo_test::classic_caller;

DbcSql g_interface;
std::vector<std::string> g_texts;
int g_classic = 0;  // parsed statements the classic processor holds

QPCStatement *noting_parse(char *text, int transaction, int flags) {
    g_texts.push_back(text);
    QPCStatement *handle = g_interface.parse(text, transaction, flags);
    if (handle != nullptr && handle->classic != nullptr) ++g_classic;
    return handle;
}

struct ReadCase {
    const char *name;
    const char *table;
    uint32_t index;
    int start;  // the first read
    long key;   // the first key column's value for a read from a given key
    int then;   // the reads after it, until the end
    const char *columns[2];
    const char *sql;
};

class ClassicCursorReads : public zamo_test::ClassicSample, public testing::WithParamInterface<ReadCase> {
protected:
    void SetUp() override {
        ClassicSample::SetUp();
        std::filesystem::remove(root_ + "/lib/audit_cols");
        g_texts.clear();
        g_classic = 0;
        ssts_set_rows(0);  // the resource, -1 in the sample: 3 rows
    }
    void TearDown() override {
        ClassicSample::TearDown();
        if (g_interface.parse != nullptr) dbc_sql = g_interface;
    }
    // Customers 1-3; orders 10-16 with customers repeated out of order; lines 1-8.
    void rows() {
        insert("pxcus010", {{{"cusno", 1}}, {{"cusno", 2}}, {{"cusno", 3}}});
        insert("pxord400", {{{"ordno", 14}, {"cusno", 2}},
                            {{"ordno", 10}, {"cusno", 3}},
                            {{"ordno", 12}, {"cusno", 1}},
                            {{"ordno", 16}, {"cusno", 2}},
                            {{"ordno", 11}, {"cusno", 2}},
                            {{"ordno", 15}, {"cusno", 1}},
                            {{"ordno", 13}, {"cusno", 3}}});
        std::vector<Row> lines;
        for (long n : {5, 2, 8, 1, 7, 3, 6, 4}) lines.push_back({{"linno", n}, {"ordno", 10 + n % 3}, {"qty", 10 * n}});
        insert("pylin500", lines);
    }
};

TEST_P(ClassicCursorReads, GiveSQLitesRowsInTheIndexOrder) {
    const ReadCase &c = GetParam();
    start(db("sample"));
    rows();
    g_interface = dbc_sql;
    dbc_sql.parse = noting_parse;
    _dd_table *dd = ddtable(c.table);
    ASSERT_NE(dd, nullptr);
    std::vector<unsigned char> row(dd->row_size, 0);
    kfx_cursor *h = nullptr;
    ASSERT_EQ(kfx_open(&h, c.table, 1, reinterpret_cast<kfx_bind *>(row.data()), 0, t_), 0) << kfx_errno;
    uint32_t index = c.index;
    ASSERT_EQ(kfx_exec_table(h, KFX_CHANGE_ORDER, &index, -1), 0) << kfx_errno;
    zamo_test::put_column(dd, row, c.columns[0], c.key);
    std::string got;
    for (int code = c.start, i = 0; i < 100; code = c.then, ++i) {
        if (kfx_exec_row(h, code, 0, -1) != 0) {
            got += "end " + std::to_string(kfx_errno);
            break;
        }
        got += std::to_string(zamo_test::get_column(dd, row, c.columns[0])) + " " +
               std::to_string(zamo_test::get_column(dd, row, c.columns[1])) + " | ";
    }
    EXPECT_EQ(got, sqlite_rows("sample", c.sql) + "end 110") << classic_caller.errors << log();
    ASSERT_FALSE(g_texts.empty());
    EXPECT_EQ(g_classic, static_cast<int>(g_texts.size())) << g_texts[0];
    for (const std::string &text : g_texts) EXPECT_NE(text.find(" AS SET WITH 3 ROWS"), std::string::npos) << text;
}

// Index 1 of the lines is the line number; index 2 of the orders (customer, order) holds
// duplicate customers.
const ReadCase reads[] = {
    {"FirstThenNext",
     "pylin500",
     1,
     KFX_DB_FIRST,
     0,
     KFX_DB_NEXT,
     {"linno", "qty"},
     "SELECT c0, c2 FROM d_pylin500_001 ORDER BY c0"},
    {"LastThenPrevious",
     "pylin500",
     1,
     3,
     0,
     7,
     {"linno", "qty"},
     "SELECT c0, c2 FROM d_pylin500_001 ORDER BY c0 DESC"},
    {"GreaterOrEqualThenNext",
     "pylin500",
     1,
     11,
     4,
     KFX_DB_NEXT,
     {"linno", "qty"},
     "SELECT c0, c2 FROM d_pylin500_001 WHERE c0 >= 4 ORDER BY c0"},
    {"DuplicatesFirstThenNext",
     "pxord400",
     2,
     KFX_DB_FIRST,
     0,
     KFX_DB_NEXT,
     {"cusno", "ordno"},
     "SELECT c1, c0 FROM d_pxord400_001 ORDER BY c1, c0"},
    {"DuplicatesLastThenPrevious",
     "pxord400",
     2,
     3,
     0,
     7,
     {"cusno", "ordno"},
     "SELECT c1, c0 FROM d_pxord400_001 ORDER BY c1 DESC, c0 DESC"},
    {"DuplicatesGreaterOrEqualThenNext",
     "pxord400",
     2,
     11,
     2,
     KFX_DB_NEXT,
     {"cusno", "ordno"},
     "SELECT c1, c0 FROM d_pxord400_001 WHERE c1 >= 2 ORDER BY c1, c0"},
};

INSTANTIATE_TEST_SUITE_P(Reads, ClassicCursorReads, testing::ValuesIn(reads),
                         [](const testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.name); });

}  // namespace
