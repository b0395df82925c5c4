// The CAS stand-in as its clients meet it: connections served side by side, idle ones cut
// off after the time-out, and a private log that names no ticket.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cas_standin_process.h"
#include "deadline_io.h"
#include "temp_dir.h"

namespace {

using zamo_test::closed_within;
using zamo_test::kAnswerDeadlineMs;
using zamo_test::receive_all_within;

// A connection to the stand-in; closed when the test ends.
class Client {
public:
    // A failed connect is recorded as a test failure but does not stop the test, so later calls on
    // this client may fail as well.
    explicit Client(int port) : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    }
    ~Client() { close(fd_); }
    // A copy would close the same descriptor a second time.
    Client(const Client &) = delete;
    Client &operator=(const Client &) = delete;
    int fd() const { return fd_; }
    // MSG_NOSIGNAL turns a connection closed by the peer into a failed expectation instead of a
    // signal that kills the test program. The requests are short, so one call is expected to take
    // all bytes.
    void send(const std::string &bytes) const {
        EXPECT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }

private:
    int fd_;
};

// The whole answer to a proxy request with pgt, or "" when it did not come in time.
std::string askTicket(int port, const std::string &pgt) {
    Client c(port);
    c.send("GET /cas/proxy?pgt=" + pgt + "&targetService=erp%3A%2F%2Fdb1%2Fqve HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::string answer;
    return receive_all_within(c.fd(), answer) ? answer : "";
}

TEST(CasStandIn, IdleClientsDoNotHoldBackATicketRequest) {
    CasStandIn cas;
    int port = cas.Start();
    ASSERT_GT(port, 0);
    // Both clients stay open during the ticket request, each keeping a server thread waiting in
    // its read. A server that took connections in turn would be stuck on the first of them.
    Client silent(port), halfway(port);
    halfway.send("GET /cas/pro");
    std::string answer = askTicket(port, "PGT-good");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("<cas:proxyTicket>PT-"), std::string::npos) << answer;
}

TEST(CasStandIn, AnIdleClientIsCutOffAfterTheTimeOut) {
    CasStandIn cas;
    // After one second without data the server's read fails, serve returns without an answer and
    // handle closes the socket. This holds for a client that sent nothing and for one that stopped
    // in the middle of its request line.
    int port = cas.Start("", "", {"--timeout", "1"});
    ASSERT_GT(port, 0);
    Client silent(port), halfway(port);
    halfway.send("GET /cas/pro");
    EXPECT_TRUE(closed_within(silent.fd(), kAnswerDeadlineMs));
    EXPECT_TRUE(closed_within(halfway.fd(), kAnswerDeadlineMs));
}

TEST(CasStandIn, TheLogIsPrivateAndNamesNoTicket) {
    zamo_test::TempDir dir;
    std::string log = dir.file("cas.log");
    CasStandIn cas;
    int port = cas.Start("", log);
    ASSERT_GT(port, 0);
    std::string answer = askTicket(port, "PGT-secretgrant");
    std::size_t at = answer.find("<cas:proxyTicket>");
    ASSERT_NE(at, std::string::npos) << answer;
    // 17 is the length of "<cas:proxyTicket>", so this takes the text up to the next tag, such as
    // "PT-1-standin".
    std::string ticket = answer.substr(at + 17, answer.find('<', at + 17) - at - 17);
    struct stat st;
    // Unlike stat, lstat does not follow a link, so a link in place of the log would fail the
    // check for a regular file.
    ASSERT_EQ(lstat(log.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask drops the file type but keeps the set-id and sticky bits, which must be clear too.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    std::string line = dir.read("cas.log");
    EXPECT_EQ(line.find("secretgrant"), std::string::npos) << line;
    EXPECT_EQ(line.find(ticket), std::string::npos) << line;
    EXPECT_EQ(line.rfind("path=/cas/proxy pgt=sha256:", 0), 0u) << line;
    EXPECT_NE(line.find(" targetService=erp://db1/qve\n"), std::string::npos) << line;
}

TEST(CasStandIn, ALogThatExistsOrIsALinkIsRefused) {
    zamo_test::TempDir dir;
    dir.write("existing", "kept");
    // The link points to a file that does not exist: opening it with O_CREAT alone would create
    // that file.
    ASSERT_EQ(symlink(dir.file("elsewhere").c_str(), dir.file("link").c_str()), 0);
    for (const char *name : {"existing", "link"}) {
        SCOPED_TRACE(name);
        CasStandIn cas;
        EXPECT_EQ(cas.Start("", dir.file(name)), 0);
    }
    EXPECT_EQ(dir.read("existing"), "kept");
    struct stat st;
    EXPECT_NE(lstat(dir.file("elsewhere").c_str(), &st), 0) << "the log was made through the link";
}

}  // namespace
