// Select lists and IN lists at and past the count a driver reads (a signed 16-bit item):
// through zamo and msqlite, a list of 32767 goes to the driver whole, a longer one is worked
// in the engine and gives the same rows.
#include <fstream>
#include <sstream>
#include <string>

#include "sample_statements.h"

using namespace zamo_client;

namespace {

class StatementLists : public e2e::SampleStatements {
protected:
    void SetUp() override {
        installation_.replace("lib/tabledef6.2",
                              "*:*:msqlite(db=${QVE}/data/sample.db,sqllog=${QVE}/log/statements.log)\n");
        start("admin");
        in_ = session("main");
    }
    // The statements the driver ran, one per line.
    std::string driverLog() const {
        std::ifstream file(installation_.root() + "/log/statements.log");
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    static std::string repeated(const std::string &item, int n) {
        std::string out;
        out.reserve(item.size() * static_cast<std::size_t>(n) + static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) out += (i ? "," : "") + item;
        return out;
    }
    static std::size_t occurrences(const std::string &text, const std::string &what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
        return n;
    }
    std::int32_t in_ = 0;
};

TEST_F(StatementLists, AnInListPastTheDriversCountGivesTheRows) {
    for (const int n : {32768, 65537}) {
        // Customers 1 and 3 among n members.
        const std::string text = "SELECT cusno FROM pxcus010 WHERE cusno IN (1,3," + repeated("987654", n - 2) + ")";
        EXPECT_EQ(keys(in_, text, 1), (std::vector<int>{1, 3})) << n;
    }
    // The engine tested the members: no statement of the driver holds them.
    EXPECT_EQ(occurrences(driverLog(), "987654"), 0u);
}

TEST_F(StatementLists, ASelectListPastTheDriversCountGivesTheRow) {
    for (const int n : {32768, 65537}) {
        const std::int32_t id = prepare(in_, "SELECT " + repeated("cusno", n) + " FROM pxcus010 WHERE cusno = 4");
        EXPECT_EQ(request(executeRequest(id, {}, 1)), "E !") << n;
        const std::string batch = request(fetchRequest(id));
        EXPECT_EQ(occurrences(batch, " i:4 "), static_cast<std::size_t>(n)) << batch.substr(0, 200);
        EXPECT_NE(batch.find("b:t"), std::string::npos) << batch.substr(batch.size() - 200);
        EXPECT_EQ(request(closeStatementRequest(id)), "C !");
    }
}

// At the limit the whole list goes to the driver. (msqlite's SQLite refuses an IN list of
// that many members, and a result of that many columns, by limits of its own: that answer
// is the driver's.)
TEST_F(StatementLists, AnInListAtTheDriversCountGoesToTheDriverWhole) {
    const int n = 32767;
    const std::int32_t id =
        prepare(in_, "SELECT cusno FROM pxcus010 WHERE cusno IN (1,3," + repeated("987654", n - 2) + ")");
    EXPECT_EQ(request(executeRequest(id, {}, 1)), "E !");
    request(fetchRequest(id));
    EXPECT_EQ(request(closeStatementRequest(id)), "C !");
    EXPECT_EQ(occurrences(driverLog(), "987654"), static_cast<std::size_t>(n - 2));
    EXPECT_EQ(keys(in_, "SELECT cusno FROM pxcus010 WHERE cusno IN (1,3) ORDER BY cusno", 1), (std::vector<int>{1, 3}));
}

}  // namespace
