// The database client attaches, reuses, sweeps and detaches real msqlite drivers: each case
// logs on to a copy of the sample installation in its own process and asks for sessions
// through the client's entry points.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "al_1/kfx_errno.h"
#include "al_1/resources.h"
#include "dbc/kfx_client.h"
#include "dbc/kfx_server.h"
#include "dbc/tabledef.h"
#include "vorp/client/vorp_client.h"
#include "vorp/tests/vorp_file_records.h"
#include "child_exit.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string processUser() {
    struct passwd *self = getpwuid(getuid());
    return self != nullptr ? self->pw_name : "";
}

bool running(int pid) { return pid > 0 && kill(pid, 0) == 0; }

// Descriptors the process holds now.
int openDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count - 1;  // the iterator's own
}

// True when the process has no child at all, running or ended and not yet reaped.
bool noChildren() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// How often text occurs in trace.
int occurrences(const std::string &trace, const std::string &text) {
    int count = 0;
    for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + 1)) ++count;
    return count;
}

// Waits a little for a driver process to end (its parent reaps it at detach).
bool ended(int pid) {
    for (int i = 0; i < 100 && running(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !running(pid);
}

class Attach : public testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.file("qve");
        fs::copy(ZAMO_SAMPLE_QVE, root_, fs::copy_options::recursive);
        fs::remove_all(root_ + "/log");
        fs::create_directories(root_ + "/log");
        fs::create_directories(root_ + "/data");
        fs::copy_file(root_ + "/lib/uxs_mbstore6.2.utft", root_ + "/lib/uxs_mbstore6.2",
                      fs::copy_options::overwrite_existing);
        std::ofstream(root_ + "/lib/user/u/uclerk", std::ios::app) << "unixuser: " << processUser() << "\n";
        std::ofstream(root_ + "/notaprogram") << "plain text\n";
        fs::permissions(root_ + "/notaprogram", fs::perms::owner_read | fs::perms::owner_write);
        std::ofstream(root_ + "/lib/ipc_info") << "msqlite p " MSQLITE_PROGRAM "\n"
                                               << "msqlnone p " << root_ << "/nosuchprogram\n"
                                               << "msqlnoexec p " << root_ << "/notaprogram\n";
        setenv("QVE", root_.c_str(), 1);
        setenv("QVE_USER", "clerk", 1);
        setenv("LD_LIBRARY_PATH", UXSCONVERT_DIR, 1);
        for (const char *name : {"QVE_REM", "KFX_DEBUG", "DB_MANUAL", "KFX_DRIVER", "USR_DBC_RES", "QVE_TMP"})
            unsetenv(name);
    }

    // The table definitions of the case, then start and log on.
    void logOn(const std::string &servers) {
        std::ofstream(root_ + "/lib/tabledef6.2") << "*:*:" << servers << "\n";
        ASSERT_EQ(kfx_init_api("dbc_attach_tests", 1, 0, nullptr), 0);
        ASSERT_EQ(kfx_logon("zamo"), 0) << log();
    }
    std::string db() const { return "db=" + root_ + "/data/sample.db"; }

    server_spec *chain(const char *table = "pxcus010", int compnr = 1) {
        table_servers servers{};
        EXPECT_EQ(client_get_tabledef(table, compnr, &servers), 0);
        return servers.count > 0 ? servers.servers[0] : nullptr;
    }
    _kfx_session *session(int transaction, server_spec *driverArgs) {
        _kfx_session *s = nullptr;
        _kfx_server *server = nullptr;
        if (kfx_sql_get_server(driverArgs, transaction, &s, &server, 0) != 0) return nullptr;
        EXPECT_EQ(s->server, server);
        return s;
    }
    std::string log() const {
        std::ifstream in(root_ + "/log/log.dbc_attach_tests");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string info(int n, int key, int length = 255) {
        char buffer[256];
        std::memset(buffer, 'x', sizeof buffer);
        if (kfx_get_db_system_info(n, key, buffer, length) != 0) return "error " + std::to_string(kfx_errno);
        return buffer;
    }

    zamo_test::TempDir dir_;
    std::string root_;
};

TEST_F(Attach, TheFirstAlternativesThatCannotStartAreSkipped) {
    logOn("msqlnone(a)|msqlnoexec(b)|msqlite(" + db() + ")");
    int t = kfx_start_session("t1");
    _kfx_session *s = session(t, chain());
    ASSERT_NE(s, nullptr) << log();
    EXPECT_EQ(kfx_get_nr_drivers(), 1);
    EXPECT_EQ(info(1, 103), "msqlite");
    EXPECT_EQ(info(1, 104), db());
    EXPECT_EQ(info(1, 103, 3), "msq");  // bounded by the caller's length, terminator after it
    EXPECT_EQ(info(2, 103), "error 505");
    EXPECT_TRUE(running(s->server->pid));
    EXPECT_EQ(s->server->sql_protocol, 10);
}

TEST_F(Attach, NoAlternativeStartingGivesTheFirstError) {
    logOn("msqlnone(a)|msqlnoexec(b)");
    int t = kfx_start_session("t1");
    kfx_errno = 518;  // left by an earlier call: a program that does not start sets no error
    EXPECT_EQ(session(t, chain()), nullptr);
    EXPECT_EQ(kfx_errno, 505);
    EXPECT_EQ(kfx_get_nr_drivers(), 0);
}

TEST_F(Attach, TheFirstDatabaseErrorOfTheAlternativesIsReported) {
    logOn("msqlnone(a)|msqlite(" + db() + ",fail=0:402)|msqlite(" + db() + ",fail=0:540)");
    int t = kfx_start_session("t1");
    kfx_errno = 518;
    EXPECT_EQ(session(t, chain()), nullptr);
    EXPECT_EQ(kfx_errno, 402);
}

// Every way a started driver can fail its start or its stop: the client closes both streams
// and reaps the driver, and the next alternative starts clean.
TEST_F(Attach, AFailedStartOrStopLeavesNoChannelAndNoChild) {
    const struct {
        const char *name;
        std::string servers;
        int error;  // of the start, 0 when the last alternative attaches
        int logoffError;
        int driversLeft = 0;  // a refused session stop ends the log-off before its driver's record goes
    } cases[] = {
        {"company map refused", "msqlite(" + db() + ",compmap=yes,fail=13:402)", 402, 0},
        {"company map refused, then the next", "msqlite(" + db() + ",compmap=yes,fail=13:402)|msqlite(" + db() + ")", 0,
         0},
        {"refused attach and refused detach", "msqlite(" + db() + ",fail=0:505,fail=1:511)|msqlite(" + db() + ")", 0,
         0},
        {"refused attach and refused detach, no alternative", "msqlite(" + db() + ",fail=0:505,fail=1:511)", 505, 0},
        {"refused detach at log-off", "msqlite(" + db() + ",fail=1:522)", 0, 522},
        {"refused session detach at log-off", "msqlite(" + db() + ",fail=3:523)", 0, 523, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pid_t runner = fork();
        if (runner == 0) {
            // Each case in a process of its own: the table definitions are read once.
            logOn(c.servers);
            int descriptors = openDescriptors();
            int t = kfx_start_session("t1");
            _kfx_session *s = session(t, chain());
            bool started = s != nullptr;
            int error = kfx_errno;
            int logoff = kfx_logoff();
            int logoffError = kfx_errno;
            bool ok = (started ? c.error == 0 : error == c.error) &&
                      (c.logoffError == 0 ? logoff == 0 : logoff == -1 && logoffError == c.logoffError) &&
                      kfx_get_nr_drivers() == c.driversLeft && openDescriptors() == descriptors && noChildren();
            if (!ok)
                std::fprintf(stderr, "started %d error %d logoff %d/%d descriptors %d -> %d children %d\n", started,
                             error, logoff, logoffError, descriptors, openDescriptors(), !noChildren());
            _exit(ok ? 0 : 1);
        }
        EXPECT_EQ(zamo_test::exitStatusWithin(runner, 30), 0) << log();
    }
}

TEST_F(Attach, SessionsAreReusedAndTheLimitStartsAnotherDriver) {
    logOn("msqlite(" + db() + ",sessions=2)");
    server_spec *driverArgs = chain();
    int t1 = kfx_start_session("t1"), t2 = kfx_start_session("t2"), t3 = kfx_start_session("t3");
    _kfx_session *a = session(t1, driverArgs);
    ASSERT_NE(a, nullptr) << log();
    EXPECT_EQ(session(t1, driverArgs), a);
    _kfx_session *b = session(t2, driverArgs);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->server, a->server);
    EXPECT_EQ(a->server->session_count, 2);
    _kfx_session *c = session(t3, driverArgs);
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c->server, a->server);
    EXPECT_EQ(kfx_get_nr_drivers(), 2);
    // A stopped transaction's record keeps its driver session for the same name.
    EXPECT_EQ(kfx_stop_session(t1), 0);
    EXPECT_EQ(kfx_start_session("t1"), t1);
    EXPECT_EQ(session(t1, driverArgs), a);
    int first = a->server->pid, second = c->server->pid;
    EXPECT_EQ(kfx_logoff(), 0);
    EXPECT_EQ(kfx_get_nr_drivers(), 0);
    EXPECT_TRUE(ended(first));
    EXPECT_TRUE(ended(second));
}

