// Execute, Fetch and Break through the command loop over an in-memory table: batches of
// rds_full rows, parameter texts bound by their declared types, the statement layer's
// refusals as answers, and failures of a cursor's break that leave the loop running.
#include <gtest/gtest.h>

#include <cstring>

#include <memory>
#include <string>
#include <vector>

#include "al_1/user_info.h"
#include "protocol_fixture.h"
#include "reply_decoder.h"
#include "request_encoder.h"
#include "sql/Common/SQLRuntimeServices.h"
#include "sql/Exception/SQLExKFXError.h"
#include "sql/Roles/SQLRolesMgr.h"
#include "sql/RowSource/tests/SQLRSMemFetch.h"
#include "sql/Schema/tests/SQLDictionaryDouble.h"
#include "sql/Statement/SQLStatement.h"
#include "tz/dates.h"
#include "tz/kelo_time.h"

using namespace zamo_client;

namespace {

// Sends prepare, execute, fetch, break and close requests through an application's command loop
// and compares the decoded replies. The fixture swaps the dictionary and the row source factory
// for in-memory doubles, queues requests, feeds them as one input and turns each reply into a line
// of text. Prepares have to be queued through prepared(), which predicts the statement id that
// later requests carry. The loop runs to the end of its input and cleans up there, so an
// application serves one run of requests. Process-wide settings changed for a test are put back in
// TearDown.
constexpr long long kNoonAmsterdamInUtc = 1151748000;  // 2006-07-01 10:00:00 UTC
constexpr long long kNoonAsUtc = 1151755200;           // 2006-07-01 12:00:00 UTC

// In these six entries the number before the closing nullptr is the running sum of the third
// numbers: 4 for a puts b at 4, and 10 for b puts d at 14. Changing one size shifts the columns
// after it.
constexpr SQLDDColumn colA{"a", 1, 4, 1, 0, 0, nullptr};
constexpr SQLDDColumn colB{"b", 6, 10, 1, 0, 4, nullptr};
constexpr SQLDDColumn colD{"d", 7, 4, 1, 0, 14, nullptr};
constexpr SQLDDColumn colTs{"ts", 8, 4, 1, 0, 18, nullptr};
constexpr SQLDDColumn colR{"r", 15, 4, 1, 0, 22, nullptr};
constexpr SQLDDColumn colX{"x", 5, 8, 1, 0, 26, nullptr};
// Same order as the first six columns of the in-memory table in SetUp; the 6 in tableT counts
// them.
constexpr const SQLDDColumn *const columns[] = {&colA, &colB, &colD, &colTs, &colR, &colX};
constexpr SQLDDTable tableT{"t", columns, 6, {nullptr, nullptr}, nullptr};

// A leaf whose break fails as a lost driver does.
class BrokenBreakFetch : public SQLRSMemFetch {
public:
    using SQLRSMemFetch::SQLRSMemFetch;

protected:
    // Only the break is replaced. Opening and fetching are inherited, so rows can still be read
    // from a cursor whose break has failed.
    void DoBreak() override { throw SQLExKFXError(522); }
};

class CursorCommands : public ProtocolTest {
protected:
    void SetUp() override {
        ProtocolTest::SetUp();
        // Saved before being overwritten, because user_info outlives the test.
        savedType_ = user_info.usertype;
        savedCompnr_ = user_info.compnr;
        user_info.usertype = 'S';  // no role restrictions
        user_info.compnr = 7;
        SQLRolesMgrExit();
        SQLStatement::ResetStaticsForTest();
        // The zone is one hour ahead of UTC and two in summer, so noon on 2006-07-01 is 10:00 UTC.
        // That is the gap of 7200 seconds between the two constants above.
        kelo_timezone_set("CET-1CEST,M3.5.0,M10.5.0/3");
        kelo_tzset();
        dictionary_.Table(tableT);
        table_->columns = {
            SQLColumnDescriptor("a", JSQL_INTEGER, TV_TRUE, 1),
            SQLColumnDescriptor("b", JSQL_STRING, 10, false, SQL_VARIANCE_VARIABLE, TV_TRUE, 1),
            SQLColumnDescriptor("d", JSQL_DATE, TV_TRUE, 1),
            SQLColumnDescriptor("ts", JSQL_TIMESTAMP, TV_TRUE, 1),
            SQLColumnDescriptor("r", JSQL_RAW, 4, false, SQL_VARIANCE_FIXED, TV_TRUE, 1),
            SQLColumnDescriptor("x", JSQL_REAL, TV_TRUE, 1),
            // Where the table's row time stamp would be; the engine puts 0 there.
            SQLColumnDescriptor("rcd_utc", JSQL_TIMESTAMP, TV_TRUE, 1),
        };
        table_->generatedCount = 12;
        // Makes each row from its zero-based index, so column a counts from 1. Single rows stand
        // out to give the searches one match: b is "one" in row 1, d is 2006-01-02 in row 2, ts is
        // the summer instant in row 3, and r ends in 0x10 in row 4. Column x is 1.5 times a, so
        // 4.5 means row 3.
        table_->generate = [](std::size_t i, SQLValueStore *v) {
            const int n = static_cast<int>(i) + 1;
            v[0].SetInteger(n);
            v[1].SetString(reinterpret_cast<const unsigned char *>(n == 1 ? "one" : "many"), n == 1 ? 3 : 4);
            v[2].SetDate(n == 2 ? date_to_num(2006, 1, 2) : date_to_num(2000, 1, n));
            v[3].SetTimestamp(n == 3 ? kNoonAmsterdamInUtc : 0);
            const unsigned char raw[2] = {0x0A, static_cast<unsigned char>(n == 4 ? 0x10 : 0)};
            v[4].SetRaw(raw, 2);
            v[5].SetReal(n * 1.5);
            v[6].SetNull();
        };
        // Keeps the previous creator for TearDown. The lambda reads breakFails_ whenever a leaf is
        // created, so a test may set it after SetUp. It also holds this, so it must be uninstalled
        // before the fixture goes away.
        previous_ =
            SQLRSFetchFactory::Install([this](const char *, int company, const SQLIndexHints *) -> SQLRSFetch * {
                companies_.push_back(company);
                if (breakFails_) return new BrokenBreakFetch(table_, SQLRSMemFetch::RefuseAll);
                return new SQLRSMemFetch(table_, SQLRSMemFetch::RefuseAll);
            });
        openTables();
        // A statement made here shows where the numbering stands, and the next one prepared gets
        // the number after it. Creating another statement before the first prepared() would put
        // every predicted id off by one.
        SQLStatement probe;
        nextId_ = static_cast<std::int32_t>(probe.GetId()) + 1;
    }
    void TearDown() override {
        SQLRSFetchFactory::Install(previous_);
        // Tests change rds_full in these shared values; fresh defaults keep one test's batch size
        // out of the next.
        SQLRuntime::ClientResources() = SQLRuntime::ClientResourceValues();
        SQLStatement::ResetStaticsForTest();
        user_info.usertype = savedType_;
        user_info.compnr = savedCompnr_;
        SQLRolesMgrExit();
        kelo_timezone_set("");
    }

