// sample_rows QVE: fills the sample installation's SQLite file with customers, orders and
// order lines in companies 001 and 003, through the stand-in driver's own requests: the
// database client creates each table, sends the rows as buffered updates and commits.
// It logs on as the sample's super user on a private copy of the installation whose table
// definitions name the file of QVE, so the installation itself keeps its shipped settings.
#include <unistd.h>

#include <pwd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "al_1/kfx_errno.h"
#include "al_1/mlvbuf.h"
#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_table.h"
#include "dbc/kfx_updates.h"
#include "qpd/dd_access.h"
#include "qpd/dd_records.h"
#include "tz/dates.h"

namespace fs = std::filesystem;

namespace {

// A column value of a row to insert: a number, a text, a date or the texts of a
// multi-language column, one per data language separated by '|'.
struct Value {
    const char *column;
    enum Kind { Number, Real, Text, Day, Languages } kind;
    long long number = 0;
    double real = 0;
    const char *text = "";
};
Value num(const char *column, long long v) { return {column, Value::Number, v}; }
Value real(const char *column, double v) { return {column, Value::Real, 0, v}; }
Value text(const char *column, const char *v) { return {column, Value::Text, 0, 0, v}; }
Value languages(const char *column, const char *v) { return {column, Value::Languages, 0, 0, v}; }
Value day(const char *column, int year, int month, int d) { return {column, Value::Day, date_to_num(year, month, d)}; }

struct TableRows {
    const char *table;
    int company;
    std::vector<std::vector<Value>> rows;
};

fs::path sWork;  // the private copy, removed whatever the outcome

[[noreturn]] void fail(const std::string &what) {
    std::fprintf(stderr, "sample_rows: %s (database error %d)\n", what.c_str(), kfx_errno);
    if (kfx_info.logged_on) kfx_logoff();
    std::error_code ignored;
    if (!sWork.empty()) fs::remove_all(sWork, ignored);
    std::exit(1);
}

void putBigEndian(unsigned char *at, long long v, int size) {
    for (int i = size - 1; i >= 0; --i, v >>= 8) at[i] = static_cast<unsigned char>(v & 0xFF);
}

// Writes one value into the row image at its column: integers most significant byte first,
// reals native, texts blank-padded.
void put(const _dd_table *table, unsigned char *row, const Value &value) {
    const _dd_column *column = ddcolumn_by_ddtable(table, value.column);
    if (column == nullptr) fail(std::string("no column ") + value.column + " in " + table->name);
    unsigned char *at = row + column->offset;
    switch (value.kind) {
        case Value::Number:
        case Value::Day:
            putBigEndian(at, value.number, column->size);
            return;
        case Value::Real:
            if (column->size == sizeof(float)) {
                const float f = static_cast<float>(value.real);
                std::memcpy(at, &f, sizeof f);
            } else {
                std::memcpy(at, &value.real, sizeof value.real);
            }
            return;
        case Value::Text: {
            const std::size_t n = std::min<std::size_t>(std::strlen(value.text), column->size);
            std::memset(at, ' ', column->size);
            std::memcpy(at, value.text, n);
            return;
        }
        case Value::Languages: {
            // Per language its blank-padded text and the status byte naming it valid.
            const int element = column->dept ? column->size / column->dept : 0;
            const char *text = value.text;
            for (int e = 0; e < column->dept && element > 1; ++e) {
                const char *end = std::strchr(text, '|');
                const std::size_t length = end ? std::size_t(end - text) : std::strlen(text);
                unsigned char *part = at + e * element;
                std::memset(part, ' ', element - 1);
                std::memcpy(part, text, std::min<std::size_t>(length, element - 1));
                part[element - 1] = static_cast<unsigned char>(MLV_STATUS_VALID | (e & MLV_LANG_MASK));
                text = end ? end + 1 : text + length;
            }
            return;
        }
    }
}

void load(int transaction, const TableRows &set) {
    kfx_cursor *handle = nullptr;
    if (kfx_open(&handle, set.table, set.company, nullptr, 0, transaction) != 0)
        fail(std::string("cannot open ") + set.table);
    kfx_internal_cursor *cursor = nullptr;
    if (kfx_get_internal_cursor(&cursor, handle, set.company) != 0) fail(std::string("no cursor on ") + set.table);
    uint32_t argument = 0;
    const uint32_t create = static_cast<uint32_t>(KFX_CREATE_TABLE) | type_commu_table_action(KFX_CREATE_TABLE);
    if (kfx_do_exec_table(cursor, create, &argument) != 0) fail(std::string("cannot create ") + set.table);
    const _dd_table *table = cursor->entry->info->table;
    for (const std::vector<Value> &values : set.rows) {
        std::vector<unsigned char> row(table->default_row, table->default_row + table->row_size);
        for (const Value &value : values) put(table, row.data(), value);
        const kfx_update_record insert{1, 0, row.data()};
        if (kfx_do_exec_row(cursor, &insert, 0, 0) != 0) fail(std::string("cannot insert into ") + set.table);
    }
}

std::vector<TableRows> sampleRows() {
    auto customer = [](int no, const char *name, const char *city, int year, double limit) {
        return std::vector<Value>{num("cusno", no), text("name", name), text("city", city),
                                  day("since", year, 1 + no % 12, 1 + no * 3 % 28), real("limit", limit)};
    };
    auto order = [](int no, int cusno, int qty, double price, int month) {
        return std::vector<Value>{num("ordno", no), num("cusno", cusno), num("qty", qty), real("price", price),
                                  day("ordered", 2026, month, 1 + no % 28)};
    };
    auto product = [](int no, const char *titles, int qty) {
        return std::vector<Value>{num("prdno", no), languages("title", titles), num("qty", qty)};
    };
    auto line = [](int no, int ordno, int qty) {
        return std::vector<Value>{num("linno", no), num("ordno", ordno), num("qty", qty)};
    };
    return {
        {"pxcus010",
         1,
         {customer(1, "Jansen", "Amsterdam", 2001, 5000), customer(2, "De Vries", "Rotterdam", 2003, 2500),
          customer(3, "Bakker", "Amsterdam", 2010, 12000), customer(4, "Visser", "Utrecht", 2015, 800),
          customer(5, "Smit", "Amsterdam", 2020, 1500)}},
        {"pxcus010",
         3,
         {customer(1, "Mueller", "Berlin", 1999, 7000), customer(2, "Schmidt", "Hamburg", 2008, 3000),
          customer(3, "Fischer", "Berlin", 2012, 900)}},
        {"pxord400",
         1,
         {order(101, 1, 3, 19.95, 1), order(102, 1, 1, 250.0, 2), order(103, 2, 12, 4.5, 2), order(104, 3, 2, 99.0, 3),
          order(105, 3, 5, 12.25, 4), order(106, 5, 1, 1200.0, 5)}},
        {"pxord400", 3, {order(301, 1, 4, 30.0, 1), order(302, 2, 2, 75.5, 3), order(303, 2, 10, 2.0, 6)}},
        {"pylin500",
         1,
         {line(1, 101, 2), line(2, 101, 1), line(3, 102, 1), line(4, 103, 12), line(5, 104, 2), line(6, 105, 5),
          line(7, 106, 1)}},
        {"pylin500", 3, {line(1, 301, 4), line(2, 302, 2), line(3, 303, 10)}},
        // Product titles per data language the installation counts (en_US, nl_NL).
        {"pxprd020",
         1,
         {product(1, "Lamp|Lamp", 4), product(2, "Chair|Stoel", 0), product(3, "Table|Tafel", 7),
          product(4, "Desk|Bureau", 7), product(5, "O'Hara|Stoel", 2)}},
        // Empty: the audit drivers' commits write their notifications into it.
        {"kqaud110", 0, {}},
    };
}

// A private copy of the installation's settings in which the running account may log on
// as the super user, in UTF-T mode (the sample's data languages need it).
std::string privateCopy(const fs::path &qve, const fs::path &work) {
    const fs::path root = work / "qve";
    fs::create_directories(root);
    for (const char *part : {"lib", "dd", "tools", "shlib", "bin"})
        fs::copy(qve / part, root / part, fs::copy_options::recursive);
    fs::create_directories(root / "log");
    fs::create_directories(root / "tmp");
    // The rows are the installation's starting state, not audited changes: no audit copies
    // and no transaction notification.
    fs::remove(root / "lib/audit_cols");
    fs::copy_file(root / "lib/uxs_mbstore6.2.utft", root / "lib/uxs_mbstore6.2", fs::copy_options::overwrite_existing);
    const struct passwd *self = getpwuid(getuid());
    if (self == nullptr) fail("no name for the running account");
    std::ofstream(root / "lib/user/u/uadmin", std::ios::app) << "unixuser: " << self->pw_name << "\n";
    std::ofstream(root / "lib/tabledef6.2") << "*:*:msqlite(db=" << (qve / "data/sample.db").string() << ")\n";
    return root.string();
}

}  // namespace