TEST_F(Attach, TheIdleSweepStopsSessionsAndThenTheDriver) {
    logOn("msqlite(" + db() + ",idle=1)");
    int t = kfx_start_session("t1");
    _kfx_session *s = session(t, chain());
    ASSERT_NE(s, nullptr) << log();
    int pid = s->server->pid;
    ASSERT_EQ(kfx_schedule(), 0);  // the session's first idle round reaches its limit
    EXPECT_EQ(kfx_get_nr_drivers(), 1);
    kfx_transaction *record = nullptr;
    ASSERT_EQ(kfx_get_trans(t, &record), 0);
    EXPECT_EQ(record->sessions, nullptr);
    for (int round = 0; round < 3; ++round) ASSERT_EQ(kfx_schedule(), 0);
    EXPECT_EQ(kfx_get_nr_drivers(), 0);
    EXPECT_TRUE(ended(pid));
}

// The requests of a start and of a stop are traced once each, the attach and the detach with
// their own texts.
TEST_F(Attach, ADriverWithoutTheCompanyMapGetsIt) {
    setenv("KFX_DEBUG", "2", 1);
    logOn("msqlite(" + db() + ",compmap=yes)");
    int t = kfx_start_session("t1");
    testing::internal::CaptureStderr();
    _kfx_session *s = session(t, chain());
    std::string trace = testing::internal::GetCapturedStderr();
    ASSERT_NE(s, nullptr) << trace << log();
    EXPECT_EQ(occurrences(trace, "-> SEND_COMPNR"), 1) << trace;
    EXPECT_EQ(occurrences(trace, "-> PERMISSION"), 1) << trace;
    EXPECT_EQ(occurrences(trace, "-> ATT_SERVER"), 1) << trace;
    EXPECT_EQ(occurrences(trace, "<- ATT_SERVER"), 1) << trace;
    EXPECT_EQ(occurrences(trace, "-> ATT_SERVER: server_id "), 1) << trace;
    EXPECT_EQ(occurrences(trace, "<- ATT_SERVER ok: id "), 1) << trace;
    // A second transaction's session on the same driver needs no map any more.
    int t2 = kfx_start_session("t2");
    testing::internal::CaptureStderr();
    EXPECT_NE(session(t2, chain()), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("SEND_COMPNR"), std::string::npos);
    testing::internal::CaptureStderr();
    EXPECT_EQ(kfx_logoff(), 0);
    trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(occurrences(trace, "-> DET_SERVER"), 1) << trace;
    EXPECT_EQ(occurrences(trace, "-> DET_SERVER 0x"), 1) << trace;
    EXPECT_EQ(occurrences(trace, "<- DET_SERVER"), 1) << trace;
}

