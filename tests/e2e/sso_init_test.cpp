// Init with single-sign-on credentials against the CAS stand-in: the failure answers with
// their "(login failed; ...)" reason, and no ticket in the trace or on standard error.
#include "cas_standin_process.h"
#include "zamo_e2e.h"

using namespace zamo_client;

namespace {

std::string ssoOptions(int port, const std::string &pgt) {
    return "QVE=/r;QVE_HOSTNAME=h;QVE_SSOCREDENTIALS=PGT:" + pgt + ";QVE_CAS=http://127.0.0.1:" + std::to_string(port) +
           "/cas";
}

std::string failureText(int port, const std::string &reason) {
    return "Connection failure (login failed; " + reason +
           "); could not connect to remote qve '/r' with connection parameters:  QVE_HOSTNAME='h' "
           "QVE_SSOCREDENTIALS='PGT:********' QVE_CAS='http://127.0.0.1:" +
           std::to_string(port) + "/cas'";
}

TEST(SingleSignOnInit, FailuresOfTheTicketRequestAnswerTheConnectionFailure) {
    CasStandIn cas;
    int port = cas.Start();
    ASSERT_GT(port, 0);
    struct {
        const char *pgt, *reason;
    } cases[] = {
        {"PGT-fail", "Ticket ******** not recognized"},
        {"PGT-auth", "Unexpected lCasServiceResponseType: 1"},
        {"PGT-root", "Unexpected lCasServiceResponseType: 0"},
    };
    for (const auto &c : cases) {
        zamo_test::TempDir dir;
        e2e::Run run = e2e::runZamo(initRequest(ssoOptions(port, c.pgt)) + exitRequest(), {},
                                    {{"ZAMO_TRACE_FILE", dir.file("trace")}, {"ZAMO_TRACE_CURL", "1"}});
        StringSource source(run.output);
        ReplyDecoder decoder(source);
        e2e::Reply reply = e2e::readReplyHead(decoder);
        ASSERT_FALSE(reply.success) << c.pgt;
        EXPECT_EQ(reply.error.sqlState, "08001");
        EXPECT_EQ(reply.error.code, 522);
        EXPECT_EQ(reply.error.message, failureText(port, c.reason)) << c.pgt;
        std::string trace = dir.read("trace");
        // Finding the masked request line first shows that the curl lines were traced at all;
        // without it the two absence checks below would also pass on an empty trace.
        EXPECT_NE(trace.find("Curl: > GET /cas/proxy?pgt=********&targetService=erp"), std::string::npos) << trace;
        EXPECT_EQ(trace.find(c.pgt), std::string::npos) << trace;
        EXPECT_EQ(run.standardError.find(c.pgt), std::string::npos) << run.standardError;
        EXPECT_TRUE(run.status.exitedWith(0));
    }
}

TEST(SingleSignOnInit, UnreachableCasServerIsALoginFailure) {
    e2e::Run run = e2e::runZamo(initRequest(ssoOptions(1, "PGT-good")) + exitRequest());
    StringSource source(run.output);
    ReplyDecoder decoder(source);
    e2e::Reply reply = e2e::readReplyHead(decoder);
    ASSERT_FALSE(reply.success);
    EXPECT_EQ(reply.error.code, 522);
    // Error 7 is cURL's code for a failed connect. Only the start is compared, by rfind at
    // position 0, because the text after the number is libcurl's own wording.
    EXPECT_EQ(reply.error.message.rfind("Connection failure (login failed; cURL error: 7 - ", 0), 0u)
        << reply.error.message;
}

}  // namespace
