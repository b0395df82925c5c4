// A sample copy logged on through the database client with msqlite, the engine installed,
// pxcus010 created and filled, and callbacks that record what the interface hands over.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "attach/sample_session.h"
#include "dbc/dbc_sql.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_updates.h"
#include "qpd/dd_access.h"
#include "qpd/dd_records.h"
#include "sql/Legacy/SQLInterface.h"
#include "sql/NetWork/SQLNetAgentClient.h"
#include "sql/RowSource/SQLRSNetFetch.h"
#include "sql/Schema/SQLSchemaMgr.h"

namespace legacy_test {

// What the put callback received for one column.
struct Put {
    std::string variable;
    unsigned char type;
    // A copy of the data handed to the callback, so that tests can look at it after the fetch; it
    // stays empty for type 0, where no bytes are read.
    std::vector<unsigned char> bytes;
    int depth;  // -1 without a depth record
};

struct Recorder {
    std::vector<std::string> created;  // name and kind byte
    std::vector<Put> puts;
    std::vector<std::pair<int, std::string>> errors;  // line and text
    // Set by tests whose statements ask for a caller's variable; while it is empty, recordGet
    // answers 1.
    std::function<int(const std::string &, void *, unsigned char *, int *)> get;
};

// The callbacks are plain functions without a context argument, so they reach the running fixture
// through this pointer and gVariables. Both are set before the callbacks are installed and cleared
// at the end of TearDown.
inline Recorder *gRecorder = nullptr;
// The caller's variables are their names, kept alive in this list.
inline std::vector<std::string> *gVariables = nullptr;

// The pointer returned here is the caller's variable for the interface, which hands it back to
// recordGet and recordPut; both read it as the name. A creation is logged as name and kind, for
// example "high/1".
inline void *recordCreate(const char *name, unsigned char *kind, void **out, int, int) {
    gRecorder->created.push_back(std::string(name) + "/" + std::to_string(*kind));
    if (out) *out = nullptr;
    gVariables->push_back(name);
    // The pointer must stay valid as the list grows. A short string keeps its characters inside
    // the string object, so a reallocation of the vector would move them; SetUp reserves room to
    // prevent that.
    return const_cast<char *>(gVariables->back().c_str());
}
inline int recordGet(void *variable, void *cell, unsigned char *type, int *size) {
    if (!gRecorder->get) return 1;
    return gRecorder->get(static_cast<const char *>(variable), cell, type, size);
}
inline void recordPut(void *variable, const void *data, unsigned char type, unsigned size, int *depth) {
    const auto *bytes = static_cast<const unsigned char *>(data);
    // A null variable is recorded under an empty name, and of a depth record only the first number
    // is kept.
    gRecorder->puts.push_back(
        {variable ? static_cast<const char *>(variable) : "", type,
         type == 0 ? std::vector<unsigned char>() : std::vector<unsigned char>(bytes, bytes + size),
         depth ? depth[0] : -1});
}
inline int recordError(int line, const char *text) {
    gRecorder->errors.emplace_back(line, text);
    return 0;
}

// Tests derive from this session, fill the table with customers() or insert(), then parse, execute
// and fetch through the helpers, and read what the callbacks left in recorder. Handles made by
// parse() belong to the fixture, which closes them in TearDown.
class SQLInterfaceSession : public zamo_test::SampleSession {
protected:
    void SetUp() override {
        SampleSession::SetUp();
        SQLNetAgentClientInstall();
        SQLRSNetFetch::InstallCreator();
        // Pointers into this vector are handed out as variables, so a test may create at most 4096
        // of them before growth would invalidate the earlier ones.
        variables.reserve(4096);
        gRecorder = &recorder;
        gVariables = &variables;
        // sql_init_func returns the function installed before, which is kept so that TearDown can
        // restore it. The index in saved must name the same callback in both places.
        saved[0] = sql_init_func(SQL_CALLBACK_ERROR, reinterpret_cast<SqlCallback>(recordError));
        saved[1] = sql_init_func(SQL_CALLBACK_CRT_EXTVAR, reinterpret_cast<SqlCallback>(recordCreate));
        saved[2] = sql_init_func(SQL_CALLBACK_GET_EXTVAR, reinterpret_cast<SqlCallback>(recordGet));
        saved[3] = sql_init_func(SQL_CALLBACK_PUT_EXTVAR, reinterpret_cast<SqlCallback>(recordPut));
        if (getenv("LEGACY_KFX_DEBUG")) setenv("KFX_DEBUG", "2", 1);
        // Virtual, so that a derived fixture can log on to other drivers; the transaction is
        // started only after the logon.
        logOnServers();
        transaction = kfx_start_session("t1");
        ASSERT_GT(transaction, 0);
    }
    void TearDown() override {
        // The statements are closed first, while the recording callbacks, the schema manager and
        // the database session they were made with are still there.
        for (QPCStatement *handle : handles) sql_close(handle);
        sql_init_func(SQL_CALLBACK_ERROR, saved[0]);
        sql_init_func(SQL_CALLBACK_CRT_EXTVAR, saved[1]);
        sql_init_func(SQL_CALLBACK_GET_EXTVAR, saved[2]);
        sql_init_func(SQL_CALLBACK_PUT_EXTVAR, saved[3]);
        SQLSchemaMgr::Exit();
        SampleSession::TearDown();
        gRecorder = nullptr;
        gVariables = nullptr;
    }