TEST_F(Attach, ADriverThatDiesDuringARequestEndsTheProcess) {
    logOn("msqlite(" + db() + ",exit=2)");
    int t = kfx_start_session("t1");
    server_spec *driverArgs = chain();
    EXPECT_EXIT(session(t, driverArgs), testing::ExitedWithCode(1), "");
    EXPECT_NE(log().find("Detected server disconnection"), std::string::npos) << log();
}

TEST_F(Attach, ARefusedAttachTriesTheNextAlternative) {
    logOn("msqlite(" + db() + ",fail=0:505)|msqlite(" + db() + ",sessions=3)");
    int t = kfx_start_session("t1");
    _kfx_session *s = session(t, chain());
    ASSERT_NE(s, nullptr) << log();
    EXPECT_EQ(s->server->max_sessions, 3);
    EXPECT_EQ(kfx_get_nr_drivers(), 1);
}

TEST_F(Attach, ManualStartWaitsOnPrivateFifos) {
    logOn("msqlite(" + db() + ")");
    setenv("DB_MANUAL", "case1", 1);
    pid_t driver = fork();
    if (driver == 0) {
        execl(MSQLITE_PROGRAM, MSQLITE_PROGRAM, static_cast<char *>(nullptr));
        _exit(127);
    }
    int t = kfx_start_session("t1");
    testing::internal::CaptureStderr();
    _kfx_session *s = session(t, chain());
    std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(s, nullptr) << said << log();
    EXPECT_NE(said.find("Start database server 'msqlite' manually"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(root_ + "/tmp/dbs.to.client.case1"));
    EXPECT_EQ(kfx_logoff(), 0);
    int status = 0;
    EXPECT_EQ(waitpid(driver, &status, 0), driver);
}

TEST_F(Attach, ManualStartRefusesAFifoOthersMayUse) {
    logOn("msqlite(" + db() + ")");
    setenv("DB_MANUAL", "case2", 1);
    std::string fifo = root_ + "/tmp/dbs.to.client.case2";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(chmod(fifo.c_str(), 0666), 0);
    int t = kfx_start_session("t1");
    testing::internal::CaptureStderr();
    EXPECT_EQ(session(t, chain()), nullptr);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Can't create stream " + fifo), std::string::npos) << said;
    // A symbolic link in the FIFO's place is refused too.
    unlink(fifo.c_str());
    ASSERT_EQ(symlink((root_ + "/notaprogram").c_str(), fifo.c_str()), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(session(t, chain()), nullptr);
    said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Can't create stream " + fifo), std::string::npos) << said;
}

}  // namespace

// With process records on, a new driver is told the file and the template before any
// statement; a new file and a changed template reach every attached driver.
TEST_F(Attach, DriversAreToldToLogIntoTheSameFile) {
    std::string path = dir_.file("vorp.log");
    setenv("VORP", "sess 1 sql 3", 1);
    setenv("VORPLOG", path.c_str(), 1);
    vorp_client_install();
    logOn("msqlite(" + db() + ")");
    int transaction = kfx_start_session("S");
    _kfx_session *s = session(transaction, chain());
    ASSERT_NE(s, nullptr) << log();
    EXPECT_EQ(info(1, 0x72), "VORP='log \"" + path + "\" all 0 sess 01 th off sql 03 th off'");
    std::string second = dir_.file("second.log");
    vorp_file_name(second.c_str());
    EXPECT_EQ(info(1, 0x72), "VORPLOG='" + second + "'");
    ASSERT_EQ(al_updres_by_name("vorp", "sql 1", '=', 0, 0), 0);
    EXPECT_EQ(info(1, 0x72), "VORP='sql 1'");
    int driver = s->server->pid, driverSession = s->driver_session_id;
    EXPECT_EQ(kfx_logoff(), 0);
    // The first file: start, state, the session and its driver session.
    std::vector<vorp_test::FileRecord> r = vorp_test::fileRecords(path);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[2].kind(), VORP_SESS_START);
    EXPECT_EQ(r[3].kind(), VORP_SESS_KFX_START);
    EXPECT_EQ(r[3].i32(12), transaction);
    EXPECT_EQ(r[3].i32(16), vorp_get_hid());
    EXPECT_EQ(r[3].i32(20), driver);
    EXPECT_EQ(r[3].i32(24), driverSession);
    // The second: the state record of the new template, then the driver session's stop.
    r = vorp_test::fileRecords(second);
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(r[0].kind(), VORP_PROC_STATE);
    EXPECT_EQ(r[0].text(4), "sql 1");
    EXPECT_EQ(r[1].header.type, VORP_SESS);
    EXPECT_EQ(r[1].kind(), VORP_SESS_KFX_STOP);
    unsetenv("VORP");
    unsetenv("VORPLOG");
}
