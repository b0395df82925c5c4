// A constant row value REFERS TO a table (the engine dialect only; the command server
// prepares in ANSI mode, which refuses REFERS TO): the table joins as a constant left outer
// join. On msqlib the join runs as one native SELECT when its condition has a native form and
// stays in the engine when it has none; either way the rows are those of push=none and of the
// msqlite process.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SQLInterfaceFixture.h"

namespace {

struct Driver {
    const char *name;
    bool library;
    const char *settings;
    int nativeJoins;  // statements the library runs with the join
};

std::ostream &operator<<(std::ostream &out, const Driver &d) { return out << d.name; }

class ConstOuterJoin : public legacy_test::SQLInterfaceSession, public testing::WithParamInterface<Driver> {
protected:
    void logOnServers() override {
        const Driver &d = GetParam();
        std::filesystem::copy_file(MSQLIB_LIBRARY, root_ + "/shlib/libmsqlib.so",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(root_ + "/lib/ipc_info")
            << (d.library ? "msqlib d msqlib\n" : "") << "msqlib p " MSQLITE_PROGRAM "\naudit p " MSQLITE_PROGRAM "\n";
        logOn("msqlib(db=" + root_ + "/data/sample.db,sqllog=" + statementLog() + d.settings + ")");
    }
    std::string statementLog() const { return root_ + "/log/msqlib.log"; }
    std::vector<std::string> nativeStatements() const {
        std::ifstream in(statementLog());
        std::vector<std::string> found;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("SELECT ", 0) == 0) found.push_back(line);
        return found;
    }
};

struct Query {
    const char *text;
    std::vector<std::string> rows;
};

// Customer 2's row, then, when no customer matches, the row of NULLs that the interface's
// unreferenced treatment fills: a constant reference is marked unreferenced, 0 for the
// number and the no-reference character for the name; trailing blanks cut.
const std::string kUnreferenced = "0," + std::string(30, '*');
const Query kQueries[] = {
    {"SELECT c.cusno, c.name FROM pxcus010 c WHERE 2 REFERS TO c", {"2,n2"}},
    {"SELECT c.cusno, c.name FROM pxcus010 c WHERE 9 REFERS TO c", {kUnreferenced}},
    // CAST has no native form in msqlib: the join stays in the engine.
    {"SELECT c.cusno, c.name FROM pxcus010 c WHERE CAST('2' AS INTEGER) REFERS TO c", {"2,n2"}},
    {"SELECT c.cusno, c.name FROM pxcus010 c WHERE CAST('9' AS INTEGER) REFERS TO c", {kUnreferenced}},
};

TEST_P(ConstOuterJoin, GivesTheMatchingRowOrTheRowOfNulls) {
    customers(3);
    for (const Query &q : kQueries) EXPECT_EQ(rows(q.text), q.rows) << q.text;
    if (!GetParam().library) return;
    // The joins with a native condition, not those with CAST, run as one native SELECT.
    int joins = 0;
    std::string shown;
    for (const std::string &line : nativeStatements()) {
        joins += line.find("FROM one_row t2 LEFT JOIN \"d_pxcus010_001\" t1 ON ") != std::string::npos;
        shown += line + "\n";
    }
    EXPECT_EQ(joins, GetParam().nativeJoins) << shown;
}

INSTANTIATE_TEST_SUITE_P(Drivers, ConstOuterJoin,
                         testing::Values(Driver{"pushed", true, "", 2}, Driver{"underived", true, ",derived=no", 2},
                                         Driver{"alone", true, ",push=none", 0}, Driver{"process", false, "", 0}),
                         [](const testing::TestParamInfo<Driver> &info) { return std::string(info.param.name); });

}  // namespace
