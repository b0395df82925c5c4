// A private copy of the sample installation with a table of 10^6 order lines in the
// stand-in driver's SQLite file, written through the database client: the rows of the fetch
// benchmarks.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "dbc/kfx_action_codes.h"
#include "dbc/kfx_actions.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_requests.h"
#include "dbc/kfx_table.h"
#include "dbc/kfx_updates.h"
#include "qpd/dd_access.h"
#include "qpd/dd_records.h"
#include "sample_copy.h"
#include "sql/NetWork/SQLNetAgentClient.h"
#include "temp_dir.h"

namespace bench_rows {

constexpr int kRows = 1000000;
constexpr const char *kTable = "pylin600";

// A private copy of the sample installation logged on as its super user, with a table of
// `rows` order lines (linno 1..rows, qty linno % 10000) in company 1 of its own SQLite file.
struct Installation {
    zamo_test::TempDir dir;  // removed when the program ends
    std::string root, db;
    int transaction = 0;
    int rows;
    explicit Installation(int rows) : rows(rows) {
        root = dir.path() + "/qve";
        db = root + "/data/bench.db";
        prepare_sample_copy(root, "bench.db");
        std::ofstream(root + "/dd/dpylin/dpylin600")
            << "F\n:N    pylin600.linno\n:DO   pxcusno\nF\n:N    pylin600.qty\n"
               ":DO   pxqty\nI\n:I    1\n:A    1\n:DU   0\n:K  F pylin600.linno\n";
        for (const char *name : {"QVE_REM", "KFX_DEBUG", "DB_MANUAL", "KFX_DRIVER", "USR_DBC_RES", "QVE_TMP"})
            unsetenv(name);
        SQLNetAgentClientInstall();
        if (kfx_init_api("bench_fetch", 1, 0, nullptr) != 0 || kfx_logon("zamo") != 0) std::abort();
        transaction = kfx_start_session("bench");
        load();
        if (kfx_exec_db(KFX_COMMIT_TRANS, transaction) != 0) std::abort();
    }
    void load() {
        kfx_cursor *handle = nullptr;
        kfx_internal_cursor *cursor = nullptr;
        uint32_t argument = 0;
        const uint32_t create = static_cast<uint32_t>(KFX_CREATE_TABLE) | type_commu_table_action(KFX_CREATE_TABLE);
        if (kfx_open(&handle, kTable, 1, nullptr, 0, transaction) != 0 ||
            kfx_get_internal_cursor(&cursor, handle, 1) != 0 || kfx_do_exec_table(cursor, create, &argument) != 0)
            std::abort();
        const _dd_table *dd = cursor->entry->info->table;
        const _dd_column *linno = ddcolumn_by_ddtable(dd, "linno"), *qty = ddcolumn_by_ddtable(dd, "qty");
        std::vector<unsigned char> row(dd->default_row, dd->default_row + dd->row_size);
        auto put = [&](const _dd_column *c, long long v) {
            for (int i = c->size - 1; i >= 0; --i, v >>= 8) row[c->offset + i] = static_cast<unsigned char>(v & 0xFF);
        };
        for (int i = 1; i <= rows; ++i) {
            put(linno, i);
            put(qty, i % 10000);
            const kfx_update_record insert{1, 0, row.data()};
            if (kfx_do_exec_row(cursor, &insert, 0, 0) != 0) std::abort();
        }
    }
};

// The one installation of the process, made at the first use with that many rows.
inline Installation &installation(int rows = kRows) {
    static Installation *made = new Installation(rows);
    return *made;
}

}  // namespace bench_rows