    // What Init and StartSession would make: session 1 in UTC, session 2 with OPTLOCALTIME.
    void openTables() {
        app_->CreateTables();
        app_->AddSession(1, "");
        app_->AddSession(2, "OPTLOCALTIME=1");
    }
    // The id the next Prepare will get; prepared statements are numbered in order.
    std::int32_t prepared(int session, const std::string &text) {
        requests_.push_back(prepareRequest(session, text));
        // The count runs on when a test replaces its application, because statement numbers do not
        // start again with a new one.
        return nextId_++;
    }
    void send(const std::string &request) { requests_.push_back(request); }
    // Runs every request given so far through the command loop; one line per reply.
    std::vector<std::string> replies() {
        // Nothing runs before this point, so settings a test makes after queuing still apply to
        // all its requests. The queue is not emptied here: a second run in one test has to clear
        // requests_ first.
        std::string all;
        for (const std::string &request : requests_) all += request;
        feed(all);
        EXPECT_TRUE(app_->ProcessCommands());
        StringSource source(written());
        ReplyDecoder decoder(source);
        std::vector<std::string> lines;
        while (!source.atEnd()) lines.push_back(decoder.describeReply());
        return lines;
    }
    // The replies after those of the Prepare requests.
    std::vector<std::string> answers() {
        // Prepare replies are checked for success here and dropped, so a test lists only the
        // answers it is about and a failed Prepare is reported with its own line.
        std::vector<std::string> lines = replies();
        std::vector<std::string> rest;
        for (const std::string &line : lines)
            if (line.rfind("P ", 0) != 0)
                rest.push_back(line);
            else
                EXPECT_EQ(line.substr(0, 3), "P !") << line;
        return rest;
    }
    static std::string rows(const std::vector<int> &values, bool end) {
        // Rows of one integer column: {1, 2} with end set gives "F : : i:1 . : : i:2 . . , ! b:t",
        // and no rows give "F . , ! b:t".
        std::string text = "F";
        for (int v : values) text += " : : i:" + std::to_string(v) + " .";
        return text + " . , ! b:" + (end ? "t" : "f");
    }