    // The table's cursor in the fixture's transaction.
    kfx_internal_cursor *cursorOf(const char *table = "pxcus010") {
        kfx_cursor *handle = nullptr;
        EXPECT_EQ(kfx_open(&handle, table, 1, nullptr, 0, transaction), 0) << kfx_errno << log();
        kfx_internal_cursor *cursor = nullptr;
        EXPECT_EQ(kfx_get_internal_cursor(&cursor, handle, 1), 0) << kfx_errno;
        return cursor;
    }
    // The created table's cursor; rows go in through insert.
    kfx_internal_cursor *create(const char *table = "pxcus010") {
        kfx_internal_cursor *cursor = cursorOf(table);
        uint32_t argument = 0;
        EXPECT_EQ(kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno << log();
        return cursor;
    }
    // A row of the table's defaults changed by edit, inserted and committed.
    void insert(kfx_internal_cursor *cursor, const std::function<void(const _dd_table *, unsigned char *)> &edit) {
        const _dd_table *dd = cursor->entry->info->table;
        // The defaults are copied because edit writes into the row, and default_row belongs to the
        // shared table description. Columns that edit leaves alone keep their defaults.
        std::vector<unsigned char> row(dd->default_row, dd->default_row + dd->row_size);
        edit(dd, row.data());
        // This only inserts the row; the transaction is committed by commit(), which customers()
        // calls once after its last row.
        const kfx_update_record record{1, 0, row.data()};
        ASSERT_EQ(kfx_do_exec_row(cursor, &record, 0, 0), 0) << kfx_errno << log();
    }
    // The drivers of the case: msqlite on the case's sample file.
    virtual void logOnServers() { logOn(db("sample", ",compmap=yes")); }
    void commit() { ASSERT_EQ(kfx_exec_db(KFX_COMMIT_TRANS, transaction), 0) << log(); }
    // pxcus010 with customers 1..n named "n<i>".
    void customers(int n) {
        kfx_internal_cursor *cursor = create();
        for (int i = 1; i <= n; ++i)
            insert(cursor, [&](const _dd_table *dd, unsigned char *row) {
                putNumber(dd, row, "cusno", i);
                putText(dd, row, "name", ("n" + std::to_string(i)).c_str());
            });
        commit();
    }
    // Gives the address of a column inside the row, for bytes that putNumber and putText cannot
    // write, such as RAW values holding a NUL.
    static unsigned char *field(const _dd_table *dd, unsigned char *row, const char *column) {
        const _dd_column *c = ddcolumn_by_ddtable(dd, column);
        EXPECT_NE(c, nullptr) << column;
        return row + c->offset;
    }
    static void putNumber(const _dd_table *dd, unsigned char *row, const char *column, long long v) {
        const _dd_column *c = ddcolumn_by_ddtable(dd, column);
        // Numbers are stored with the highest byte first, so the loop fills the column from its
        // last byte: 258 in a column of 4 bytes becomes 00 00 01 02. Higher bytes that do not fit
        // are dropped.
        for (int i = c->size - 1; i >= 0; --i, v >>= 8) row[c->offset + i] = static_cast<unsigned char>(v & 0xFF);
    }
    static void putText(const _dd_table *dd, unsigned char *row, const char *column, const char *v) {
        const _dd_column *c = ddcolumn_by_ddtable(dd, column);
        // Text is padded with blanks and has no terminating NUL; a value longer than the column is
        // cut to its size.
        std::memset(row + c->offset, ' ', c->size);
        std::memcpy(row + c->offset, v, std::min<size_t>(std::strlen(v), c->size));
    }

    // A handle closed by the fixture.
    QPCStatement *parse(const char *text, int flags = SQL_PARSE_ENGINE) {
        // sql_parse takes a writable char pointer, so it gets a copy that includes the terminating
        // NUL rather than the literal.
        std::vector<char> copy(text, text + std::strlen(text) + 1);
        QPCStatement *handle = sql_parse(copy.data(), transaction, flags);
        if (handle) handles.push_back(handle);
        return handle;
    }
    // For a test that closes a handle itself: this only takes it off the list and does not close
    // it.
    void forget(QPCStatement *handle) {
        handles.erase(std::remove(handles.begin(), handles.end(), handle), handles.end());
    }
    // The first row of the statement's result in recorder.puts.
    void firstRow(const char *text) {
        recorder.puts.clear();
        QPCStatement *handle = parse(text);
        ASSERT_NE(handle, nullptr) << text << ": " << (recorder.errors.empty() ? "" : recorder.errors.back().second);
        ASSERT_EQ(sql_exec(handle, 1), 0) << text << ": " << kfx_errno;
        // Cleared again after the execution, so that the puts left for the test are those of the
        // fetch alone.
        recorder.puts.clear();
        ASSERT_EQ(sql_fetch(handle), 0) << text << ": " << kfx_errno;
    }
    // The rows until the end: the put bytes of each column as an integer when 4 bytes wide,
    // else as text.
    std::vector<std::string> fetchAll(QPCStatement *handle) {
        std::vector<std::string> rows;
        // Clearing before each fetch leaves exactly one row in puts. A failed fetch of whatever
        // kind ends the loop, and its kfx_errno stays for the caller to check, such as 110 after
        // the last row.
        for (recorder.puts.clear(); sql_fetch(handle) == 0; recorder.puts.clear()) {
            std::string row;
            for (const Put &put : recorder.puts) {
                if (!row.empty()) row += ",";
                // Type 3 is an integer with its highest byte first: 00 00 00 05 gives "5", and the
                // cast to 32 bits keeps negative values negative.
                if (put.type == 3)
                    row += std::to_string(static_cast<int32_t>(put.bytes[0] << 24 | put.bytes[1] << 16 |
                                                               put.bytes[2] << 8 | put.bytes[3]));
                else
                    row += std::string(put.bytes.begin(), put.bytes.end());
            }
            rows.push_back(row);
        }
        return rows;
    }

    // Every row of text executed in company 1, trailing blanks cut; none when it fails.
    std::vector<std::string> rows(const char *text) {
        QPCStatement *handle = parse(text);
        EXPECT_NE(handle, nullptr) << text << ": " << (recorder.errors.empty() ? "" : recorder.errors.back().second);
        if (!handle) return {};
        EXPECT_EQ(sql_exec(handle, 1), 0) << text << ": " << kfx_errno;
        std::vector<std::string> found = fetchAll(handle);
        // For a row of blanks only, the search returns npos, and adding 1 wraps to 0, so the whole
        // row is erased. Blanks before a comma inside the row remain.
        for (std::string &row : found) row.erase(row.find_last_not_of(' ') + 1);
        return found;
    }

    Recorder recorder;
    std::vector<std::string> variables;
    SqlCallback saved[4] = {};
    // The handles still to be closed by TearDown; each may stand here only while it is alive.
    std::vector<QPCStatement *> handles;
    int transaction = 0;
};

}  // namespace legacy_test
