// Classic statements run through the classic_sql_ operations against msqlite on a copy of the
// sample installation: caller variables through the callbacks, rows as the put callback gets
// them, and the same rows in an SQLite database of their own that answers the equivalent SQL.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_row_actions.h"
#include "dbc/kfx_table.h"
#include "qp/classic_sql.h"
#include "sample_session.h"

namespace zamo_test {

// What the put callback received for one row, as "name=value " per item.
struct Delivery {
    std::string row;
    const void *whole_row = nullptr;  // the last item of length 0
};
inline Delivery g_delivery;

// Caller variables are their names; "q" holds the value given by the test.
inline long g_q = 0;
inline std::deque<std::string> g_names;
inline std::string g_errors;

inline long big_endian(const unsigned char *p, int length) {
    long v = 0;
    for (int i = 0; i < length; ++i) v = v << 8 | p[i];
    if (length == 4) v = static_cast<int32_t>(v);
    return v;
}

// The same rows in SQLite: tables of integer columns named as the dictionary's.
class SqliteMirror {
public:
    SqliteMirror() { sqlite3_open(":memory:", &db_); }
    ~SqliteMirror() { sqlite3_close(db_); }
    SqliteMirror(const SqliteMirror &) = delete;
    SqliteMirror &operator=(const SqliteMirror &) = delete;

    void exec(const std::string &sql) {
        char *error = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << sql << ": " << (error ? error : "");
        sqlite3_free(error);
    }
    // The query's rows as ClassicSession::fetch_all shows them, columns named `table`.column;
    // the end is 110 after rows and 111 without any.
    std::string rows(const std::string &sql, const std::string &table) {
        sqlite3_stmt *st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK)
            << sql << ": " << sqlite3_errmsg(db_);
        std::string out;
        int count = 0;
        for (; sqlite3_step(st) == SQLITE_ROW; ++count) {
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                out +=
                    table + "." + sqlite3_column_name(st, i) + "=" + std::to_string(sqlite3_column_int64(st, i)) + " ";
            out += "| ";
        }
        sqlite3_finalize(st);
        return out + (count > 0 ? "end 110" : "end 111");
    }

private:
    sqlite3 *db_ = nullptr;
};

class ClassicSession : public SampleSession {
protected:
    void SetUp() override {
        SampleSession::SetUp();
        g_delivery = Delivery{};
        g_names.clear();
        g_errors.clear();
        classic_sql_init_func(SQL_FUNC_ERROR, reinterpret_cast<QpcFunc>(error_callback));
        classic_sql_init_func(SQL_CRT_EXTVAR, reinterpret_cast<QpcFunc>(create_var));
        classic_sql_init_func(SQL_GET_EXTVAR, reinterpret_cast<QpcFunc>(get_var));
        classic_sql_init_func(SQL_PUT_EXTVAR, reinterpret_cast<QpcFunc>(put_var));
    }

    // Logged on with msqlite serving every table, the classic processor installed, in t1.
    void start() {
        logOn(db("sample"));
        classic_qpc_install();
        t_ = kfx_start_session("t1");
    }
    // The table created with the rows (values of the columns in their order), committed in t1,
    // and the same rows in the mirror.
    void insert(const char *name, const std::vector<const char *> &columns,
                const std::vector<std::vector<long>> &rows) {
        _dd_table *table = ddtable(name);
        ASSERT_NE(table, nullptr) << name;
        std::vector<unsigned char> row(table->row_size, 0);
        kfx_cursor *h = nullptr;
        ASSERT_EQ(kfx_open(&h, name, 1, reinterpret_cast<kfx_bind *>(row.data()), 0, t_), 0) << kfx_errno;
        kfx_internal_cursor *cursor = nullptr;
        ASSERT_EQ(kfx_get_internal_cursor(&cursor, h, 1), 0) << kfx_errno << g_errors << log();
        uint32_t argument = 0;
        ASSERT_EQ(kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno << g_errors << log();
        std::string create = std::string("CREATE TABLE ") + name + "(";
        for (size_t i = 0; i < columns.size(); ++i) create += std::string(i ? ", " : "") + columns[i] + " INTEGER";
        mirror_.exec(create + ")");
        for (const std::vector<long> &values : rows) {
            std::fill(row.begin(), row.end(), 0);
            std::string sql = std::string("INSERT INTO ") + name + " VALUES(";
            for (size_t i = 0; i < columns.size(); ++i) {
                put_column(table, row, columns[i], values[i]);
                sql += (i ? ", " : "") + std::to_string(values[i]);
            }
            ASSERT_EQ(kfx_exec_row(h, KFX_DB_INSERT, 0, -1), 0) << kfx_errno << g_errors << log();
            mirror_.exec(sql + ")");
        }
        ASSERT_EQ(kfx_exec_db(KFX_COMMIT_TRANS, t_), 0) << kfx_errno << g_errors << log();
    }
    // Order lines (linno, ordno, qty) of pylin500; by default lines 1-3 of order 7 with
    // quantities 10, 20 and 30.
    void lines(const std::vector<std::vector<long>> &rows = {{1, 7, 10}, {2, 7, 20}, {3, 7, 30}}) {
        start();
        insert("pylin500", {"linno", "ordno", "qty"}, rows);
    }
    SqlId *parse(const char *statement) {
        text_ = statement;
        SqlId *id = classic_sql_parse(text_.data(), t_, 0);
        EXPECT_NE(id, nullptr) << kfx_errno << " " << g_errors;
        return id;
    }
    // Every row until the end; the end's kfx_errno last.
    static std::string fetch_all(SqlId *id) {
        std::string out;
        for (int i = 0; i < 20; ++i) {
            g_delivery.row.clear();
            if (classic_sql_fetch(id) != 0) return out + "end " + std::to_string(kfx_errno);
            out += g_delivery.row + "| ";
        }
        return out + "runaway";
    }

    std::string text_;
    int t_ = 0;
    SqliteMirror mirror_;

private:
    static void *create_var(const char *name, int *, void *, int *, MalId) {
        g_names.emplace_back(name);
        return g_names.back().data();
    }
    static int get_var(void *var, void *value, int *type, int *length) {
        if (strcmp(static_cast<const char *>(var), "q") != 0) return -1;
        memcpy(value, &g_q, sizeof g_q);
        *type = CLASSIC_BIND_LONG;
        *length = sizeof g_q;
        return 0;
    }
    static void error_callback(int, const char *text) { g_errors += std::string(text) + "\n"; }
    static void put_var(void *var, const void *value, int, int length, const void *) {
        if (length == 0) g_delivery.whole_row = value;
        g_delivery.row += std::string(static_cast<const char *>(var)) + "=" +
                          std::to_string(big_endian(static_cast<const unsigned char *>(value), length)) + " ";
    }
};

}  // namespace zamo_test