namespace {

int loadInto(const fs::path &qve) {
    fs::create_directories(qve / "data");
    fs::remove(qve / "data/sample.db");
    char pattern[] = "/tmp/sample_rows.XXXXXX";
    if (mkdtemp(pattern) == nullptr) fail("no temporary folder");
    sWork = pattern;
    const std::string root = privateCopy(qve, sWork);
    setenv("QVE", root.c_str(), 1);
    setenv("QVE_USER", "admin", 1);
    for (const char *name : {"QVE_REM", "KFX_DEBUG", "DB_MANUAL", "KFX_DRIVER", "USR_DBC_RES", "QVE_TMP"})
        unsetenv(name);
    if (kfx_init_api("sample_rows", 1, 0, nullptr) != 0 || kfx_logon("zamo") != 0) fail("log-on failed");
    const int transaction = kfx_start_session("load");
    if (transaction == 0) fail("no session");
    int count = 0;
    for (const TableRows &set : sampleRows()) {
        load(transaction, set);
        count += static_cast<int>(set.rows.size());
    }
    if (kfx_exec_db(KFX_COMMIT_TRANS, transaction) != 0) fail("commit failed");
    kfx_logoff();
    fs::remove_all(sWork);
    std::printf("sample_rows: %d rows in %s\n", count, (qve / "data/sample.db").string().c_str());
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: sample_rows QVE\n");
        return 2;
    }
    try {
        return loadInto(fs::absolute(argv[1]));
    } catch (const std::exception &failure) {
        fail(failure.what());
    }
}
