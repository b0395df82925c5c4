// A copy of the sample installation from before the Vorne tools release (okq61a), where the
// procedural sql_ interface speaks the classic dialect by default; rows are written through
// the database client and read back by SQLite from the driver's own file for comparison.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "al_1/tools_release.h"
#include "attach/sample_session.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_row_actions.h"
#include "qp/classic_sql.h"
#include "sql/Legacy/SQLInterface.h"

namespace zamo_test {

// What the caller's callbacks saw: the rows delivered and the error lines.
struct ClassicCaller {
    std::string row;
    std::string errors;
    std::vector<std::string> names;  // each variable is its item's name
    long host = 0;                   // the value of every host variable
};
inline ClassicCaller classic_caller;

// A delivered value as SQLite prints it: integers big-endian, texts without trailing blanks.
inline std::string classic_value(const unsigned char *p, int type, int length) {
    if (type == 6 || type == 14) {
        std::string text(reinterpret_cast<const char *>(p), static_cast<size_t>(length));
        text.erase(text.find_last_not_of(" \0") + 1);
        return text;
    }
    if ((type == 4 || type == 5) && length == static_cast<int>(sizeof(double))) {
        double real = 0;
        std::memcpy(&real, p, sizeof real);
        char text[32];
        snprintf(text, sizeof text, "%.15g", real);
        return text;
    }
    long v = length > 0 && (p[0] & 0x80) ? -1 : 0;
    for (int i = 0; i < length; ++i) v = static_cast<long>(static_cast<unsigned long>(v) << 8 | p[i]);
    return std::to_string(v);
}

inline void *classic_create(const char *name, int *, void *, int *, MalId) {
    classic_caller.names.emplace_back(name);
    return reinterpret_cast<void *>(classic_caller.names.size());
}
inline int classic_get(void *, void *value, int *type, int *length) {
    std::memcpy(value, &classic_caller.host, sizeof classic_caller.host);
    *type = CLASSIC_BIND_LONG;
    *length = sizeof classic_caller.host;
    return 0;
}
inline void classic_put(void *, const void *value, int type, int length, const void *) {
    if (!classic_caller.row.empty() && classic_caller.row.back() != ' ') classic_caller.row += ' ';
    classic_caller.row += classic_value(static_cast<const unsigned char *>(value), type, length);
}
inline int classic_error(int, const char *text) {
    classic_caller.errors += std::string(text) + "\n";
    return 0;
}

class ClassicSample : public SampleSession {
protected:
    void SetUp() override {
        SampleSession::SetUp();
        namespace fs = std::filesystem;
        fs::rename(root_ + "/tools/okq63b", root_ + "/tools/okq61a");
        fs::rename(root_ + "/lib/compnrokq63b", root_ + "/lib/compnrokq61a");
        std::string packages;
        {
            std::ifstream in(root_ + "/lib/fd6.2.std");
            packages.assign(std::istreambuf_iterator<char>(in), {});
        }
        for (size_t at = packages.find("okq63b"); at != std::string::npos; at = packages.find("okq63b", at))
            packages.replace(at, 6, "okq61a");
        std::ofstream(root_ + "/lib/fd6.2.std", std::ios::trunc) << packages;
    }

    // Logs on with the case's drivers and installs both SQL sides as zamo does.
    void start(const std::string &servers) {
        classic_caller = ClassicCaller{};
        classic_qpc_install();
        sql_interface_install();
        sql_init_func(SQL_FUNC_ERROR, reinterpret_cast<SqlCallback>(classic_error));
        sql_init_func(SQL_CRT_EXTVAR, reinterpret_cast<SqlCallback>(classic_create));
        sql_init_func(SQL_GET_EXTVAR, reinterpret_cast<SqlCallback>(classic_get));
        sql_init_func(SQL_PUT_EXTVAR, reinterpret_cast<SqlCallback>(classic_put));
        logOn(servers);
        ASSERT_STREQ(get_DT_version(), "okq61a");
        ASSERT_FALSE(is_GTEQ_Vorne());
        t_ = kfx_start_session("t1");
    }

    // Creates the table in company 1 (its driver's file) and inserts rows of (column, value).
    using Row = std::vector<std::pair<const char *, long>>;
    void insert(const char *table, const std::vector<Row> &rows, int company = 1) {
        _dd_table *dd = ddtable(table);
        ASSERT_NE(dd, nullptr) << table;
        std::vector<unsigned char> buffer(dd->row_size, 0);
        kfx_cursor *h = nullptr;
        ASSERT_EQ(kfx_open(&h, table, company, reinterpret_cast<kfx_bind *>(buffer.data()), 0, t_), 0) << kfx_errno;
        kfx_internal_cursor *cursor = nullptr;
        ASSERT_EQ(kfx_get_internal_cursor(&cursor, h, company), 0) << kfx_errno << log();
        uint32_t argument = 0;
        ASSERT_EQ(kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno << log();
        for (const Row &row : rows) {
            std::fill(buffer.begin(), buffer.end(), 0);
            for (const auto &[column, value] : row) put_column(dd, buffer, column, value);
            ASSERT_EQ(kfx_exec_row(h, KFX_DB_INSERT, 0, -1), 0) << kfx_errno << log();
        }
        ASSERT_EQ(kfx_exec_db(KFX_COMMIT_TRANS, t_), 0) << kfx_errno << log();
    }

    // SQLite's rows of a statement on a driver's file, values separated by blanks, rows by "| ".
    std::string sqlite_rows(const std::string &file, const std::string &sql) const {
        sqlite3 *db = nullptr;
        std::string out;
        if (sqlite3_open_v2((root_ + "/data/" + file + ".db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            return "cannot open " + file;
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            out = sqlite3_errmsg(db);
            sqlite3_close(db);
            return out;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                const unsigned char *text = sqlite3_column_text(st, i);
                out += (i ? " " : "") + std::string(text ? reinterpret_cast<const char *>(text) : "NULL");
            }
            out += " | ";
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    // Parses in the release's default dialect; the handle is closed at the end of the case.
    QPCStatement *parse(const std::string &statement) {
        std::vector<char> text(statement.begin(), statement.end());
        text.push_back('\0');
        QPCStatement *handle = sql_parse(text.data(), t_, 0);
        EXPECT_NE(handle, nullptr) << kfx_errno << " " << classic_caller.errors;
        if (handle) handles_.push_back(handle);
        return handle;
    }
    // Every row until the end (at most 1000), then "end" and the end's kfx_errno.
    std::string fetch_all(QPCStatement *handle) {
        std::string out;
        for (int i = 0; i < 1000; ++i) {
            classic_caller.row.clear();
            if (sql_fetch(handle) != 0) return out + "end " + std::to_string(kfx_errno);
            out += classic_caller.row + " | ";
        }
        return out + "runaway";
    }
    void TearDown() override {
        for (QPCStatement *handle : handles_) sql_close(handle);
        SampleSession::TearDown();
    }

    int t_ = 0;
    std::vector<QPCStatement *> handles_;
};

}  // namespace zamo_test
