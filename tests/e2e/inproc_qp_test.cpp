// The sample's tables on msqlib with its query processor (qp=yes): filters, inner joins and
// sub-queries pushed into the library run as one rendered SELECT and give the rows of the
// engine alone (push=none); what the renderer has no form for stays in the engine.
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "sample_statements.h"

namespace {

const std::vector<std::string> kQueries = {
    // Filters.
    "SELECT cusno, name FROM pxcus010 WHERE cusno >= 2 AND cusno <= 4 ORDER BY cusno",
    "SELECT cusno FROM pxcus010 WHERE name = 'Bakker' OR cusno BETWEEN 4 AND 5 ORDER BY cusno",
    "SELECT cusno FROM pxcus010 WHERE NOT (cusno = 1 AND city = 'Amsterdam') AND cusno NOT BETWEEN 2 AND 3 "
    "ORDER BY cusno",
    // Strings compare blank-padded and in the engine's order.
    "SELECT cusno, city FROM pxcus010 WHERE city > 'B' AND city <> 'Utrecht  ' ORDER BY cusno",
    "SELECT ordno FROM pxord400 WHERE cusno IN (1, 3, 7) AND price >= 12.25 ORDER BY ordno",
    "SELECT ordno, price FROM pxord400 WHERE qty * 2 - cusno > 3 AND price / 2 < 100 ORDER BY ordno",
    "SELECT cusno FROM pxcus010 WHERE name IS NOT NULL AND NOT (since IS NULL) ORDER BY cusno",
    // LIKE has no rendering: it stays in the engine above the pushed rest.
    "SELECT cusno, name FROM pxcus010 WHERE name LIKE 'B%' OR cusno = 5 ORDER BY cusno",
    // Inner joins become one query; the outer join stays in the engine.
    "SELECT c.cusno, o.ordno FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno ORDER BY o.ordno",
    "SELECT c.name, o.ordno FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno WHERE c.city = 'Amsterdam' AND "
    "o.qty > 1 ORDER BY o.ordno",
    "SELECT c.cusno, o.ordno, l.linno FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno JOIN pylin500 l ON "
    "l.ordno = o.ordno ORDER BY l.linno",
    "SELECT c.cusno, o.ordno FROM pxcus010 c, pxord400 o WHERE c.cusno < 3 AND o.ordered > c.since "
    "ORDER BY c.cusno, o.ordno",
    "SELECT c.cusno, o.ordno FROM pxcus010 c LEFT JOIN pxord400 o ON o.cusno = c.cusno ORDER BY c.cusno, o.ordno",
    // Sub-queries inside the pushed conditions. A star also selects the company number, which
    // EXISTS never reads: the sub-query goes to the library all the same.
    "SELECT cusno FROM pxcus010 c WHERE EXISTS (SELECT o.ordno FROM pxord400 o WHERE o.cusno = c.cusno) ORDER BY cusno",
    "SELECT cusno FROM pxcus010 c WHERE EXISTS (SELECT * FROM pxord400 o WHERE o.cusno = c.cusno) ORDER BY cusno",
    "SELECT cusno FROM pxcus010 c WHERE NOT EXISTS (SELECT * FROM pxord400 o WHERE o.cusno = c.cusno AND o.qty > 2) "
    "ORDER BY cusno",
    "SELECT cusno FROM pxcus010 WHERE cusno IN (SELECT cusno FROM pxord400 WHERE ordno > 101) ORDER BY cusno",
    "SELECT cusno FROM pxcus010 WHERE cusno NOT IN (SELECT cusno FROM pxord400 WHERE qty > 2) ORDER BY cusno",
    "SELECT ordno FROM pxord400 o WHERE ordno = (SELECT MAX(ordno) FROM pxord400 p WHERE p.cusno = o.cusno) "
    "ORDER BY ordno",
    "SELECT cusno FROM pxcus010 c WHERE (SELECT COUNT(*) FROM pxord400 o WHERE o.cusno = c.cusno) > 1 ORDER BY cusno",
    // Sub-queries holding a company-number join, which the bridge does not take: the engine
    // runs them.
    "SELECT cusno FROM pxcus010 c WHERE EXISTS (SELECT k.cusno FROM pxcus010 k JOIN pxord400 o "
    "ON o.company_nr = k.cusno WHERE k.company_nr = 1 AND k.cusno = 1 AND k.cusno = c.cusno) "
    "AND c.company_nr = 1 ORDER BY cusno",
    "SELECT c.cusno, o.ordno FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno AND EXISTS (SELECT k.cusno FROM "
    "pxcus010 k JOIN pylin500 l ON l.company_nr = k.cusno WHERE k.company_nr = 1 AND k.cusno = 1 "
    "AND k.cusno = c.cusno AND l.ordno = o.ordno) WHERE c.company_nr = 1 AND o.company_nr = 1 ORDER BY o.ordno",
    // The outer query stays in the engine: the sub-query's own fetch binds the enclosing
    // row's column at each execution.
    "SELECT cusno FROM pxcus010 c WHERE c.name LIKE 'B%' OR EXISTS (SELECT * FROM pxord400 o WHERE "
    "o.cusno = c.cusno AND o.ordno > 102) ORDER BY cusno",
};

// Statements run twice with other parameter values. The first conjunct of the second is
// refused half-way, after its parameter was recorded: the execution binds only what the
// query kept.
const std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> kRebound = {
    {"SELECT cusno FROM pxcus010 WHERE cusno > ? ORDER BY cusno", {{"1"}, {"3"}}},
    {"SELECT cusno FROM pxcus010 WHERE (cusno = ? OR name LIKE 'S%') AND city <> ? ORDER BY cusno",
     {{"1", "Rotterdam"}, {"3", "Amsterdam"}}},
};

class InprocQP : public e2e::SampleStatements {
protected:
    void SetUp() override { std::filesystem::copy_file(MSQLIB_LIBRARY, installation_.root() + "/shlib/libmsqlib.so"); }
    // Every statement's replies with the settings on the library's tables; the log kept.
    std::vector<std::vector<std::string>> run(const std::string &settings) {
        installation_.replace("lib/ipc_info", "msqlib d msqlib\nmsqlib p ${QVE}/bin/msqlite\n");
        installation_.replace("lib/tabledef6.2",
                              "*:*:msqlib(db=${QVE}/data/sample.db,sqllog=${QVE}/log/msqlib.log" + settings + ")\n");
        std::filesystem::remove(installation_.root() + "/log/msqlib.log");
        start("admin");
        const std::int32_t in = session("main");
        std::vector<std::vector<std::string>> all;
        for (const std::string &query : kQueries) {
            const std::int32_t id = prepare(in, query);
            all.push_back(execute(id, {}));
            request(zamo_client::closeStatementRequest(id));
        }
        for (const auto &[query, runs] : kRebound) {
            const std::int32_t id = prepare(in, query);
            for (const std::vector<std::string> &values : runs) {
                std::vector<zamo_client::ParameterValue> parameters;
                for (size_t i = 0; i < values.size(); ++i) parameters.push_back({static_cast<int>(i), values[i]});
                all.push_back(execute(id, parameters));
                // Ends the cursor; the statement stays prepared.
                request(zamo_client::breakRequest(id));
            }
            request(zamo_client::closeStatementRequest(id));
        }
        request(zamo_client::exitRequest());
        zamo_->wait();
        std::ifstream log(installation_.root() + "/log/msqlib.log");
        lines.clear();
        for (std::string line; std::getline(log, line);)
            if (line.rfind("SELECT ", 0) == 0) lines.push_back(line);
        return all;
    }
    std::vector<std::string> execute(std::int32_t id, const std::vector<zamo_client::ParameterValue> &parameters) {
        std::vector<std::string> out{request(zamo_client::executeRequest(id, parameters, 1))};
        if (out[0] == "E !")
            for (const std::string &batch : fetchAll(id)) out.push_back(batch);
        return out;
    }
    bool shown(const std::string &piece) const {
        for (const std::string &line : lines)
            if (line.find(piece) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;  // the SELECTs of the statement log
};

TEST_F(InprocQP, PushedWorkGivesTheEngineAloneRows) {
    const auto alone = run(",push=none");
    EXPECT_FALSE(shown(" AS q1")) << "push=none renders no query";
    const auto pushed = run(",qp=yes");
    ASSERT_EQ(pushed.size(), alone.size());
    for (size_t i = 0; i < pushed.size(); ++i) {
        EXPECT_EQ(pushed[i], alone[i]) << (i < kQueries.size() ? kQueries[i] : "re-bound parameters");
        ASSERT_FALSE(alone[i].empty());
        EXPECT_EQ(alone[i][0], "E !") << (i < kQueries.size() ? kQueries[i] : "re-bound parameters");
    }
    // The statement log shows the rendered queries.
    EXPECT_TRUE(shown("WHERE (q1.c0>=?) AND (q1.c0<=?)") || shown("WHERE (q1.c0<=?) AND (q1.c0>=?)"))
        << "a pushed filter with its constants bound";
    EXPECT_TRUE(shown(" COLLATE msq_str)")) << "a blank-padded string comparison";
    EXPECT_TRUE(shown(" + 2147483648) & 4294967295) - 2147483648)")) << "32-bit integer arithmetic";
    EXPECT_TRUE(shown(" AS q1,")) << "a join of two tables in one query";
    EXPECT_TRUE(shown("EXISTS (SELECT ")) << "an EXISTS sub-query";
    EXPECT_TRUE(shown("NOT EXISTS (SELECT ")) << "a NOT EXISTS sub-query selecting a star";
    EXPECT_TRUE(shown(" IN (SELECT ")) << "an IN sub-query";
    EXPECT_TRUE(shown("(SELECT MAX(")) << "a scalar sub-query";
    EXPECT_TRUE(shown("COUNT(*)")) << "a COUNT(*) sub-query";
}

}  // namespace
