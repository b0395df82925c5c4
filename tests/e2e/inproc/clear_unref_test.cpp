// REFERS TO in the engine dialect through the sql_ interface, which always asks for
// unreferenced columns to be treated: an order whose customer is missing gets the customer's
// columns cleared (blanks, zeros) or filled with the no-reference character, by the mode the
// reference names or the dictionary gives; a clear/unref key decides per row, and its
// referencing column comes along as a hidden column when it is not selected. The rows are
// those of the in-process library and of the msqlite process.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SQLInterfaceFixture.h"
#include "dbc/kfx_references.h"

namespace {

struct Driver {
    const char *name;
    bool library;
};

std::ostream &operator<<(std::ostream &out, const Driver &d) { return out << d.name; }

class ClearUnref : public legacy_test::SQLInterfaceSession, public testing::WithParamInterface<Driver> {
protected:
    void logOnServers() override {
        std::filesystem::copy_file(MSQLIB_LIBRARY, root_ + "/shlib/libmsqlib.so",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(root_ + "/lib/ipc_info") << (GetParam().library ? "msqlib d msqlib\n" : "")
                                               << "msqlib p " MSQLITE_PROGRAM "\naudit p " MSQLITE_PROGRAM "\n";
        logOn("msqlib(db=" + root_ + "/data/sample.db)");
    }
    // Orders 10 (customer 1), 11 (customer 9, missing) and 12 (no customer, 0); the
    // references are off while they go in.
    void orders() {
        auditTable();
        kfx_disable_references(1);
        kfx_internal_cursor *cursor = create("pxord400");
        const int rows[][2] = {{10, 1}, {11, 9}, {12, 0}};
        for (const auto &r : rows)
            insert(cursor, [&](const _dd_table *dd, unsigned char *row) {
                putNumber(dd, row, "ordno", r[0]);
                putNumber(dd, row, "cusno", r[1]);
            });
        commit();
        kfx_disable_references(0);
    }
    // The transaction notification of the audited orders goes to kqaud110 in company 0.
    void auditTable() {
        kfx_cursor *handle = nullptr;
        ASSERT_EQ(kfx_open(&handle, "kqaud110", 0, nullptr, 0, transaction), 0) << kfx_errno << log();
        kfx_internal_cursor *cursor = nullptr;
        ASSERT_EQ(kfx_get_internal_cursor(&cursor, handle, 0), 0) << kfx_errno;
        uint32_t argument = 0;
        ASSERT_EQ(kfx_do_exec_table(cursor, word(KFX_CREATE_TABLE), &argument), 0) << kfx_errno << log();
    }
    // A customer name filled with the no-reference character.
    std::string unreferencedName() {
        const _dd_table *dd = cursorOf("pxcus010")->entry->info->table;
        return std::string(ddcolumn_by_ddtable(dd, "name")->size, '*');
    }
};

TEST_P(ClearUnref, MissingCustomersAreClearedOrMarkedByTheReferencesMode) {
    customers(3);
    orders();
    const std::string stars = unreferencedName();
    const struct {
        const char *text;
        std::vector<std::string> rows;
    } queries[] = {
        // Clear: blanks for the name, 0 for the number.
        {"SELECT o.ordno, c.cusno, c.name FROM pxord400 o, pxcus010 c WHERE o.cusno REFERS TO c UNREF CLEAR "
         "ORDER BY o.ordno",
         {"10,1,n1", "11,0,", "12,0,"}},
        // Unreferenced: the no-reference character.
        {"SELECT o.ordno, c.cusno, c.name FROM pxord400 o, pxcus010 c WHERE o.cusno REFERS TO c UNREF SETUNREF "
         "ORDER BY o.ordno",
         {"10,1,n1", "11,0," + stars, "12,0," + stars}},
        // Under the key: a referencing value that is set marks the row, an empty one clears it.
        {"SELECT o.ordno, o.cusno, c.name FROM pxord400 o, pxcus010 c WHERE o.cusno REFERS TO c UNREF CLEARUNREF "
         "ORDER BY o.ordno",
         {"10,1,n1", "11,9," + stars, "12,0,"}},
        // The key's column is not selected: it is read through a hidden column.
        {"SELECT o.ordno, c.name FROM pxord400 o, pxcus010 c WHERE o.cusno REFERS TO c UNREF CLEARUNREF "
         "ORDER BY o.ordno",
         {"10,n1", "11," + stars, "12,"}},
        // The dictionary's mode of pxord400.cusno treats it under the key too.
        {"SELECT o.ordno, c.name FROM pxcus010 c, pxord400 o WHERE o.cusno REFERS TO c ORDER BY o.ordno",
         {"10,n1", "11," + stars, "12,"}},
    };
    for (const auto &q : queries) EXPECT_EQ(rows(q.text), q.rows) << q.text;
}

INSTANTIATE_TEST_SUITE_P(Drivers, ClearUnref, testing::Values(Driver{"library", true}, Driver{"process", false}),
                         [](const testing::TestParamInfo<Driver> &info) { return std::string(info.param.name); });

}  // namespace
