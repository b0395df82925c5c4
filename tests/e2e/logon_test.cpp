// Init's log-on against copies of the sample installation: the success answer of a super
// user and of a user with roles, each failure answer, and StartSession / StopSession.
#include <functional>
#include <fstream>

#include "sample_copy.h"
#include "zamo_e2e.h"

using namespace zamo_client;
using e2e::Installation;
using e2e::processUser;

namespace {

// One decoded answer to Init. The fields are filled only when the reply is a success; after an
// error they stay empty, so a test must check reply.success before it indexes them.
struct InitAnswer {
    e2e::Reply reply;
    std::vector<std::string> fields;  // release, language, package combination, user name
};

// Drives one zamo process at a time against a copy of the installation. All replies come through
// one stream, so each helper has to consume its reply up to the closing semicolon; one that
// stopped early would leave the rest for the next helper to misread. A test calls start, then
// init, then the session helpers, then exitCleanly, and reads the log last.
class LogOn : public testing::Test {
protected:
    // May be called again within a test. The process and its decoder are replaced together,
    // because a decoder reads from the process it was built on.
    void start(const std::string &user) {
        zamo_ = e2e::startZamo({}, installation_.environment(user));
        decoder_ = std::make_unique<ReplyDecoder>(*zamo_);
    }
    InitAnswer init() {
        zamo_->send(initRequest(""));
        InitAnswer answer;
        answer.reply = e2e::readReplyHead(*decoder_);
        // A success carries four strings with three commas, so the separator is expected before
        // each string but the first. An error carries none of them and goes straight to the
        // semicolon.
        if (answer.reply.success)
            for (int i = 0; i < 4; ++i) {
                if (i) decoder_->expect(',', "separator");
                answer.fields.push_back(decoder_->readString());
            }
        decoder_->expect(';', "end of reply");
        return answer;
    }
    e2e::Reply startSession(const std::string &name, const std::string &options, std::int32_t *id) {
        zamo_->send(startSessionRequest(name, options));
        e2e::Reply reply = e2e::readReplyHead(*decoder_);
        // The id is written on success only; after a refused start the caller's variable keeps its
        // old value.
        if (reply.success) *id = decoder_->readInteger();
        decoder_->expect(';', "end of reply");
        return reply;
    }
    e2e::Reply stopSession(std::int32_t id) {
        zamo_->send(stopSessionRequest(id));
        e2e::Reply reply = e2e::readReplyHead(*decoder_);
        decoder_->expect(';', "end of reply");
        return reply;
    }
    void exitCleanly() {
        zamo_->send(exitRequest());
        // The rest of the output is compared as a whole, so anything zamo writes after the Exit
        // reply fails the test too.
        EXPECT_EQ(zamo_->readToEnd(), "X!;");
        EXPECT_TRUE(zamo_->wait().exitedWith(0));
    }
    // Reads the file anew at each call. The tests call it after exitCleanly, when the process has
    // ended and can add no more lines.
    std::string log() const {
        std::ifstream in(installation_.root() + "/log/log.zamo");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Members are destroyed in reverse order: the decoder before the process it reads, and the
    // process before the installation copy it works on.
    Installation installation_;
    std::unique_ptr<ZamoProcess> zamo_;
    std::unique_ptr<ReplyDecoder> decoder_;
};

TEST_F(LogOn, SuperUserAndUserWithRolesGetTheirFields) {
    // Both users log on to the same installation copy, each with a process of its own.
    for (const char *user : {"admin", "clerk"}) {
        start(user);
        InitAnswer answer = init();
        ASSERT_TRUE(answer.reply.success) << answer.reply.error.message;
        ASSERT_EQ(answer.fields.size(), 4u);
        // rfind from position 0 can match only at the start: it gives 0 for a text that begins
        // with the prefix and npos otherwise. What follows the prefix is left open.
        EXPECT_EQ(answer.fields[0].rfind("zamo ", 0), 0u) << answer.fields[0];
        EXPECT_EQ(answer.fields[1], "2");
        EXPECT_EQ(answer.fields[2], "std");
        EXPECT_EQ(answer.fields[3], user);
        exitCleanly();
    }
}

TEST_F(LogOn, FailuresAnswerTheConnectionFailure) {
    // A case is a user, one change to the installation and a text the log must then hold. The
    // client gets the same answer in each case, so only the log tells the causes apart.
    struct Case {
        const char *name, *user;
        std::function<void(Installation &)> change;
        const char *logged;
    } cases[] = {
        {"unknown user", "nobody", [](Installation &) {}, "User file for user 'nobody' does not exist"},
        {"no tools release", "clerk", [](Installation &i) { i.remove("tools"); },
         "Could not determine development tools version"},
        {"broken role line", "clerk", [](Installation &i) { i.append("lib/roles/db/a/audit", "kqaud:12:R\n"); },
         "Corrupt rolefile 'audit'"},
        {"wrong letter", "clerk", [](Installation &i) { i.append("lib/roles/db/c/clerk", "pxord400:*:X\n"); },
         "'pxord400:*:X'"},
        {"field of no column", "clerk",
         [](Installation &i) { i.append("lib/roles/db/c/clerk", "pxcus010.nosuch:*:R\n"); },
         "Permission for unknown column nosuch in table pxcus010"},
        {"role names another", "clerk",
         [](Installation &i) { i.replace("lib/roles/db/a/audit", "other\nkqaud:*:R\n"); }, "Corrupt rolefile 'audit'"},
        {"no roles", "clerk",
         [](Installation &i) { i.replace("lib/user/u/uclerk", "usertype: U\nunixuser: " + processUser() + "\n"); },
         "There are no roles specified in your userfile"},
        {"broken audit columns", "clerk", [](Installation &i) { i.replace("lib/audit_cols", "pxord400:*:Q\n"); },
         "Error in processing $QVE/lib/audit_cols file at line #1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case spoils a copy of its own, so that no change reaches the next case. The process
        // must have ended before this copy goes out of scope, which exitCleanly sees to.
        Installation installation;
        c.change(installation);
        zamo_ = e2e::startZamo({}, installation.environment(c.user));
        decoder_ = std::make_unique<ReplyDecoder>(*zamo_);
        InitAnswer answer = init();
        EXPECT_FALSE(answer.reply.success);
        EXPECT_EQ(answer.reply.error.sqlState, "08001");
        EXPECT_EQ(answer.reply.error.code, 522);
        EXPECT_EQ(answer.reply.error.message, "Connection failure; could not connect to qve '" + installation.root() +
                                                  "' on local host (note: environment variable QVE_REM is not set)");
        // Sessions need the log-on.
        std::int32_t id = 0;
        // A refused Init does not end the process: it still answers StartSession, here with 508,
        // and Exit with the usual reply and status 0.
        e2e::Reply session = startSession("s", "", &id);
        EXPECT_FALSE(session.success);
        EXPECT_EQ(session.error.code, 508);
        exitCleanly();
        std::ifstream in(installation.root() + "/log/log.zamo");
        std::string logged(std::istreambuf_iterator<char>(in), {});
        EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    }
}

TEST_F(LogOn, AMissingRoleFileIsOnlyLogged) {
    // A role file that is absent does not stop the log-on, unlike one with a broken line, which
    // fails it in the cases above.
    installation_.remove("lib/roles/db/a/audit");
    start("clerk");
    EXPECT_TRUE(init().reply.success);
    exitCleanly();
    EXPECT_NE(log().find("Error in opening rolefile 'audit'"), std::string::npos);
}

TEST_F(LogOn, SessionIdsReuseAndTheLimit) {
    start("clerk");
    ASSERT_TRUE(init().reply.success);
    std::int32_t id = 0;
    // Ids are given out from 1 without gaps. After 255 starts none is left, and the next start is
    // refused with 525.
    for (int expected = 1; expected <= 255; ++expected) {
        ASSERT_TRUE(startSession("s" + std::to_string(expected), "", &id).success);
        ASSERT_EQ(id, expected);
    }
    e2e::Reply full = startSession("one more", "", &id);
    EXPECT_FALSE(full.success);
    EXPECT_EQ(full.error.sqlState, "08001");
    EXPECT_EQ(full.error.code, 525);
    EXPECT_EQ(full.error.message, "Failed to start session");
    EXPECT_TRUE(stopSession(17).success);
    // A free record of the same name comes back with its id; another name takes the lowest free id.
    EXPECT_TRUE(stopSession(40).success);
    // Ids 17 and 40 are both free now. The name s40 gets 40 although 17 is lower, so the name
    // counts first; "new" matches no free record and gets 17.
    ASSERT_TRUE(startSession("s40", "OPTLOCALTIME=1", &id).success);
    EXPECT_EQ(id, 40);
    ASSERT_TRUE(startSession("new", "OPTLOCALTIME=yes", &id).success);
    EXPECT_EQ(id, 17);
    // 1017 lies beyond the highest id, 255. The log line checked at the end names this number.
    e2e::Reply unknown = stopSession(17 + 1000);
    EXPECT_FALSE(unknown.success);
    EXPECT_EQ(unknown.error.sqlState, "08006");
    EXPECT_EQ(unknown.error.code, 518);
    EXPECT_EQ(unknown.error.message, "Failed to stop session");
    EXPECT_TRUE(stopSession(17).success);
    EXPECT_EQ(stopSession(17).error.code, 518);  // a second stop of the same id
    exitCleanly();
    EXPECT_NE(log().find("Invalid transaction id 1017 specified."), std::string::npos);
    EXPECT_NE(log().find("Maximum number of KFX sessions (255) reached"), std::string::npos);
}

// The driver refuses to end its session: Exit still answers, and standard error says why
// the log-off failed.
TEST_F(LogOn, AFailedLogOffIsReported) {
    // The 523 in the driver's options is the number that standard error must repeat at the end.
    installation_.replace("lib/tabledef6.2", "*:*:msqlite(db=${QVE}/data/sample.db,fail=3:523)\n");
    start("clerk");
    ASSERT_TRUE(init().reply.success);
    std::int32_t session = 0;
    ASSERT_TRUE(startSession("main", "", &session).success);
    // A statement is run before Exit, and neither it nor the session is closed, so the log-off
    // meets both still open.
    zamo_->send(prepareRequest(session, "SELECT cusno FROM pxcus010"));
    ASSERT_TRUE(e2e::readReplyHead(*decoder_).success);
    std::int32_t statement = decoder_->readInteger();
    decoder_->expect(';', "end of reply");
    zamo_->send(executeRequest(statement));
    EXPECT_EQ(decoder_->describeReply(), "E !");
    zamo_->send(exitRequest());
    EXPECT_EQ(zamo_->readToEnd(), "X!;");
    EXPECT_TRUE(zamo_->wait().exitedWith(0));
    EXPECT_EQ(zamo_->standardError(), "Error: Failed to logoff from KFX (kfx_errno 523)\n");
}

TEST_F(LogOn, TheTraceShowsThePrepareModeOfTheOptions) {
    std::string trace = installation_.root() + "/trace";
    // start passes no arguments, so the process is made here with the trace option. Setting the
    // fixture's own members keeps init and the other helpers usable.
    zamo_ = e2e::startZamo({"-t", trace}, installation_.environment("admin"));
    decoder_ = std::make_unique<ReplyDecoder>(*zamo_);
    ASSERT_TRUE(init().reply.success);
    std::int32_t id = 0;
    ASSERT_TRUE(startSession("a", "OPTLOCALTIME=1", &id).success);
    ASSERT_TRUE(startSession("b", "OPTLOCALTIME=0", &id).success);
    ASSERT_TRUE(startSession("c", "", &id).success);
    exitCleanly();
    // The trace is read after the process has ended, so it is complete.
    std::ifstream in(trace);
    std::string text(std::istreambuf_iterator<char>(in), {});
    // The sessions have ids 1, 2 and 3 in the order of their starts. OPTLOCALTIME=1 lowers the
    // mode by 256, from 976 to 720; without the option the mode is that of OPTLOCALTIME=0.
    EXPECT_NE(text.find("session 1 prepareMode 720"), std::string::npos) << text;
    EXPECT_NE(text.find("session 2 prepareMode 976"), std::string::npos);
    EXPECT_NE(text.find("session 3 prepareMode 976"), std::string::npos);
}

}  // namespace