    SQLDictionaryDouble dictionary_;
    std::shared_ptr<SQLMemTable> table_ = std::make_shared<SQLMemTable>();
    SQLRSFetchFactory::Creator previous_;
    // One entry for each leaf created, so comparing the whole list checks the company number and
    // also that just one leaf was made.
    std::vector<int> companies_;
    std::vector<std::string> requests_;
    std::int32_t nextId_ = 0;
    bool breakFails_ = false;
    char savedType_ = 0;
    short savedCompnr_ = 0;
};

TEST_F(CursorCommands, TwelveRowsComeInBatchesOfRdsFull) {
    SQLRuntime::ClientResources().rds_full = 5;
    std::int32_t id = prepared(1, "SELECT a FROM t");
    send(executeRequest(id));
    // Twelve rows at five a batch come as 5, 5 and 2. The short batch already carries the end
    // flag, and a fetch after it answers with an empty batch instead of an error.
    for (int i = 0; i < 4; ++i) send(fetchRequest(id));
    EXPECT_EQ(answers(), (std::vector<std::string>{"E !", rows({1, 2, 3, 4, 5}, false), rows({6, 7, 8, 9, 10}, false),
                                                   rows({11, 12}, true), rows({}, true)}));
    EXPECT_EQ(companies_, std::vector<int>{7});  // the user's company when none is sent
}

TEST_F(CursorCommands, AnRdsFullBelowOneFetchesOneRowAtATime) {
    table_->generatedCount = 2;
    SQLRuntime::ClientResources().rds_full = 0;
    std::int32_t id = prepared(1, "SELECT a FROM t");
    // Company 3 in the request takes precedence over the user's 7.
    send(executeRequest(id, {}, 3));
    // Two rows need three fetches: row 2 fills its batch of one before the end is noticed, so its
    // flag is still false and the third, empty batch reports the end.
    for (int i = 0; i < 3; ++i) send(fetchRequest(id));
    EXPECT_EQ(answers(), (std::vector<std::string>{"E !", rows({1}, false), rows({2}, false), rows({}, true)}));
    EXPECT_EQ(companies_, std::vector<int>{3});
}

// Each text is read by the declared type of its parameter; the row that comes back shows
// what was bound, an unreadable text is answered with its own error.
TEST_F(CursorCommands, ParameterTextsAreReadByTheirDeclaredType) {
    // Numbers are read from the front of the text and the rest is ignored: " +4 5" is 4, and
    // "60e-1 and more" is 6.0, the x of row 4. "0x1.8p1" would be 3.0 in hexadecimal and match row
    // 2, but it reads as 0 and matches nothing. "inf" also reads as 0, so x > ? is true for all
    // rows and the first batch comes back full.
    struct Case {
        int session;
        const char *where;
        // A date may follow other words and have one-digit parts, as in "on 2006-1-2". A raw text
        // with an odd number of digits is filled up with a zero, so "0A1" equals "0A10", while a
        // space inside is refused. A null value matches no row.
        std::vector<ParameterValue> values;
        std::string execute;
        // Empty when the execute is refused; then no fetch is sent or expected.
        std::string fetch;
    } cases[] = {
        {1, "a = ?", {{0, " -7x"}}, "E !", rows({}, true)},
        {1, "a = ?", {{0, " +4 5"}}, "E !", rows({4}, true)},
        {1, "b = ?", {{0, "one"}}, "E !", rows({1}, true)},
        {1, "a = ?", {{0, std::nullopt}}, "E !", rows({}, true)},
        {1, "d = ?", {{0, "on 2006-1-2"}}, "E !", rows({2}, true)},
        {1, "d = ?", {{0, "01/02/2006"}}, "E ? 42I24 205 \"Invalid date value '01/02/2006'\"", ""},
        {1, "ts = ?", {{0, "2006-07-01 10:00:00"}}, "E !", rows({3}, true)},
        {1, "ts = ?", {{0, "2006-07-01 12:00:00"}}, "E !", rows({}, true)},
        // OPTLOCALTIME: the text is wall time of the program's zone.
        {2, "ts = ?", {{0, "2006-07-01 12:00:00"}}, "E !", rows({3}, true)},
        {1,
         "ts = ?",
         {{0, "1969-12-31 23:59:59"}},
         "E ? 42I78 205 \"Invalid time stamp value '1969-12-31 23:59:59'\"",
         ""},
        {1, "ts = ?", {{0, "2006-13-01"}}, "E ? 42I78 205 \"Invalid time stamp value '2006-13-01'\"", ""},
        {1, "x = ?", {{0, " 4.5"}}, "E !", rows({3}, true)},
        {1, "x = ?", {{0, "60e-1 and more"}}, "E !", rows({4}, true)},
        {1, "x = ?", {{0, "0x1.8p1"}}, "E !", rows({}, true)},  // 0: no hexadecimal numbers
        {1, "x > ?", {{0, "inf"}}, "E !", rows({1, 2, 3, 4, 5}, false)},
        {1, "r = ?", {{0, "0A1"}}, "E !", rows({4}, true)},
        {1, "r = ?", {{0, "0a10"}}, "E !", rows({4}, true)},
        {1, "r = ?", {{0, "0A 1"}}, "E ? 22018 205 \"Invalid raw value '0A 1'\"", ""},
        // Parameter 1 before 0 in the request: 0 is bound first, so its error is the answer.
        {1, "d = ? AND ts = ?", {{1, "2006-13-01"}, {0, "x"}}, "E ? 42I24 205 \"Invalid date value 'x'\"", ""},
        {1, "a = ? AND b = ?", {{1, "many"}, {0, "5"}}, "E !", rows({5}, true)},
        {1, "a = ?", {{1, "5"}}, "E ? HYS02 0 \"Invalid parameter number 1\"", ""},
    };
    for (const Case &c : cases) {
        // replies() sends the whole queue, so the requests of the case before must go first.
        requests_.clear();
        std::int32_t id = prepared(c.session, std::string("SELECT a FROM t WHERE ") + c.where);
        send(executeRequest(id, c.values));
        if (!c.fetch.empty()) send(fetchRequest(id));
        std::vector<std::string> expected{c.execute};
        if (!c.fetch.empty()) expected.push_back(c.fetch);
        // The failure message reads values[0], so a case needs at least one value.
        EXPECT_EQ(answers(), expected) << c.where << " " << (c.values[0].utf8 ? *c.values[0].utf8 : "-");
        // The loop cleaned up at end of input: a fresh application for the next case.
        app_ = std::make_unique<Application>("zamo");
        // A new file for each case, so that what is read back holds only its own replies. The
        // sessions belonged to the replaced application and have to be opened again too.
        out_ = std::tmpfile();
        app_->Output().SetOutputFile(out_);
        openTables();
    }
}

TEST_F(CursorCommands, LocalTimeGoesBackOutAsWallTime) {
    std::int32_t local = prepared(2, "SELECT ts FROM t WHERE a = 3");
    std::int32_t utc = prepared(1, "SELECT ts FROM t WHERE a = 3");
    // Both cursors read the same row 3. Session 2 sends the instant moved by the two summer hours,
    // 1151748000 + 7200 = 1151755200, which is local noon written as if it were UTC; session 1
    // sends it unmoved.
    send(executeRequest(local));
    send(fetchRequest(local));
    send(executeRequest(utc));
    send(fetchRequest(utc));
    EXPECT_EQ(answers(),
              (std::vector<std::string>{"E !", "F : : u:" + std::to_string(kNoonAsUtc) + " . . , ! b:t", "E !",
                                        "F : : u:" + std::to_string(kNoonAmsterdamInUtc) + " . . , ! b:t"}));
}

TEST_F(CursorCommands, RefusalsOfTheStatementLayerAreAnswered) {
    std::int32_t id = prepared(1, "SELECT a FROM t WHERE a > ?");
    std::int32_t limited = prepared(1, "SELECT a FROM t AS SET WITH :n ROWS");
    // The order of the requests matters, as each answer depends on the state the one before left.
    // Here no cursor is open yet, so both fetch and break are out of sequence.
    send(fetchRequest(id));
    send(breakRequest(id));
    // Three executes are refused in turn, for a missing value, a company number and a time out.
    // None of them opens a cursor, so the next one can still succeed.
    send(executeRequest(id));
    send(executeRequest(id, {{0, "10"}}, 1000));
    send(executeRequest(id, {{0, "10"}}, std::nullopt, -1));
    send(executeRequest(id, {{0, "10"}}, 0, 0));
    // The open cursor is what refuses this execute; after the break below, a fetch is out of
    // sequence again.
    send(executeRequest(id, {{0, "10"}}, 999));
    send(breakRequest(id));
    send(fetchRequest(id));
    // The row limit :n is bound as parameter 0. Zero is refused, and 2 ends the set after two of
    // the twelve rows with the end flag set.
    send(executeRequest(limited, {{0, "0"}}));
    send(executeRequest(limited, {{0, "2"}}));
    send(fetchRequest(limited));
    EXPECT_EQ(answers(), (std::vector<std::string>{
                             "F . , ? HY010 0 \"Function sequence error - Fetch called out of sequence\"",
                             "B ? HY010 0 \"Function sequence error - Break called out of sequence\"",
                             "E ? HYS05 0 \"Parameter number 1 not bound before exec\"",
                             "E ? HYS00 0 \"Invalid company number 1000\"",
                             "E ? HYS04 0 \"Invalid time out value -1\"",
                             "E !",
                             "E ? 24000 0 \"An open cursor is associated with the current statement\"",
                             "B !",
                             "F . , ? HY010 0 \"Function sequence error - Fetch called out of sequence\"",
                             "E ? QP050 0 \"Invalid maximum rows value 0\"",
                             "E !",
                             rows({1, 2}, true),
                         }));
}

TEST_F(CursorCommands, AValueThatCannotBeSentEndsTheBatchAfterTheRowsBeforeIt) {
    table_->generate = [](std::size_t i, SQLValueStore *v) {
        v[0].SetInteger(static_cast<int>(i) + 1);
        v[1].SetNull();
        // Only row 2 gets a day number past the last valid one; day 1 is 0001-01-01, as the
        // replies show.
        v[2].SetDate(i == 1 ? kLastDayNumber + 1 : 1);
        v[3].SetNull();
        v[4].SetNull();
        v[5].SetNull();
        v[6].SetNull();
    };
    std::int32_t id = prepared(1, "SELECT a, d FROM t");
    send(executeRequest(id));
    send(fetchRequest(id));
    // Fetching goes on behind the bad row: the first batch holds row 1 and the error, the second
    // starts at row 3 and is full with row 7. Row 2 itself is never sent.
    send(fetchRequest(id));
    EXPECT_EQ(answers(), (std::vector<std::string>{
                             "E !",
                             "F : : i:1 : d:0001-01-01 . . , ? 42I24 205 \"Invalid date number " +
                                 std::to_string(kLastDayNumber + 1) + "\"",
                             "F : : i:3 : d:0001-01-01 . : : i:4 : d:0001-01-01 . : : i:5 : d:0001-01-01 . : : i:6 : "
                             "d:0001-01-01 . : : i:7 : d:0001-01-01 . . , ! b:f"}));
}

// Texts are converted where they go in the reply: the bytes made room for by a text that
// does not convert are taken back with its row, and the rows before it stay whole.
TEST_F(CursorCommands, ATextThatDoesNotConvertEndsTheBatchAfterTheTextsBeforeIt) {
    table_->generate = [](std::size_t i, SQLValueStore *v) {
        // The four texts repeat and the third does not convert, so rows 3, 7 and 11 fail. The
        // first fetch therefore gives rows 1 and 2 before its error, and the second gives 4, 5 and
        // 6.
        static const char *const texts[] = {"", "abc", "\x9b", "z"};
        v[0].SetInteger(static_cast<int>(i) + 1);
        const char *text = texts[i % 4];
        v[1].SetString(reinterpret_cast<const unsigned char *>(text), static_cast<unsigned>(std::strlen(text)));
        for (int k = 2; k < 7; ++k) v[k].SetNull();
    };
    std::int32_t id = prepared(1, "SELECT b, a FROM t");
    send(executeRequest(id));
    send(fetchRequest(id));
    send(fetchRequest(id));
    const std::vector<std::string> lines = answers();
    // Stops the test here, since the lines are indexed below.
    ASSERT_EQ(lines.size(), 3u);
    // Compared only up to the return code, which comes from the converter.
    const std::string failed = " . . , ? 22000 205 \"Conversion from UXS to utf16 failed, ret = ";
    const std::string batches[] = {"F : : s\"\" : i:1 . : : s\"abc\" : i:2" + failed,
                                   "F : : s\"z\" : i:4 . : : s\"\" : i:5 . : : s\"abc\" : i:6" + failed};
    for (std::size_t k = 0; k < 2; ++k)
        EXPECT_EQ(lines[k + 1].substr(0, batches[k].size()), batches[k]) << lines[k + 1];
}

TEST_F(CursorCommands, AFailingBreakIsAnsweredAndTheLoopGoesOn) {
    breakFails_ = true;
    std::int32_t id = prepared(1, "SELECT a FROM t");
    std::int32_t other = prepared(1, "SELECT a FROM t");
    send(executeRequest(id));
    send(breakRequest(id));
    send(fetchRequest(id));
    send(closeStatementRequest(id));
    send(executeRequest(other));
    // The failures at Close and at the end of input appear only in the log. The capture ends while
    // the application still exists, so both messages must come from the command loop, not from its
    // destruction.
    testing::internal::CaptureStderr();
    std::vector<std::string> lines = answers();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "E !");
    EXPECT_EQ(lines[1].substr(0, 4), "B ? ");
    // The driver's error number reaches the client in the answer to the explicit break.
    EXPECT_NE(lines[1].find(" 522 "), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], rows({1, 2, 3, 4, 5}, false));  // the cursor is still open
    EXPECT_EQ(lines[3], "C !");                         // Close breaks it, and logs the failure
    EXPECT_EQ(lines[4], "E !");                         // end of input then closes this one the same way
    for (std::int32_t broken : {id, other})
        EXPECT_NE(log.find("Break of the open cursor of statement " + std::to_string(broken) + " failed: "),
                  std::string::npos)
            << log;
}

}  // namespace
