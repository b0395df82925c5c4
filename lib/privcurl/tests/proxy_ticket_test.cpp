// getProxyTicket against the CAS stand-in: every kind of answer, fresh tickets, masking,
// HTTPS with verification, and the request's encoding.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "privcurl/privcurl.h"
#include "cas_standin_process.h"
#include "temp_dir.h"

namespace {

// Runs getProxyTicket against a local server process that each test starts afresh, and compares
// the ticket or error text with what the grant in sPGT provokes. The request is configured through
// globals and one environment variable, so SetUp assigns them anew and TearDown takes the trace
// sink away. Ask folds ticket and error into one string, which lets the tests compare whole
// answers or prefixes. A second fixture covers HTTPS with a certificate authority made once for
// its suite.
class ProxyTicketTest : public ::testing::Test {
protected:
    void SetUp() override {
        port_ = standIn_.Start("", log_);
        ASSERT_GT(port_, 0);
        sCasLocation = "http://127.0.0.1:" + std::to_string(port_) + "/cas";
        sTargetService = "erp://db1/usr/data";
        sTraceCurl = 0;
        unsetenv(PRIVCURL_CAINFO_VARIABLE);
    }
    void TearDown() override {
        // Sink and switch outlive the fixture, so a test that stops early at an ASSERT must not
        // leave them set for the next one.
        privcurl_set_trace_sink(nullptr);
        sTraceCurl = 0;
    }
    // The ticket, or "error: " and the error text.
    static std::string Ask(const std::string &pgt) {
        sPGT = pgt;
        const char *error = nullptr;
        const char *ticket = getProxyTicket(&error);
        // Only a null return counts as failure: an empty ticket is passed on as "", which the
        // PGT-empty case relies on.
        if (ticket != nullptr) return ticket;
        EXPECT_EQ(error, sErrorMessage);
        return std::string("error: ") + (error != nullptr ? error : "<null>");
    }
    std::string Log() const {
        std::ifstream in(log_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Members are initialised in this order and destroyed in reverse: log_ needs dir_, and
    // standIn_ goes before the directory that holds its log.
    zamo_test::TempDir dir_;
    std::string log_ = dir_.file("cas.log");
    CasStandIn standIn_;
    int port_ = 0;
};

// The percent case shows that server text is not used as a format, since %d and %s come back
// unchanged. The long case expects 255 characters, 3 for "PT-" and 252 of filler.
TEST_F(ProxyTicketTest, AnswersOfTheCasServer) {
    struct {
        const char *pgt;
        std::string expected;
    } cases[] = {
        {"PGT-fail", "error: Ticket ******** not recognized"},
        {"PGT-percent", "error: 100% refused %d %s"},
        {"PGT-auth", "error: Unexpected lCasServiceResponseType: 1"},
        {"PGT-root", "error: Unexpected lCasServiceResponseType: 0"},
        {"PGT-textonly", "error: Unexpected lCasServiceResponseType: 0"},
        {"PGT-nomessage", "error: The CAS server refused the request without a message (code 'INTERNAL_ERROR')"},
        {"PGT-empty", ""},
        {"PGT-long", "PT-" + std::string(252, 'L')},
    };
    for (const auto &c : cases) EXPECT_EQ(Ask(c.pgt), c.expected) << c.pgt;
}

// rfind with position 0 can match only at the start, so it serves as a prefix test. Error 23 is
// libcurl's write error, raised when the write callback does not take all the data.
TEST_F(ProxyTicketTest, DamagedAndOverlongBodiesAreErrorsNotCrashes) {
    std::string nonXml = Ask("PGT-nonxml");
    EXPECT_EQ(nonXml.rfind("error: The CAS server's answer is not an XML document: Line: ", 0), 0u) << nonXml;
    std::string huge = Ask("PGT-huge");
    EXPECT_EQ(huge.rfind("error: cURL error: 23 - ", 0), 0u) << huge;
}

TEST_F(ProxyTicketTest, EveryCallGetsAFreshTicketAndStartsFromScratch) {
    std::string first = Ask("PGT-good"), failed = Ask("PGT-fail"), second = Ask("PGT-good");
    EXPECT_EQ(first.rfind("PT-", 0), 0u) << first;
    EXPECT_EQ(second.rfind("PT-", 0), 0u) << second;
    EXPECT_NE(first, second);
    EXPECT_EQ(Ask("PGT-percent"), "error: 100% refused %d %s") << "the old error text is overwritten";
}

// The service already holds %3A, so its percent sign has to be escaped as well (%253A) for the
// server to log %3A again. A raw & in the grant would end the parameter early.
TEST_F(ProxyTicketTest, QueryValuesArriveDecodedAsTheyWereAndBaseSlashIsOptional) {
    sTargetService = "erp://db1/c%3A/apps/root";
    Ask("PGT-a&b=c d");
    sCasLocation += "/";
    Ask("PGT-x");
    // The stand-in logs a grant by its SHA-256 only: these are those of "PGT-a&b=c d" and "PGT-x".
    std::string log = Log();
    EXPECT_NE(log.find("path=/cas/proxy pgt=sha256:beef14f007a833cda14de7c537435c37cbd7ac17651387fb3de45658f1dfb58a "
                       "targetService=erp://db1/c%3A/apps/root\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("path=/cas/proxy pgt=sha256:3e81b760810576f2a1b18780161b4c288b420a3d33da32ada55c04b8c10090b3 "),
              std::string::npos)
        << log;
}

TEST_F(ProxyTicketTest, TransportFailuresAndRefusedSchemes) {
    sCasLocation = "http://127.0.0.1:1/cas";
    EXPECT_EQ(Ask("PGT-good").rfind("error: cURL error: 7 - ", 0), 0u);
    sCasLocation = "file:///etc";
    EXPECT_EQ(Ask("PGT-good").rfind("error: cURL error: 1 - ", 0), 0u);
}

// The sink is a plain function without a context argument, so its lines are gathered in a global.
std::vector<std::string> gLines;
void collectLine(const char *line) { gLines.push_back(line); }

TEST_F(ProxyTicketTest, TraceShowsHeadersAndNeverATicket) {
    privcurl_set_trace_sink(collectLine);
    gLines.clear();
    sTraceCurl = 1;
    std::string ticket = Ask("PGT-secretgrant");
    ASSERT_EQ(ticket.rfind("PT-", 0), 0u);
    bool request = false, answer = false;
    for (const auto &line : gLines) {
        // Searched without the "PGT-" prefix, so a line that masked only the prefix would fail
        // too.
        EXPECT_EQ(line.find("secretgrant"), std::string::npos) << line;
        EXPECT_EQ(line.find(ticket), std::string::npos) << line;
        EXPECT_EQ(line.rfind("Curl: ", 0), 0u) << line;
        EXPECT_EQ(line.back(), '\n');
        request = request || line.find("Curl: > GET /cas/proxy?pgt=********&targetService=erp") != std::string::npos;
        answer = answer || line.find("Curl: < HTTP/1.1 200") != std::string::npos;
    }
    EXPECT_TRUE(request);
    EXPECT_TRUE(answer);
    gLines.clear();
    sTraceCurl = 0;
    Ask("PGT-good");
    EXPECT_TRUE(gLines.empty());
}

class ProxyTicketTlsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ca_ = CasStandIn::MakeTestCa(); }
    static void TearDownTestSuite() {
        if (!ca_.empty()) std::system(("rm -rf " + ca_).c_str());
    }
    void TearDown() override { unsetenv(PRIVCURL_CAINFO_VARIABLE); }
    static std::string ca_;
};
std::string ProxyTicketTlsTest::ca_;

TEST_F(ProxyTicketTlsTest, HttpsIsVerifiedAgainstTheConfiguredBundle) {
    ASSERT_FALSE(ca_.empty());
    CasStandIn standIn;
    int port = standIn.Start(ca_);
    ASSERT_GT(port, 0);
    sCasLocation = "https://127.0.0.1:" + std::to_string(port) + "/cas";
    sTargetService = "erp://db1/usr/data";
    sPGT = "PGT-good";
    const char *error = nullptr;

    unsetenv(PRIVCURL_CAINFO_VARIABLE);
    EXPECT_EQ(getProxyTicket(&error), nullptr) << "an unknown CA is refused";
    EXPECT_EQ(std::string(error).rfind("cURL error: 60 - ", 0), 0u) << error;

    setenv(PRIVCURL_CAINFO_VARIABLE, (ca_ + "/ca.pem").c_str(), 1);
    const char *ticket = getProxyTicket(&error);
    ASSERT_NE(ticket, nullptr) << error;
    EXPECT_EQ(std::string(ticket).rfind("PT-", 0), 0u);

    // Names under .invalid do not resolve, so getting the bundle message instead of a resolver
    // error shows that the bundle path is checked before connecting.
    sCasLocation = "https://localhost.invalid.:" + std::to_string(port) + "/cas";
    setenv(PRIVCURL_CAINFO_VARIABLE, ca_.c_str(), 1);
    EXPECT_EQ(getProxyTicket(&error), nullptr);
    EXPECT_EQ(std::string(error), "The CA bundle ZAMO_CAS_CAINFO='" + ca_ + "' is not a regular file");
}

}  // namespace
