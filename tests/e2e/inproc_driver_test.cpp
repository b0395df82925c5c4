// The sample's tables on the in-process driver library msqlib: the same rows as the msqlite
// process gives, read by the library's fetch in its driver session; the dictionary round of
// a library that lacks one and the error that remains; combo optimisation switched off; the
// fallback to the process while the library serves a connection; and the statement log that
// shows what the library bound to.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sample_statements.h"

namespace {

std::vector<std::string> linesOf(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> starting(const std::vector<std::string> &lines, const std::string &prefix) {
    std::vector<std::string> found;
    for (const std::string &line : lines)
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

class InprocDriver : public e2e::SampleStatements {
protected:
    // Every table on msqlib; its process entry follows the library's, as the fallback.
    void SetUp() override {
        std::filesystem::copy_file(MSQLIB_LIBRARY, installation_.root() + "/shlib/libmsqlib.so");
        useLibrary("");
    }
    void useLibrary(const std::string &settings, bool library = true) {
        installation_.replace("lib/ipc_info", std::string(library ? "msqlib d msqlib\n" : "") +
                                                  "msqlib p ${QVE}/bin/msqlite\naudit p ${QVE}/bin/msqlite\n");
        installation_.replace("lib/tabledef6.2",
                              "*:*:msqlib(db=${QVE}/data/sample.db,sqllog=${QVE}/log/msqlib.log" + settings + ")\n");
    }
    std::vector<std::string> log() const { return linesOf(installation_.root() + "/log/msqlib.log"); }
    std::vector<pid_t> driverProcesses() const { return e2e::childrenNamed(zamo_->pid(), "msqlite"); }
    // The replies of one statement: its execution and every batch.
    std::vector<std::string> replies(std::int32_t in, const std::string &text, int company) {
        const std::int32_t id = prepare(in, text);
        std::vector<std::string> out{request(zamo_client::executeRequest(id, {}, company))};
        if (out[0] == "E !")
            for (const std::string &batch : fetchAll(id)) out.push_back(batch);
        request(zamo_client::closeStatementRequest(id));
        return out;
    }
    void stop() {
        request(zamo_client::exitRequest());
        zamo_->wait();
    }
};

TEST_F(InprocDriver, QueriesGiveTheProcessRowsFromTheLibrary) {
    useLibrary(",compmap=yes");
    start("admin");
    const std::int32_t in = session("main");
    EXPECT_EQ(keys(in, "SELECT cusno FROM pxcus010 ORDER BY cusno", 1), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(keys(in, "SELECT cusno FROM pxcus010 ORDER BY cusno", 3), (std::vector<int>{1, 2, 3}));
    // Company 2 is kept in company 1 (the company map).
    EXPECT_EQ(keys(in, "SELECT cusno FROM pxcus010 WHERE cusno > 3 ORDER BY cusno", 2), (std::vector<int>{4, 5}));
    EXPECT_EQ(keys(in,
                   "SELECT c.cusno, o.ordno FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno "
                   "WHERE c.cusno = 1 ORDER BY o.ordno",
                   1),
              (std::vector<int>{1, 101, 1, 102}));
    EXPECT_TRUE(driverProcesses().empty()) << "no driver process was started";
    const std::vector<std::string> lines = log();
    for (const char *company : {"1", "2", "3"})
        EXPECT_FALSE(starting(lines, std::string("msqlib: fetch pxcus010 company ") + company).empty()) << company;
    EXPECT_FALSE(starting(lines, "msqlib: fetch pxord400 company 1").empty());
}

// The library's view of the program: its own chunk-stream copy is marked, and the logger,
// SQLDatabase and shared-memory calls it reaches are the program's.
TEST_F(InprocDriver, TheStatementLogShowsWhatTheLibraryBindsTo) {
    start("admin");
    keys(session("main"), "SELECT cusno FROM pxcus010", 1);
    const std::vector<std::string> lines = log();
    ASSERT_EQ(starting(lines, "msqlib: isComboDriver ").size(), 1u);
    EXPECT_NE(starting(lines, "msqlib: isComboDriver ")[0].find(" = 1"), std::string::npos);
    EXPECT_EQ(starting(lines, "msqlib: SQLLogger 0x").size(), 1u);
    EXPECT_EQ(starting(lines, "msqlib: SQLDatabase 0x").size(), 1u);
    EXPECT_EQ(starting(lines, "msqlib: shm_linked() = 0").size(), 1u) << "the program runs without shared memory";
    // Every statement text the library runs is logged.
    EXPECT_FALSE(starting(lines, "SELECT ").empty());
}

// A searched UPDATE runs in the library's SQL agent; with no transaction started it is
// committed at once, as the process does it, and every session reads it through the library.
TEST_F(InprocDriver, AnUpdateIsReadBackThroughTheLibrary) {
    start("admin");
    const std::int32_t writer = session("writer");
    const std::int32_t update = prepare(writer, "UPDATE pxcus010 SET city = 'Haarlem' WHERE cusno < 3");
    EXPECT_EQ(request(zamo_client::executeRequest(update, {}, 1)), "E !");
    EXPECT_EQ(request(zamo_client::closeStatementRequest(update)), "C !");
    EXPECT_EQ(keys(writer, "SELECT cusno FROM pxcus010 WHERE city = 'Haarlem' ORDER BY cusno", 1),
              (std::vector<int>{1, 2}));
    EXPECT_EQ(keys(writer, "SELECT cusno FROM pxcus010 WHERE city = 'Haarlem'", 3), (std::vector<int>{}));
}

// Columns of every kind read as the process gives them.
TEST_F(InprocDriver, EveryColumnReadsAsTheProcessGivesIt) {
    const std::string query =
        "SELECT cusno, name, city, since, status, tags, vip, grade, visits, version, rate, limit, phones, note "
        "FROM pxcus010 WHERE cusno < 3";
    start("admin");
    const std::vector<std::string> fromLibrary = replies(session("main"), query, 1);
    stop();
    useLibrary("", false);
    start("admin");
    EXPECT_EQ(replies(session("main"), query, 1), fromLibrary);
    EXPECT_FALSE(driverProcesses().empty());
}

// A library without the table's dictionary gets it sent and is asked again; one that still
// lacks it refuses the statement with 513.
TEST_F(InprocDriver, AMissingDictionaryIsSentOnceAndASecondRefusalIsTheError) {
    start("admin");
    EXPECT_EQ(keys(session("main"), "SELECT cusno FROM pxcus010 ORDER BY cusno", 1), (std::vector<int>{1, 2, 3, 4, 5}));
    const std::vector<std::string> fetches = starting(log(), "msqlib: fetch pxcus010");
    ASSERT_GE(fetches.size(), 2u);
    EXPECT_EQ(fetches[0], "msqlib: fetch pxcus010 company 1: error 513");
    EXPECT_EQ(fetches[1], "msqlib: fetch pxcus010 company 1");
    stop();

    useLibrary(",nodd=10:2");
    start("admin");
    const std::vector<std::string> refused = replies(session("main"), "SELECT cusno FROM pxcus010", 1);
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused[0].substr(0, 3), "E ?") << refused[0];
    EXPECT_NE(refused[0].find(" 513 "), std::string::npos) << refused[0];
}

// With combo optimisation off the table leaves are network fetches: the rows come through
// SQL_MESSAGE requests to the library, not through its fetch.
TEST_F(InprocDriver, WithoutComboOptimisationRowsComeThroughRequestTen) {
    start("admin", {{"DISABLE_COMBO_OPTIMIZATION", "1"}});
    EXPECT_EQ(keys(session("main"), "SELECT cusno FROM pxcus010 ORDER BY cusno", 1), (std::vector<int>{1, 2, 3, 4, 5}));
    const std::vector<std::string> lines = log();
    EXPECT_TRUE(starting(lines, "msqlib: fetch ").empty());
    EXPECT_FALSE(starting(lines, "SELECT ").empty()) << "the library's SQL agent ran the pushed query";
    EXPECT_TRUE(driverProcesses().empty());
}

// The library serves one session; a second driver for the name, needed while the library's
// connection stands, is the msqlite process of the name's next entry.
TEST_F(InprocDriver, ASecondDriverWhileTheLibraryServesIsTheProcess) {
    useLibrary(",sessions=1");
    start("admin");
    const std::int32_t first = session("first"), second = session("second");
    EXPECT_EQ(keys(first, "SELECT cusno FROM pxcus010 ORDER BY cusno", 3), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(driverProcesses().empty());
    EXPECT_EQ(keys(second, "SELECT cusno FROM pxcus010 ORDER BY cusno", 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(driverProcesses().size(), 1u);
    EXPECT_EQ(keys(first, "SELECT cusno FROM pxcus010 WHERE cusno = 2", 3), (std::vector<int>{2}));
}

// Queries whose work the library runs as one native SELECT: the same replies with every
// push, with push=none (the engine alone over the library's table reads), with each
// capability switched off, and on the msqlite process.
const std::vector<std::string> kPushedQueries = {
    "SELECT cusno, name FROM pxcus010 WHERE cusno >= 2 AND cusno <= 4 ORDER BY cusno",
    "SELECT cusno FROM pxcus010 WHERE name = 'O''Neil' OR cusno BETWEEN 1 AND 2 ORDER BY cusno",
    "SELECT cusno, COUNT(*), SUM(ordno), MAX(ordno) FROM pxord400 GROUP BY cusno HAVING COUNT(*) > 1 ORDER BY cusno",
    "SELECT DISTINCT cusno FROM pxord400 ORDER BY cusno",
    "SELECT c.cusno, o.ordno FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno ORDER BY o.ordno",
    "SELECT c.cusno, o.ordno FROM pxcus010 c LEFT JOIN pxord400 o ON o.cusno = c.cusno AND o.ordno > 101 "
    "ORDER BY c.cusno, o.ordno",
    "SELECT c.cusno, o.ordno FROM pxord400 o RIGHT JOIN pxcus010 c ON o.cusno = c.cusno ORDER BY c.cusno, o.ordno",
    "SELECT c.cusno, o.ordno FROM pxcus010 c FULL JOIN pxord400 o ON o.cusno = c.cusno + 1 ORDER BY c.cusno, o.ordno",
    "SELECT c.cusno, o.ordno FROM pxcus010 c, pxord400 o WHERE c.cusno < 3 ORDER BY c.cusno, o.ordno",
    "SELECT cusno FROM pxcus010 WHERE cusno < 3 UNION SELECT cusno FROM pxord400 UNION ALL SELECT cusno FROM pxcus010 "
    "WHERE cusno = 5 ORDER BY 1",
    "SELECT cusno FROM pxcus010 c WHERE EXISTS (SELECT * FROM pxord400 o WHERE o.cusno = c.cusno) ORDER BY cusno",
    "SELECT cusno FROM pxcus010 WHERE cusno IN (SELECT cusno FROM pxord400 WHERE ordno > 101) ORDER BY cusno",
    "SELECT cusno, (SELECT MAX(ordno) FROM pxord400 o WHERE o.cusno = c.cusno) FROM pxcus010 c ORDER BY cusno",
    // The outer query stays in the engine (LIKE is not run natively): the subquery's own
    // statement binds the enclosing row's column at each execution.
    "SELECT cusno FROM pxcus010 c WHERE c.name LIKE 'A%' OR EXISTS (SELECT * FROM pxord400 o "
    "WHERE o.cusno = c.cusno AND o.ordno > 102) ORDER BY cusno",
    "SELECT ordno, ordno * 2 - cusno, ordno / 4 FROM pxord400 WHERE ordno - 100 > 2 ORDER BY ordno",
    // A subquery's table (with an array column) inside another fetch's statement.
    "SELECT ordno FROM pxord400 o WHERE EXISTS (SELECT phones FROM pxcus010 c WHERE c.cusno = o.cusno AND c.cusno < 3) "
    "ORDER BY ordno",
    "SELECT cusno, phones FROM pxcus010 WHERE cusno < 3 ORDER BY cusno",
    // Sorts with ties and with the NULLs of an outer join.
    "SELECT cusno, ordno FROM pxord400 ORDER BY cusno DESC, ordno",
    "SELECT c.cusno, o.ordno FROM pxcus010 c LEFT JOIN pxord400 o ON o.cusno = c.cusno ORDER BY o.ordno DESC, c.cusno",
    // Subqueries holding a company-number join (in join conditions, then in a filter), which
    // neither the library nor the msqlite process takes: the engine runs them.
    "SELECT c.cusno, o.ordno FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno AND EXISTS (SELECT k.cusno FROM "
    "pxcus010 k JOIN pylin500 l ON l.company_nr = k.cusno WHERE k.company_nr = 1 AND k.cusno = 1 "
    "AND k.cusno = c.cusno AND l.ordno = o.ordno) WHERE c.company_nr = 1 AND o.company_nr = 1 ORDER BY o.ordno",
    "SELECT c.cusno, o.ordno FROM pxcus010 c LEFT JOIN pxord400 o ON o.cusno = c.cusno AND EXISTS (SELECT k.cusno FROM "
    "pxcus010 k JOIN pylin500 l ON l.company_nr = k.cusno WHERE k.company_nr = 1 AND k.cusno = 1 "
    "AND k.cusno = c.cusno AND l.ordno = o.ordno) WHERE c.company_nr = 1 AND o.company_nr = 1 "
    "ORDER BY c.cusno, o.ordno",
    "SELECT cusno FROM pxcus010 c WHERE EXISTS (SELECT k.cusno FROM pxcus010 k JOIN pxord400 o "
    "ON o.company_nr = k.cusno WHERE k.company_nr = 1 AND k.cusno = 1 AND k.cusno = c.cusno) "
    "AND c.company_nr = 1 ORDER BY cusno",
    // A join nested on the right.
    "SELECT c.cusno, o.ordno, l.linno FROM pxcus010 c LEFT JOIN (pxord400 o JOIN pylin500 l ON l.ordno = o.ordno) "
    "ON o.cusno = c.cusno ORDER BY c.cusno, o.ordno, l.linno",
};

class InprocNative : public InprocDriver {
protected:
    // Every query's replies under the settings, the log's lines kept.
    std::vector<std::vector<std::string>> run(const std::string &settings, bool library = true) {
        useLibrary(settings, library);
        start("admin");
        const std::int32_t in = session("main");
        std::vector<std::vector<std::string>> all;
        for (const std::string &query : kPushedQueries) all.push_back(replies(in, query, 1));
        // A parameter re-bound: the statement runs again with its new value.
        const std::int32_t id = prepare(in, "SELECT cusno FROM pxcus010 WHERE cusno > ? ORDER BY cusno");
        for (const char *value : {"1", "3"}) {
            std::vector<std::string> out{request(zamo_client::executeRequest(id, {{0, value}}, 1))};
            for (const std::string &batch : fetchAll(id)) out.push_back(batch);
            all.push_back(out);
            // Ends the cursor; the statement stays prepared.
            request(zamo_client::breakRequest(id));
        }
        stop();
        lines = library ? log() : std::vector<std::string>{};
        return all;
    }
    // The replies of queries alone under the settings, the log's lines kept.
    std::vector<std::vector<std::string>> runEach(const std::vector<std::string> &queries, const std::string &settings,
                                                  bool library = true) {
        useLibrary(settings, library);
        start("admin");
        const std::int32_t in = session("main");
        std::vector<std::vector<std::string>> all;
        for (const std::string &query : queries) all.push_back(replies(in, query, 1));
        stop();
        lines = library ? log() : std::vector<std::string>{};
        return all;
    }
    std::vector<std::string> lines;
};

TEST_F(InprocNative, PushedQueriesGiveTheEngineAloneRows) {
    const auto alone = run(",push=none");
    EXPECT_TRUE(starting(lines, "SELECT t1.").empty()) << "push=none runs no native statement";
    const auto pushed = run("");
    ASSERT_EQ(pushed.size(), alone.size());
    for (size_t i = 0; i < pushed.size(); ++i)
        EXPECT_EQ(pushed[i], alone[i]) << (i < kPushedQueries.size() ? kPushedQueries[i] : "re-bound parameter");
    // Both executions of the re-bound statement give rows, each for its own value.
    ASSERT_EQ(alone.size(), kPushedQueries.size() + 2);
    const std::vector<std::vector<int>> rebound{{2, 3, 4, 5}, {4, 5}};
    for (size_t run = 0; run < rebound.size(); ++run) {
        const std::vector<std::string> &replies = alone[kPushedQueries.size() + run];
        ASSERT_FALSE(replies.empty());
        EXPECT_EQ(replies[0], "E !") << "execution " << run + 1;
        EXPECT_EQ(firstIntegers(replies), rebound[run]) << "execution " << run + 1;
    }
    // The log shows the native statements the library ran.
    const std::vector<std::string> native = starting(lines, "SELECT ");
    auto shown = [&](const std::string &piece) {
        for (const std::string &line : native)
            if (line.find(piece) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(shown(" WHERE ((t1.c0>=2) AND (t1.c0<=4))") || shown("t1.c0>=2")) << "a pushed filter";
    EXPECT_TRUE(shown("'O''Neil'")) << "a quoted literal, its quote doubled";
    EXPECT_TRUE(shown(" GROUP BY ")) << "a pushed group";
    EXPECT_TRUE(shown(" JOIN ")) << "a pushed join";
    EXPECT_TRUE(shown(" UNION ")) << "a pushed union";
    EXPECT_TRUE(shown("?")) << "a bound parameter";
    EXPECT_TRUE(shown("WHERE t1.c1=? AND (t1.c0>102)") || shown("WHERE (t1.c0>102) AND t1.c1=?"))
        << "an outer column bound";
    EXPECT_TRUE(shown("EXISTS(SELECT t2.c13_1,t2.c13_2 FROM")) << "a subquery's array column in another statement";
    EXPECT_EQ(run("", false), alone) << "the msqlite process";
}

TEST_F(InprocNative, EachCapabilityOffGivesTheSameRows) {
    const auto all = run("");
    for (const char *off :
         {",derived=no", ",crossjoin=no", ",fulljoin=no", ",isnullcols=yes", ",subqagg=no", ",rawpad=yes"})
        EXPECT_EQ(run(off), all) << off;
}

// The products' multi-language title (the data languages en_US and nl_NL; de_DE is
// hidden): language 0 is the table's own column, nl_NL comes from its language view,
// joined only when the statement uses it.
const std::vector<std::string> kLanguageQueries = {
    "SELECT prdno, title FROM pxprd020 WHERE title = 'Table' OR qty = 0 ORDER BY prdno",
    "SELECT prdno FROM pxprd020 WHERE title = 'O''Hara'",
    "SELECT prdno, ML_ONE_LANG(title, 'nl_NL') FROM pxprd020 WHERE ML_ONE_LANG(title, 'nl_NL') = 'Stoel' "
    "ORDER BY prdno",
    "SELECT prdno FROM pxprd020 WHERE ML_ONE_LANG(title, 'nl_NL') <> ML_ONE_LANG(title, 'en_US') ORDER BY prdno",
    "SELECT qty, COUNT(*) FROM pxprd020 WHERE ML_ONE_LANG(title, 'nl_NL') <> 'Lamp' GROUP BY qty ORDER BY qty",
    "SELECT prdno FROM pxprd020 p WHERE EXISTS (SELECT * FROM pxprd020 q WHERE q.prdno < p.prdno AND "
    "ML_ONE_LANG(q.title, 'nl_NL') = ML_ONE_LANG(p.title, 'nl_NL')) ORDER BY prdno",
    // Joins carry the multi-language column through their rows.
    "SELECT p.prdno, p.title, c.cusno FROM pxprd020 p JOIN pxcus010 c ON c.cusno = p.prdno ORDER BY p.prdno",
    "SELECT c.cusno, ML_ONE_LANG(p.title, 'nl_NL') FROM pxcus010 c LEFT JOIN pxprd020 p ON p.prdno = c.cusno "
    "ORDER BY c.cusno",
    // Grouped by the text of the session's language (en_US), HAVING on a count and on the key.
    "SELECT title, COUNT(*), SUM(qty) FROM pxprd020 GROUP BY title ORDER BY title",
    "SELECT title, COUNT(*) FROM pxprd020 WHERE qty > 0 GROUP BY title HAVING SUM(qty) > 2",
    "SELECT title, qty, COUNT(*) FROM pxprd020 WHERE ML_ONE_LANG(title, 'nl_NL') <> 'Lamp' GROUP BY title, qty "
    "HAVING title <> 'Desk' ORDER BY 2, 1 DESC",
    "SELECT p.title, COUNT(*) FROM pxcus010 c LEFT JOIN pxprd020 p ON p.prdno = c.cusno + 2 GROUP BY p.title "
    "ORDER BY p.title",
};

TEST_F(InprocNative, MultiLanguageColumnsJoinTheirUsedLanguages) {
    const auto alone = runEach(kLanguageQueries, ",push=none");
    const auto pushed = runEach(kLanguageQueries, "");
    ASSERT_EQ(pushed.size(), alone.size());
    for (size_t i = 0; i < pushed.size(); ++i) {
        EXPECT_EQ(pushed[i], alone[i]) << kLanguageQueries[i];
        ASSERT_FALSE(alone[i].empty());
        EXPECT_EQ(alone[i][0], "E !") << kLanguageQueries[i];
    }
    const auto having =
        std::find(kLanguageQueries.begin(), kLanguageQueries.end(),
                  "SELECT title, COUNT(*) FROM pxprd020 WHERE qty > 0 GROUP BY title HAVING SUM(qty) > 2");
    ASSERT_NE(having, kLanguageQueries.end());
    EXPECT_EQ(alone[having - kLanguageQueries.begin()],
              (std::vector<std::string>{
                  "E !", "F : : s\"Desk\" : i:1 . : : s\"Lamp\" : i:1 . : : s\"Table\" : i:1 . . , ! b:t"}))
        << "one group per title text";
    const std::vector<std::string> native = starting(lines, "SELECT ");
    auto shown = [&](const std::string &piece, const std::string &absent) {
        for (const std::string &line : native)
            if (line.find(piece) != std::string::npos && (absent.empty() || line.find(absent) == std::string::npos))
                return true;
        return false;
    };
    EXPECT_TRUE(shown("s_nl_NL_t1.c2", "")) << "the language used is joined";
    EXPECT_TRUE(shown("pxprd020", " JOIN ")) << "a statement of language 0 alone joins no language";
    EXPECT_FALSE(shown("s_en_US_", "")) << "language 0 is never joined";
    EXPECT_EQ(runEach(kLanguageQueries, "", false), alone) << "the msqlite process";
}

}  // namespace
