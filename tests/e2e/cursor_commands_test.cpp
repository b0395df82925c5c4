// Execute, Fetch and Break through zamo over the sample installation: the answers that need
// no rows (unreadable parameter texts, unbound parameters, company numbers, time-outs, calls
// out of sequence), and the client's table of a batch.
#include "sample_copy.h"
#include "zamo_e2e.h"

using namespace zamo_client;

namespace {

// Drives a running zamo through the fixture: SetUp logs on and opens session 1, prepare turns a
// query into a statement id, and request sends one encoded command and returns its answer as a
// line of text to compare. Requests and answers alternate over a single decoder, so an answer must
// be read to its end before the next command goes out. The client test at the end does without the
// fixture and compares the text printed for a script.
class CursorCommands : public testing::Test {
protected:
    void SetUp() override {
        zamo_ = e2e::startZamo({}, installation_.environment("clerk"));
        decoder_ = std::make_unique<ReplyDecoder>(*zamo_);
        ASSERT_EQ(request(initRequest("")).substr(0, 3), "I !");
        // prepare() passes the session number 1 as a constant, so the test body must not run with
        // any other.
        ASSERT_EQ(request(startSessionRequest("main")), "S ! i:1");
    }
    // Fits commands that get a complete answer; where zamo ends instead, the tests send directly
    // and use readToEnd.
    std::string request(const std::string &bytes) {
        zamo_->send(bytes);
        return decoder_->describeReply();
    }
    // A refused statement gives id 0 and a test failure, and the closing ';' is read in both cases
    // so that the next answer starts cleanly.
    std::int32_t prepare(const std::string &text) {
        zamo_->send(prepareRequest(1, text));
        e2e::Reply reply = e2e::readReplyHead(*decoder_);
        EXPECT_TRUE(reply.success) << text << ": " << reply.error.message;
        std::int32_t id = reply.success ? decoder_->readInteger() : 0;
        decoder_->expect(';', "end of reply");
        return id;
    }
    // Members are destroyed in reverse order: the decoder built on the process goes first, then
    // the process, then the installation it was started on.
    e2e::Installation installation_;
    std::unique_ptr<ZamoProcess> zamo_;
    std::unique_ptr<ReplyDecoder> decoder_;
};

TEST_F(CursorCommands, UnreadableParameterTextsAreAnsweredByType) {
    const std::int32_t id = prepare("SELECT cusno FROM pxcus010 WHERE since = ? AND rcd_utc = ? AND note = ?");
    // Values pair a zero-based parameter number with its text. Texts are checked before missing
    // parameters: a bad text for 0 is reported although 1 and 2 are unbound. The unbound message
    // counts from one, so the missing index 2 is named as number 3.
    struct Case {
        std::vector<ParameterValue> values;
        const char *answer;
    } cases[] = {
        {{{0, "01/02/2006"}}, "E ? 42I24 205 \"Invalid date value '01/02/2006'\""},
        {{{0, "2006-02-30"}}, "E ? 42I24 205 \"Invalid date value '2006-02-30'\""},
        {{{1, "2006-13-01 00:00:00"}}, "E ? 42I78 205 \"Invalid time stamp value '2006-13-01 00:00:00'\""},
        {{{1, "1960-01-01"}}, "E ? 42I78 205 \"Invalid time stamp value '1960-01-01'\""},
        {{{2, "0A1G"}}, "E ? 22018 205 \"Invalid raw value '0A1G'\""},
        // Parameter 1 before 0 in the request: 0 is bound first.
        {{{1, "2006-13-01"}, {0, "x"}}, "E ? 42I24 205 \"Invalid date value 'x'\""},
        {{{0, "2006-01-02"}, {5, "1"}}, "E ? HYS02 0 \"Invalid parameter number 5\""},
        // Readable texts of every type, one left unbound.
        {{{0, "2006-01-02"}, {1, "2006-07-01 12:00:00"}}, "E ? HYS05 0 \"Parameter number 3 not bound before exec\""},
    };
    // All cases share one statement id: a refused Execute must leave the statement usable.
    for (const Case &c : cases) EXPECT_EQ(request(executeRequest(id, c.values)), c.answer);
    zamo_->send(exitRequest());
    EXPECT_EQ(zamo_->readToEnd(), "X!;");
    EXPECT_TRUE(zamo_->wait().exitedWith(0));
}

TEST_F(CursorCommands, RefusalsBeforeAnyRowIsRead) {
    // A named parameter is reported as 'low' when unbound, where a '?' is reported by its number.
    const std::int32_t id = prepare("SELECT cusno, name FROM pxcus010 WHERE cusno > :low");
    EXPECT_EQ(request(executeRequest(id)), "E ? HYS05 0 \"Parameter 'low' not bound before exec\"");
    // Parameter 0 is bound from here on, so the refusal can come from the company number or the
    // time-out alone.
    EXPECT_EQ(request(executeRequest(id, {{0, "1"}}, 1000)), "E ? HYS00 0 \"Invalid company number 1000\"");
    EXPECT_EQ(request(executeRequest(id, {{0, "1"}}, -1)), "E ? HYS00 0 \"Invalid company number -1\"");
    EXPECT_EQ(request(executeRequest(id, {{0, "1"}}, 1, -5)), "E ? HYS04 0 \"Invalid time out value -5\"");
    // No Execute has succeeded, so no cursor is open. Fetch still sends the frame of an empty
    // batch, ". ,", ahead of its error; Break has no such frame.
    EXPECT_EQ(request(fetchRequest(id)), "F . , ? HY010 0 \"Function sequence error - Fetch called out of sequence\"");
    EXPECT_EQ(request(breakRequest(id)), "B ? HY010 0 \"Function sequence error - Break called out of sequence\"");
    EXPECT_EQ(request(closeStatementRequest(id)), "C !");
    // Execute of an unknown statement ends the loop, as the other statement commands do.
    zamo_->send(executeRequest(id, {{0, "1"}}));
    // The echoed command letter is all that comes out, without mark or ';', which is why the raw
    // output is read here.
    EXPECT_EQ(zamo_->readToEnd(), "E");
    EXPECT_TRUE(zamo_->wait().exitedWith(1));
    EXPECT_NE(zamo_->standardError().find("api exception while executing command 'E'"), std::string::npos);
}

// The client's script lines: execute with its settings after "--", fetch printed as a
// table under Describe's column names, and break.
TEST(ClientCursorLines, PrintTheAnswersAndAnEmptyTable) {
    e2e::Installation installation;
    e2e::Run run = e2e::runClient(
        "init\nstart main\nprepare 1 SELECT cusno, name FROM pxcus010 WHERE cusno > ?\n"
        "execute 1 - -- company 1000\nexecute 1 \"company\" -- timeout -2\nfetch 1 all\n"
        "break 1\nexit\n",
        installation.environment("clerk"));
    EXPECT_TRUE(run.status.exitedWith(0)) << run.standardError;
    const std::string &output = run.output;
    // Comparison starts at Prepare's answer, leaving out what Init and the session print.
    const std::size_t tail = output.find("P ! i:1\n");
    ASSERT_NE(tail, std::string::npos) << output;
    // With no rows the column widths come from the names: "cusno" has 5 characters and gets 7
    // dashes with its padding. The table is printed even though the fetch ends in an error.
    EXPECT_EQ(output.substr(tail),
              "P ! i:1\n"
              "E ? HYS00 0 \"Invalid company number 1000\"\n"
              "E ? HYS04 0 \"Invalid time out value -2\"\n"
              "┌───────┬──────┐\n"
              "│ cusno │ name │\n"
              "├───────┼──────┤\n"
              "└───────┴──────┘\n"
              "(0 rows)\n"
              "F ? HY010 0 \"Function sequence error - Fetch called out of sequence\"\n"
              "B ? HY010 0 \"Function sequence error - Break called out of sequence\"\n"
              "X !\n"
              "zamo exit status 0\n");
}

}  // namespace
