// Prepare, Describe and Close through zamo over the sample dictionary: the answers byte for
// byte, errors as the statement layer records them, and an unknown statement id.
#include <fstream>

#include "describe_answer.h"
#include "sample_copy.h"
#include "zamo_e2e.h"

using namespace zamo_client;

namespace {

// Checks Prepare, Describe and Close over sessions of a zamo process run as clerk on a sample
// installation. The set-up starts the process, ties a decoder to it and completes Init; the
// helpers then send one request and read its one reply before the next goes out, which keeps
// requests and answers in step on the shared stream. Process and decoder belong together, so a
// test that starts another zamo must replace both. An unknown id ends the process, so such a check
// comes last in its test or is followed by a new start.
class StatementCommands : public testing::Test {
protected:
    void SetUp() override {
        zamo_ = e2e::startZamo({}, installation_.environment("clerk"));
        decoder_ = std::make_unique<ReplyDecoder>(*zamo_);
        zamo_->send(initRequest(""));
        ASSERT_EQ(decoder_->describeReply().substr(0, 3), "I !");
    }
    // The id follows the reply head as an element of its own, so the closing byte has to be
    // consumed here before the next reply can be decoded.
    std::int32_t startSession(const std::string &options = "") {
        zamo_->send(startSessionRequest("main", options));
        e2e::Reply reply = e2e::readReplyHead(*decoder_);
        EXPECT_TRUE(reply.success);
        std::int32_t id = decoder_->readInteger();
        decoder_->expect(';', "end of reply");
        return id;
    }
    // The statement id, or 0 with the error in *error.
    std::int32_t prepare(std::int32_t session, const std::string &text, ErrorAnswer *error = nullptr) {
        zamo_->send(prepareRequest(session, text));
        e2e::Reply reply = e2e::readReplyHead(*decoder_);
        // An error has been read in full with the reply head, so on both paths only the closing
        // byte is left; the id is there to read only on success.
        std::int32_t id = reply.success ? decoder_->readInteger() : 0;
        decoder_->expect(';', "end of reply");
        if (error) *error = reply.error;
        return id;
    }
    std::string request(const std::string &bytes) {
        zamo_->send(bytes);
        return decoder_->describeReply();
    }
    std::string describe(std::int32_t id) {
        zamo_->send(describeRequest(id));
        return describeDescribeReply(*decoder_);
    }
    // Members are destroyed in reverse order, so the decoder goes before the process it reads
    // from, and the process before the installation it runs on.
    e2e::Installation installation_;
    std::unique_ptr<ZamoProcess> zamo_;
    std::unique_ptr<ReplyDecoder> decoder_;
};

TEST_F(StatementCommands, PrepareDescribeAndClose) {
    std::int32_t session = startSession();
    std::int32_t id = prepare(session, "SELECT cusno, name, phones, note FROM pxcus010 AS SET WITH :n ROWS");
    ASSERT_GT(id, 0);
    // Columns: name, type letters, a length for strings and raw, the array depth first.
    RequestEncoder expected;
    // The answer starts with the echoed command letter and the success mark; each column then
    // opens with ':' and carries its name, its type and one absent element.
    expected.character('D').character('!');
    expected.character(':').string("cusno").comma().character('i').comma().absent();
    expected.character(':').string("name").comma().character('s').character('+').integer(30).comma().absent();
    // phones is an array of depth 2 over strings of 30, written a, 2, s, +, 30; a plain string
    // such as name starts at the s.
    expected.character(':').string("phones").comma().character('a').integer(2).character('s').character('+');
    expected.integer(30).comma().absent();
    expected.character(':').string("note").comma().character('w').character('+').integer(8).comma().absent();
    // The first '.' closes the columns; the list after the comma holds one integer parameter, the
    // :n of AS SET WITH.
    expected.character('.').comma().character(':').character('i').character('.').end();
    zamo_->send(describeRequest(id));
    // The bytes are taken from the process itself, past the decoder, which works because the reply
    // before was consumed up to its closing byte. Reading exactly the expected count leaves the
    // stream ready for the answer to Close.
    EXPECT_EQ(printableBytes(zamo_->read(expected.data().size())), printableBytes(expected.data()));
    EXPECT_EQ(request(closeStatementRequest(id)), "C !");
    std::int32_t next = prepare(session, "SELECT ordno, price, qty FROM pxord400 WHERE cusno = :c AND qty > 1");
    // Closing a statement does not free its id for the next one: the count goes on.
    EXPECT_EQ(next, id + 1);
    // One parameter; its type is what the comparison with the column derives.
    std::string layout = describe(next);
    // The last character, the parameter's type letter, is cut off, so this check fixes everything
    // but that letter.
    EXPECT_EQ(layout.substr(0, layout.size() - 1), "D ! columns: \"ordno\" i \"price\" r \"qty\" i; parameters: ")
        << layout;
    zamo_->send(exitRequest());
    EXPECT_EQ(zamo_->readToEnd(), "X!;");
    EXPECT_TRUE(zamo_->wait().exitedWith(0));
}

// Grouping, unions, subqueries, CASE, joins, derived tables and UPDATE prepare through
// zamo; Describe tells the client the result columns and the parameters each form derives.
TEST_F(StatementCommands, QueryFormsPrepareAndDescribe) {
    std::int32_t session = startSession();
    // The parameter letters depend on the use: :q assigned to the integer qty gives i, :o compared
    // with the integer ordno gives r, and :n after LIKE gives s. MAX(name) has an empty column
    // name and shows - where name alone shows 30.
    struct Case {
        const char *text;
        const char *describe;
    } cases[] = {
        {"SELECT cusno, COUNT(*) AS n, MAX(name) FROM pxcus010 GROUP BY cusno HAVING COUNT(*) > :m",
         "D ! columns: \"cusno\" i \"n\" i \"\" s(-); parameters: r"},
        {"SELECT cusno FROM pxcus010 UNION SELECT cusno FROM pxord400 ORDER BY 1",
         "D ! columns: \"cusno\" i; parameters:"},
        {"SELECT name FROM pxcus010 c WHERE EXISTS (SELECT ordno FROM pxord400 o WHERE o.cusno = c.cusno)",
         "D ! columns: \"name\" s(30); parameters:"},
        {"SELECT CASE WHEN qty > 1 THEN price ELSE 0 END AS p, (SELECT MAX(qty) FROM pxord400) FROM pxord400",
         "D ! columns: \"p\" r \"\" i; parameters:"},
        {"SELECT c.name, o.ordno, o.price FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno WHERE o.qty > :q",
         "D ! columns: \"name\" s(30) \"ordno\" i \"price\" r; parameters: r"},
        {"SELECT x.cusno, x.n FROM (SELECT cusno, COUNT(*) AS n FROM pxord400 GROUP BY cusno) x",
         "D ! columns: \"cusno\" i \"n\" i; parameters:"},
        {"UPDATE pxord400 SET qty = :q WHERE ordno = :o", "D ! columns:; parameters: i r"},
        {"UPDATE pxord400 SET qty = 1 WHERE cusno IN (SELECT cusno FROM pxcus010 WHERE name LIKE :n)",
         "D ! columns:; parameters: s"},
    };
    for (const Case &c : cases) {
        std::int32_t id = prepare(session, c.text);
        ASSERT_GT(id, 0) << c.text;
        std::string layout = describe(id);
        EXPECT_EQ(layout, c.describe) << c.text;
        EXPECT_EQ(request(closeStatementRequest(id)), "C !");
    }
    ErrorAnswer error;
    // Two columns against one are refused at Prepare already. The 0 cannot be mistaken for a
    // statement, since the ids handed out are expected above 0.
    EXPECT_EQ(prepare(session, "SELECT cusno, name FROM pxcus010 UNION SELECT cusno FROM pxord400", &error), 0);
    EXPECT_EQ(error.sqlState, "42I71");
    EXPECT_EQ(error.message, "Queries in UNION have different number of result columns");
}

TEST_F(StatementCommands, ErrorsAreTheStatementsRecord) {
    std::int32_t session = startSession();
    struct Case {
        const char *text;
        const char *state;
        const char *message;
    } cases[] = {
        {"SELECT cusno FROM", "42I46", ""},
        {"SELECT cusno FROM pxcus010\nWHERE\nAND", "42I00", "Unexpected token 'AND'"},
        {"SELECT x FROM nosuch", "42I04", "Unknown table 'nosuch'"},
        // The command server prepares in ANSI mode.
        {"DELETE FROM pxord400 WHERE cusno REFERS TO pxcus010", "42I82",
         "REFERS TO predicate is not allowed in parse mode 'ansi'."},
    };
    for (const Case &c : cases) {
        ErrorAnswer error;
        EXPECT_EQ(prepare(session, c.text, &error), 0) << c.text;
        EXPECT_EQ(error.sqlState, c.state) << c.text;
        // An empty message in the table means that only the state is compared for that case.
        if (*c.message) {
            EXPECT_EQ(error.message, c.message) << c.text;
        }
    }
    // A failed Prepare leaves nothing behind: its id is unknown, which ends the loop.
    zamo_->send(describeRequest(1));
    // The command letter is echoed, but neither ! nor ? follows it; the reason goes to standard
    // error and the status is 1.
    EXPECT_EQ(zamo_->readToEnd(), "D");
    EXPECT_TRUE(zamo_->wait().exitedWith(1));
    EXPECT_NE(zamo_->standardError().find("api exception while executing command 'D'"), std::string::npos);
}

TEST_F(StatementCommands, StoppingTheSessionClosesItsStatements) {
    std::int32_t session = startSession();
    // The second session is the control: stopping the first must leave this one's statement
    // usable.
    std::int32_t other = startSession();
    std::int32_t closed = prepare(session, "SELECT cusno FROM pxcus010");
    std::int32_t open = prepare(other, "SELECT cusno FROM pxcus010");
    ASSERT_GT(closed, 0);
    EXPECT_EQ(request(stopSessionRequest(session)), "$ !");
    // The statement stays in zamo's table, closed by the statement layer.
    EXPECT_EQ(describe(closed), "D ? HY010 0 \"Function sequence error - NumResultCols called out of sequence\"");
    EXPECT_EQ(describe(open), "D ! columns: \"cusno\" i; parameters:");
    // Close still succeeds for the statement that went down with its session, because its id is
    // still known; an unknown id would have ended zamo.
    EXPECT_EQ(request(closeStatementRequest(closed)), "C !");
}

TEST_F(StatementCommands, UnknownIdsEndTheLoopAfterLogOff) {
    struct Case {
        std::string request;
        char command;
    } cases[] = {{closeStatementRequest(99), 'C'},
                 {describeRequest(-1), 'D'},
                 {prepareRequest(77, "SELECT cusno FROM pxcus010"), 'P'}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        // Each case ends its process, so SetUp is called by hand for a new zamo and decoder; the
        // first round replaces the pair the framework has just set up.
        SetUp();
        // With a session running, what zamo rejects is the id and not the lack of a session.
        startSession();
        zamo_->send(c.request);
        EXPECT_EQ(zamo_->readToEnd(), std::string(1, c.command));
        EXPECT_TRUE(zamo_->wait().exitedWith(1));
    }
}

TEST_F(StatementCommands, LocalTimeOptionGivesItsPrepareMode) {
    std::string traceFile = installation_.root() + "/tmp/zamo.trace";
    // The zamo from SetUp was started without -t, so process and decoder are both replaced and
    // Init is sent again.
    zamo_ = e2e::startZamo({"-t", traceFile}, installation_.environment("clerk"));
    decoder_ = std::make_unique<ReplyDecoder>(*zamo_);
    zamo_->send(initRequest(""));
    decoder_->describeReply();
    std::int32_t utc = startSession("OPTLOCALTIME=0");
    std::int32_t local = startSession("OPTLOCALTIME=1");
    EXPECT_GT(prepare(utc, "SELECT cusno FROM pxcus010"), 0);
    EXPECT_GT(prepare(local, "SELECT cusno FROM pxcus010"), 0);
    zamo_->send(exitRequest());
    // The process has to end before the file is read, or the last trace lines might not be in it
    // yet.
    zamo_->readToEnd();
    zamo_->wait();
    std::ifstream in(traceFile);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("session " + std::to_string(utc) + " prepareMode 976"), std::string::npos) << text;
    EXPECT_NE(text.find("session " + std::to_string(local) + " prepareMode 720"), std::string::npos) << text;
    // 26 is the length of the statement text: 6 + 1 + 5 + 1 + 4 + 1 + 8.
    EXPECT_NE(text.find("Prepare 26 chars 'SELECT cusno FROM pxcus010'"), std::string::npos) << text;
}

}  // namespace
