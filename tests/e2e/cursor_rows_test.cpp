// Rows of the sample installation through zamo and msqlite: batches of rds_full, the rows of
// each company and of the clerk's roles, searched updates, the client's table of them, and a
// driver that dies in the middle of a fetch.
#include <dirent.h>
#include <signal.h>

#include <fstream>
#include <sstream>

#include "sample_statements.h"
#include "zamo_e2e.h"

using namespace zamo_client;

namespace {

class CursorRows : public e2e::SampleStatements {};

TEST_F(CursorRows, BatchesOfRdsFullEndWithTheEndOfData) {
    start("admin", {{"RDS_FULL", "2"}});
    const std::int32_t id = prepare(session("main"), "SELECT cusno FROM pxcus010 ORDER BY cusno");
    EXPECT_EQ(request(executeRequest(id)), "E !");
    EXPECT_EQ(fetchAll(id), (std::vector<std::string>{"F : : i:1 . : : i:2 . . , ! b:f",
                                                      "F : : i:3 . : : i:4 . . , ! b:f", "F : : i:5 . . , ! b:t"}));
    EXPECT_EQ(request(fetchRequest(id)), "F . , ! b:t");
}

// Twelve rows with rds_full 5: batches of 5, 5 and 2, the last one with the end of data; an
// Execute while the cursor is open is refused with 24000 and leaves it as it was.
TEST_F(CursorRows, TwelveRowsComeInBatchesOfFiveAndAnOpenCursorRefusesExecute) {
    start("admin", {{"RDS_FULL", "5"}});
    const std::int32_t id = prepare(session("main"), "SELECT cusno FROM pxcus010 UNION ALL SELECT linno FROM pylin500");
    EXPECT_EQ(request(executeRequest(id)), "E !");
    const std::string first = request(fetchRequest(id));
    EXPECT_NE(first.find("b:f"), std::string::npos) << first;
    EXPECT_EQ(request(executeRequest(id)).substr(0, 9), "E ? 24000");
    std::vector<int> counts;
    std::vector<std::string> batches = fetchAll(id);
    batches.insert(batches.begin(), first);
    for (const std::string &batch : batches) {
        int rows = 0;
        for (std::size_t at = batch.find(": : i:"); at != std::string::npos; at = batch.find(": : i:", at + 1)) ++rows;
        counts.push_back(rows);
    }
    EXPECT_EQ(counts, (std::vector<int>{5, 5, 2}));
    EXPECT_NE(batches.back().find("b:t"), std::string::npos) << batches.back();
}

TEST_F(CursorRows, TheSuperUserSeesEveryRowOfEachCompany) {
    start("admin");
    const std::int32_t in = session("main");
    const std::string query = "SELECT cusno FROM pxcus010 ORDER BY cusno";
    EXPECT_EQ(keys(in, query, 1), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(keys(in, query, 3), (std::vector<int>{1, 2, 3}));
}

// The driver runs the join and sends both tables' columns: the rows the engine reads must be
// laid out as the driver lays them out (no column the row does not store).
TEST_F(CursorRows, AJoinRunInTheDriverGivesWholeRows) {
    start("admin");
    EXPECT_EQ(keys(session("main"),
                   "SELECT c.cusno, c.name, c.limit, o.* FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno "
                   "WHERE c.cusno = 1 ORDER BY o.ordno",
                   1),
              // cusno, ordno, cusno, qty and the order's company number per row
              (std::vector<int>{1, 101, 1, 3, 1, 1, 102, 1, 1, 1}));
}

// A table locked FOR UPDATE delivers the selected column and then its whole row, company
// number last; a star over it delivers each column once.
TEST_F(CursorRows, ForUpdateDeliversTheWholeRowAfterTheSelectedColumns) {
    start("admin");
    const std::int32_t in = session("main");
    // ordno, then ordno, cusno, qty and the company number (price and date are no integers)
    EXPECT_EQ(keys(in, "SELECT ordno FROM pxord400 FOR UPDATE WHERE cusno = 1 ORDER BY ordno", 1),
              (std::vector<int>{101, 101, 1, 3, 1, 102, 102, 1, 1, 1}));
    EXPECT_EQ(keys(in, "SELECT * FROM pxord400 FOR UPDATE WHERE cusno = 1 ORDER BY ordno", 1),
              (std::vector<int>{101, 1, 3, 1, 102, 1, 1, 1}));
}

// UPPER of a text whose capital is longer than the text ("\u0149" capitalises to two
// characters) fails the row with 22502; the statement stays usable.
TEST_F(CursorRows, ACaseConversionThatDoesNotFitFailsItsRow) {
    start("admin");
    const std::int32_t in = session("main");
    const std::int32_t id = prepare(in, "SELECT UPPER('\u0149') FROM pxcus010 WHERE cusno = 1");
    const std::string executed = request(zamo_client::executeRequest(id, {}, 1));
    std::string replies = executed;
    if (executed == "E !")
        for (const std::string &batch : fetchAll(id)) replies += "\n" + batch;
    EXPECT_NE(replies.find("22502"), std::string::npos) << replies;
    EXPECT_NE(replies.find("UPPER() failed"), std::string::npos) << replies;
    EXPECT_EQ(request(zamo_client::closeStatementRequest(id)), "C !");
}

// Run-time conditions and expressions over the sample rows, whether the driver or the engine
// evaluates them.
TEST_F(CursorRows, ExpressionsAndPredicatesGiveTheirValues) {
    const struct {
        const char *query;
        std::vector<int> values;
    } cases[] = {
        {"SELECT cusno FROM pxcus010 WHERE name LIKE 'S%'", {5}},
        {"SELECT cusno, CASE WHEN city = 'Amsterdam' THEN 1 ELSE 0 END FROM pxcus010 ORDER BY cusno",
         {1, 1, 2, 0, 3, 1, 4, 0, 5, 1}},
        {"SELECT cusno, COALESCE(cusno + 10, 0) FROM pxcus010 WHERE cusno < 3 ORDER BY cusno", {1, 11, 2, 12}},
        {"SELECT cusno * 2147483647 FROM pxcus010 WHERE cusno = 2", {-2}},
        {"SELECT cusno FROM pxcus010 c WHERE EXISTS (SELECT * FROM pxord400 o WHERE o.cusno = c.cusno) ORDER BY cusno",
         {1, 2, 3, 5}},
        {"SELECT cusno FROM pxcus010 WHERE cusno NOT IN (SELECT cusno FROM pxord400) ORDER BY cusno", {4}},
        {"SELECT EXTRACT(YEAR FROM since) FROM pxcus010 WHERE cusno = 1", {2001}},
        {"SELECT cusno FROM pxcus010 WHERE SUBSTRING(name FROM 1 FOR 2) || 'x' = 'Jax'", {1}},
        {"SELECT CAST('42' AS INTEGER) FROM pxcus010 WHERE cusno = 1", {42}},
        {"SELECT c.cusno, COUNT(*) FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno GROUP BY c.cusno ORDER BY "
         "c.cusno",
         {1, 2, 2, 1, 3, 2, 5, 1}},
        {"SELECT c.cusno, (SELECT COUNT(*) FROM pxord400 o WHERE o.cusno = c.cusno) FROM pxcus010 c ORDER BY c.cusno",
         {1, 2, 2, 1, 3, 2, 4, 0, 5, 1}},
    };
    start("admin");
    const std::int32_t in = session("main");
    for (const auto &c : cases) EXPECT_EQ(keys(in, c.query, 1), c.values) << c.query;
}

TEST_F(CursorRows, TheClerkSeesTheRowsHisRolesGrant) {
    start("clerk");
    EXPECT_EQ(keys(session("main"), "SELECT cusno FROM pxcus010 ORDER BY cusno", 1), (std::vector<int>{1, 3, 5}));
}

TEST_F(CursorRows, AnUpdateIsSeenByAnotherSessionAndAFailingOneChangesNothing) {
    start("admin");
    const std::int32_t writer = session("writer"), reader = session("reader");
    const std::int32_t update = prepare(writer, "UPDATE pxcus010 SET city = 'Haarlem' WHERE cusno < 3");
    EXPECT_EQ(request(executeRequest(update, {}, 1)), "E !");
    EXPECT_EQ(request(closeStatementRequest(update)), "C !");
    EXPECT_EQ(keys(reader, "SELECT cusno FROM pxcus010 WHERE city = 'Haarlem' ORDER BY cusno", 1),
              (std::vector<int>{1, 2}));
    // A value too long for its column refuses the whole statement.
    const std::int32_t failing =
        prepare(writer, "UPDATE pxcus010 SET city = 'A city whose name is far longer than its column' WHERE cusno = 4");
    EXPECT_EQ(request(executeRequest(failing, {}, 1)).substr(0, 3), "E ?");
    EXPECT_EQ(keys(reader, "SELECT cusno FROM pxcus010 WHERE city = 'Utrecht'", 1), (std::vector<int>{4}));
    // The company follows the execution: company 3's customers are untouched.
    EXPECT_EQ(keys(reader, "SELECT cusno FROM pxcus010 WHERE city = 'Haarlem'", 3), (std::vector<int>{}));
}

// A driver that lies in its answer: the fetch that reads it fails with QP511 naming the
// fault, and the next statement on that driver runs.
TEST_F(CursorRows, ADriversLieIsAnErrorAndTheNextStatementRuns) {
    for (const char *lie : {"rows0", "nullmap", "typebyte"}) {
        installation_.replace("lib/tabledef6.2",
                              std::string("*:*:msqlite(db=${QVE}/data/sample.db,sqllie=") + lie + ")\n");
        start("admin");
        const std::int32_t in = session("main");
        const std::int32_t id = prepare(in, "SELECT cusno FROM pxcus010 ORDER BY cusno");
        EXPECT_EQ(request(executeRequest(id)), "E !") << lie;
        const std::string reply = request(fetchRequest(id));
        EXPECT_NE(reply.find("QP511"), std::string::npos) << lie << ": " << reply;
        EXPECT_EQ(request(closeStatementRequest(id)), "C !") << lie;
        EXPECT_EQ(keys(in, "SELECT cusno FROM pxcus010 WHERE cusno < 3 ORDER BY cusno", 1), (std::vector<int>{1, 2}))
            << lie;
        request(exitRequest());
        zamo_->wait();
    }
}

// The write system calls a process has made (syscw of /proc/<pid>/io).
long writeCalls(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    for (std::string name; io >> name;) {
        long value = -1;
        io >> value;
        if (name == "syscw:") return value;
    }
    return -1;
}

// A batch of many kilobytes leaves zamo in one write: once the driver knows the table, the
// Fetch makes one write of its driver request and one of its reply.
TEST_F(CursorRows, ABatchOfManyKilobytesLeavesInOneWrite) {
    start("admin", {{"RDS_FULL", "100"}});
    const std::int32_t id =
        prepare(session("main"), "SELECT cusno, '" + std::string(1500, 'x') + "' FROM pxcus010 ORDER BY cusno");
    EXPECT_EQ(request(executeRequest(id)), "E !");
    EXPECT_EQ(firstIntegers(fetchAll(id)), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(request(breakRequest(id)), "B !");
    EXPECT_EQ(request(executeRequest(id)), "E !");
    const long before = writeCalls(zamo_->pid());
    ASSERT_GE(before, 0);
    const std::string batch = request(fetchRequest(id));
    EXPECT_EQ(firstIntegers({batch}), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_GT(batch.size(), 7500u);
    EXPECT_EQ(writeCalls(zamo_->pid()) - before, 2);
}

TEST_F(CursorRows, ADriverKilledInTheMiddleOfAFetchEndsZamoWithItsMessage) {
    start("admin", {{"RDS_FULL", "1"}});
    const std::int32_t id = prepare(session("main"), "SELECT cusno FROM pxcus010 ORDER BY cusno");
    EXPECT_EQ(request(executeRequest(id)), "E !");
    EXPECT_EQ(request(fetchRequest(id)), "F : : i:1 . . , ! b:f");
    const std::vector<pid_t> drivers = e2e::childrenNamed(zamo_->pid(), "msqlite");
    ASSERT_FALSE(drivers.empty());
    for (pid_t driver : drivers) kill(driver, SIGKILL);
    zamo_->send(fetchRequest(id));
    const std::string rest = decoder_->describeReply();
    EXPECT_EQ(rest.substr(0, 15), "F . , ? 08006 5") << rest;
    EXPECT_NE(rest.find(" 522 "), std::string::npos) << rest;
    EXPECT_FALSE(zamo_->wait().signalled);
}

}  // namespace

namespace {

// The client prints the rows as sqlite3 -box does, values of every kind in their column.
TEST(ClientRows, FetchAllPrintsTheTable) {
    e2e::Installation installation;
    e2e::Run run = e2e::runClient(
        "init\nstart main\nprepare 1 SELECT cusno, name, since, limit FROM pxcus010 "
        "WHERE cusno < ? ORDER BY cusno\nexecute 1 3 -- company 3\nfetch 1 all\nexit\n",
        installation.environment("admin"));
    EXPECT_TRUE(run.status.exitedWith(0)) << run.standardError;
    const std::string &output = run.output;
    const std::size_t tail = output.find("E !\n");
    ASSERT_NE(tail, std::string::npos) << output;
    EXPECT_EQ(output.substr(tail),
              "E !\n"
              "┌───────┬─────────┬────────────┬────────┐\n"
              "│ cusno │  name   │   since    │ limit  │\n"
              "├───────┼─────────┼────────────┼────────┤\n"
              "│     1 │ Mueller │ 1999-02-04 │ 7000.0 │\n"
              "│     2 │ Schmidt │ 2008-03-07 │ 3000.0 │\n"
              "└───────┴─────────┴────────────┴────────┘\n"
              "(2 rows)\n"
              "X !\n"
              "zamo exit status 0\n");
}

}  // namespace
