// Init with the remote options against a remote installation on 127.0.0.1: the login
// daemon (or rexec) starts the boot program, which starts the file server and the driver;
// the log-on, a session and a dictionary answer read the installation through the file server.
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <iterator>

#include "cas_standin_process.h"
#include "kcrypt/kcrypt.h"
#include "process_memory.h"
#include "remote_site.h"
#include "zamo_e2e.h"

using namespace zamo_client;

namespace {

namespace fs = std::filesystem;

std::string processUser() {
    struct passwd *self = getpwuid(getuid());
    return self != nullptr ? self->pw_name : "";
}

std::string enciphered(const std::string &clear) {
    char out[256];
    return KeloGenericEncrypt(clear.c_str(), out, sizeof out, KCRYPT_LOGIN, 0) < 0 ? "" : out;
}

std::string utf16(const std::string &ascii) {
    std::string out;
    for (char c : ascii) out += std::string{'\0', c};
    return out;
}

class RemoteLogOn : public testing::Test {
protected:
    RemoteLogOn() : site_({IPC_BOOT_BIN, FS_SERVER_BIN, KELOLOGIND_BIN, REXECD_BIN}, "alice", "s3cret") {
        // The remote root is a copy of the sample installation; the local root only has what
        // the program needs before Init (its converter library and log).
        fs::copy(ZAMO_SAMPLE_QVE, site_.root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        fs::copy_file(site_.root() + "/lib/uxs_mbstore6.2.utft", site_.root() + "/lib/uxs_mbstore6.2",
                      fs::copy_options::overwrite_existing);
        // The installation user of a remote log-on is the operating-system user on that host.
        fs::copy_file(site_.root() + "/lib/user/u/uadmin", site_.root() + "/lib/user/u/ualice");
        std::ofstream(site_.root() + "/lib/user/u/ualice", std::ios::app) << "unixuser: " << processUser() << "\n";
        site_.install(site_.root() + "/bin/msqlite", "msqlite");
        local_ = local_dir_.file("qve");
        fs::copy(ZAMO_SAMPLE_QVE, local_, fs::copy_options::recursive);
        fs::copy_file(local_ + "/lib/uxs_mbstore6.2.utft", local_ + "/lib/uxs_mbstore6.2",
                      fs::copy_options::overwrite_existing);
        // What is only on the local side must not be found: the installation is remote.
        fs::remove_all(local_ + "/lib/user");
        fs::remove_all(local_ + "/dd");
    }
    ~RemoteLogOn() override {
        zamo_.reset();
        site_.stop();
    }
    // A refused connect to the daemon is tried for twelve seconds: the wait is longer than usual.
    void start() {
        LaunchOptions launch = e2e::zamoOptions({}, {{"QVE", local_}, {"QVE_USER", "admin"}});
        launch.timeout = std::chrono::milliseconds(40000);
        zamo_ = std::make_unique<ZamoProcess>(launch);
        decoder_ = std::make_unique<ReplyDecoder>(*zamo_);
    }
    std::string options(const std::string &protocol, int port, const std::string &password) {
        std::string text = "QVE=" + site_.root() + ";QVE_HOSTNAME=127.0.0.1;QVE_PROTOCOL=" + protocol +
                           ";QVE_OSUSER=alice;QVE_OSPASSWORD='" + enciphered(password) + "'";
        if (port > 0) text += ";QVE_PORT=" + std::to_string(port);
        return text;
    }
    e2e::Reply init(const std::string &text) {
        zamo_->send(initRequest(text));
        e2e::Reply reply = e2e::readReplyHead(*decoder_);
        if (reply.success)
            for (int i = 0; i < 4; ++i) {
                if (i) decoder_->expect(',', "separator");
                fields_.push_back(decoder_->readString());
            }
        decoder_->expect(';', "end of reply");
        return reply;
    }
    // Starts a session, asks for the columns of a table, leaves: zamo's whole output after Init.
    std::string sessionAndDictionary() {
        std::string requests = startSessionRequest("s1") +
                               RequestEncoder().command('R').character('T').string("pxcus010").end().data() +
                               exitRequest();
        zamo_->send(requests);
        zamo_->closeInput();
        return zamo_->readToEnd();
    }
    RemoteSite site_;
    zamo_test::TempDir local_dir_;
    std::string local_;
    std::unique_ptr<ZamoProcess> zamo_;
    std::unique_ptr<ReplyDecoder> decoder_;
    std::vector<std::string> fields_;
};

TEST_F(RemoteLogOn, ThroughTheLoginDaemon) {
    int port = site_.start_daemon();
    ASSERT_GT(port, 0);
    start();
    e2e::Reply reply = init(options("kelologin", port, "s3cret"));
    ASSERT_TRUE(reply.success) << reply.error.message;
    ASSERT_EQ(fields_.size(), 4u);
    EXPECT_EQ(fields_[3], "alice");
    std::string rest = sessionAndDictionary();
    // The dictionary's dump files came through the file server: the table's columns answer.
    EXPECT_NE(rest.find(utf16("phones")), std::string::npos) << testing::PrintToString(rest);
    EXPECT_TRUE(zamo_->wait().exitedWith(0));
}

// Single sign-on: the CAS stand-in issues the tickets, the daemon takes each once.
std::string ssoOptions(const std::string &root, int daemonPort, int casPort, const std::string &pgt) {
    return "QVE=" + root + ";QVE_HOSTNAME=127.0.0.1;QVE_PORT=" + std::to_string(daemonPort) +
           ";QVE_SSOCREDENTIALS=PGT:" + pgt + ";QVE_CAS=http://127.0.0.1:" + std::to_string(casPort) + "/cas";
}

std::size_t filesIn(const std::string &dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST_F(RemoteLogOn, WithSingleSignOnEveryDriverStartGetsAFreshTicket) {
    zamo_test::TempDir tickets;
    std::string casLog = tickets.file("cas.log");
    std::string used = tickets.file("used");
    fs::create_directory(used);
    CasStandIn cas;
    int casPort = cas.Start("", casLog);
    ASSERT_GT(casPort, 0);
    int port = site_.start_sso_daemon(used, "alice");
    ASSERT_GT(port, 0);
    start();
    e2e::Reply reply = init(ssoOptions(site_.root(), port, casPort, "PGT-good"));
    ASSERT_TRUE(reply.success) << reply.error.message;
    ASSERT_EQ(fields_.size(), 4u);
    EXPECT_EQ(fields_[3], "alice") << "the user the daemon found for the ticket";
    EXPECT_NE(sessionAndDictionary().find(utf16("phones")), std::string::npos);
    EXPECT_TRUE(zamo_->wait().exitedWith(0));
    // Init's ticket asked for the user name; each start through the daemon took another.
    std::ifstream log(casLog);
    std::size_t requests = static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(log), {}, '\n'));
    EXPECT_GE(filesIn(used), 2u);
    EXPECT_EQ(filesIn(used), requests) << "each ticket was used exactly once";
}

TEST_F(RemoteLogOn, SingleSignOnFailureAnswers) {
    CasStandIn cas;
    int casPort = cas.Start();
    ASSERT_GT(casPort, 0);
    zamo_test::TempDir tickets;
    int ssoPort = site_.start_sso_daemon(tickets.path(), "alice");
    ASSERT_GT(ssoPort, 0);
    RemoteSite plain({IPC_BOOT_BIN, FS_SERVER_BIN, KELOLOGIND_BIN, REXECD_BIN}, "alice", "s3cret");
    int plainPort = plain.start_daemon();
    ASSERT_GT(plainPort, 0);
    struct Case {
        const char *what;
        int port;
        const char *pgt, *reason;
    } cases[] = {
        {"the CAS server refuses", ssoPort, "PGT-fail", " (login failed; Ticket ******** not recognized)"},
        {"no proxy ticket in the answer", ssoPort, "PGT-auth",
         " (login failed; Unexpected lCasServiceResponseType: 1)"},
        {"the daemon refuses the ticket", plainPort, "PGT-good", " (login failed; Invalid proxy ticket)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        start();
        e2e::Reply reply = init(ssoOptions(site_.root(), c.port, casPort, c.pgt));
        ASSERT_FALSE(reply.success);
        EXPECT_EQ(reply.error.sqlState, "08001");
        EXPECT_EQ(reply.error.code, 522);
        EXPECT_EQ(reply.error.message.rfind(std::string("Connection failure") + c.reason, 0), 0u)
            << reply.error.message;
        EXPECT_EQ(reply.error.message.find(c.pgt), std::string::npos);
        zamo_.reset();
    }
}

// Once Init has answered, no copy of the password or the proxy-granting ticket as the client
// sent them (UTF-16BE) is left in zamo's memory, whether the log-on was accepted or refused.
TEST_F(RemoteLogOn, InitLeavesNoCopyOfTheSecretsAsTheClientSentThem) {
    CasStandIn cas;
    int casPort = cas.Start();
    ASSERT_GT(casPort, 0);
    zamo_test::TempDir tickets;
    int ssoPort = site_.start_sso_daemon(tickets.path(), "alice");
    ASSERT_GT(ssoPort, 0);
    // A daemon that takes no tickets, to refuse one.
    RemoteSite plain({IPC_BOOT_BIN, FS_SERVER_BIN, KELOLOGIND_BIN, REXECD_BIN}, "alice", "s3cret");
    int plainPort = plain.start_daemon();
    ASSERT_GT(plainPort, 0);
    const std::string ticket = "PGT-7kQ2-secret-ticket-of-alice";
    std::string longPassword;
    for (int i = 0; longPassword.size() < 150000; ++i) longPassword += std::to_string(i * 7919 % 100003) + "x";
    struct Case {
        const char *what;
        std::string options, secret;
        bool accepted;
    } cases[] = {
        {"password accepted", options("kelologin", ssoPort, "s3cret"), enciphered("s3cret"), true},
        {"password refused", options("kelologin", ssoPort, "wrong-s3cret"), enciphered("wrong-s3cret"), false},
        {"ticket accepted", ssoOptions(site_.root(), ssoPort, casPort, ticket), ticket, true},
        {"ticket refused", ssoOptions(site_.root(), plainPort, casPort, ticket), ticket, false},
        // Read in several pieces: no block given up on the way keeps a part of it.
        {"long password refused", options("kelologin", ssoPort, "") + ";QVE_OSPASSWORD=" + longPassword,
         longPassword.substr(70000, 64), false},
    };
    // Something every process holds, to show that the scan reads its memory.
    const std::string marker = "ZAMO_MEMORY_SCAN_MARKER=present";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LaunchOptions launch =
            e2e::zamoOptions({}, {{"QVE", local_}, {"QVE_USER", "admin"}, {"ZAMO_MEMORY_SCAN_MARKER", "present"}});
        launch.timeout = std::chrono::milliseconds(40000);
        zamo_ = std::make_unique<ZamoProcess>(launch);
        decoder_ = std::make_unique<ReplyDecoder>(*zamo_);
        fields_.clear();
        e2e::Reply reply = init(c.options);
        ASSERT_EQ(reply.success, c.accepted) << reply.error.message;
        // zamo waits for the next command now.
        e2e::MemoryScan scan = e2e::scanMemory(zamo_->pid(), {utf16(c.secret), marker});
        ASSERT_GT(scan.bytesRead, 0u) << "the memory of zamo could not be read";
        EXPECT_GT(scan.occurrences[1], 0u) << "the scan missed the environment";
        EXPECT_EQ(scan.occurrences[0], 0u) << "copies of the secret in UTF-16BE";
        zamo_->send(exitRequest());
        zamo_->closeInput();
        zamo_->readToEnd();
        EXPECT_TRUE(zamo_->wait().exitedWith(0));
        zamo_.reset();
    }
}

TEST_F(RemoteLogOn, ThroughRexec) {
    if (geteuid() != 0) GTEST_SKIP() << "the rexec stand-in needs the privileged port 512: run as root";
    ASSERT_GT(site_.start_rexecd(), 0);
    start();
    e2e::Reply reply = init(options("rexec", 0, "s3cret"));
    ASSERT_TRUE(reply.success) << reply.error.message;
    EXPECT_NE(sessionAndDictionary().find(utf16("phones")), std::string::npos);
    // sspi goes to the same service here; it sends no user, which the service refuses.
    zamo_.reset();
    start();
    reply = init("QVE=" + site_.root() + ";QVE_HOSTNAME=127.0.0.1;QVE_PROTOCOL=sspi");
    ASSERT_FALSE(reply.success);
    EXPECT_EQ(reply.error.message.rfind("Connection failure (login failed)", 0), 0u) << reply.error.message;
}

TEST_F(RemoteLogOn, FailureAnswers) {
    int port = site_.start_daemon();
    ASSERT_GT(port, 0);
    struct Case {
        const char *what;
        std::string options;
        std::function<void()> before;
        const char *reason;
    } cases[] = {
        {"wrong password", options("kelologin", port, "wrong"), [] {}, " (login failed; Login incorrect)"},
        {"boot failure", options("kelologin", port, "s3cret"),
         [this] { unlink((site_.root() + "/bin/fs6.2").c_str()); }, " (failed to start database driver)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        start();
        e2e::Reply reply = init(c.options);
        ASSERT_FALSE(reply.success);
        EXPECT_EQ(reply.error.sqlState, "08001");
        EXPECT_EQ(reply.error.code, 522);
        EXPECT_EQ(reply.error.message.rfind(std::string("Connection failure") + c.reason, 0), 0u)
            << reply.error.message;
        EXPECT_EQ(reply.error.message.find(enciphered("s3cret")), std::string::npos);
        zamo_.reset();
    }
}

// The file servers serving this site's root (the boot program gives them QVE=<root>).
std::vector<pid_t> fileServersOf(const std::string &root) {
    std::vector<pid_t> found;
    for (const auto &entry : fs::directory_iterator("/proc")) {
        pid_t pid = atoi(entry.path().filename().c_str());
        if (pid <= 0) continue;
        std::error_code error;
        if (fs::read_symlink(entry.path() / "exe", error) != fs::path(FS_SERVER_BIN)) continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
        if (text.find(std::string("QVE=") + root + '\0') != std::string::npos) found.push_back(pid);
    }
    return found;
}

TEST_F(RemoteLogOn, AFileServerGoneBeforeTheDictionaryIsReadFailsTheQuestionOnly) {
    int port = site_.start_daemon();
    ASSERT_GT(port, 0);
    start();
    e2e::Reply reply = init(options("kelologin", port, "s3cret"));
    ASSERT_TRUE(reply.success) << reply.error.message;
    std::vector<pid_t> servers = fileServersOf(fs::canonical(site_.root()).string());
    if (servers.empty()) servers = fileServersOf(site_.root());
    ASSERT_FALSE(servers.empty());
    for (pid_t pid : servers) kill(pid, SIGKILL);
    std::string rest = sessionAndDictionary();
    // The dump files cannot be read: the question is answered with an error, the loop goes on.
    EXPECT_EQ(rest.find(utf16("phones")), std::string::npos);
    EXPECT_NE(rest.find(utf16("42I04")), std::string::npos) << testing::PrintToString(rest);
    EXPECT_NE(rest.find("X!"), std::string::npos) << testing::PrintToString(rest);
}

TEST_F(RemoteLogOn, ADaemonThatIsDownIsAnUnreachableHost) {
    // Nothing listens on the port of a daemon that was started and stopped.
    int port = site_.start_daemon();
    ASSERT_GT(port, 0);
    site_.stop();
    start();
    e2e::Reply reply = init(options("kelologin", port, "s3cret"));
    ASSERT_FALSE(reply.success);
    EXPECT_EQ(reply.error.code, 522);
    EXPECT_EQ(reply.error.message.rfind("Connection failure (unknown host '127.0.0.1')", 0), 0u) << reply.error.message;
}

}  // namespace
