// The checkpoint log, each case in a child process since the log is decided once per process.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <ctime>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "al_1/chkpnt.h"
#include "al_1/user_info.h"
#include "temp_dir.h"

namespace {

using zamo_test::TempDir;

// Runs body in a child with the given variables; returns the child's exit status.
int in_child(const std::vector<std::pair<const char *, const char *>> &vars, const std::function<int()> &body) {
    // The child gets copies of the environment and of globals such as user_info, so a body may
    // change both without disturbing later cases.
    pid_t pid = fork();
    if (pid == 0) {
        // Variables inherited from the shell running the tests would otherwise decide whether and
        // where the log is written.
        unsetenv("CHKPNT");
        unsetenv("CHKPNT_FILE");
        for (const auto &[name, value] : vars) setenv(name, value, 1);
        // _exit skips the exit handlers and does not flush stdio, so output the parent had
        // buffered is not written twice. It also means that a record reaches the file only if the
        // checkpoint calls wrote it out themselves.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal gives -1, which no exit status can equal, so a crash fails the
    // comparison with 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Empty lines are kept, so the line counts below also catch stray newlines in the log.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The groups are the level, the tag and the message. The five unnamed seconds fields are the
// deltas and totals of the header line; the tag may not contain a colon, the message may.
const std::regex kRecord(
    R"(\d{6}:\d{6}\.\d{3}:(\d{3}):\d{4}\.\d{3}:\d{4}\.\d{3}:\d{4}\.\d{3}:\d{4}\.\d{3}:\d{4}\.\d{3}:([^:]*):(.*))");

TEST(Chkpnt, NestedPiecesAndTheirLevels) {
    TempDir dir;
    std::string file = dir.file("chk.log");
    ASSERT_EQ(in_child({{"CHKPNT", "1"}, {"CHKPNT_FILE", file.c_str()}},
                       [] {
                           ChkpntRec outer, inner;
                           ChkpntStart(&outer);
                           ChkpntStart(&inner);
                           // The two newlines at the end of the message must be dropped, or the
                           // file would have more than four lines.
                           ChkpntStop(&inner, "inner", "rows=%d\n\n", 42);
                           ChkpntStop(&outer, "outer", "done");
                           // With both pieces stopped, a new one starts at level 0 again. The log
                           // shows levels one higher: the outer piece, started with nothing open,
                           // is written as 001.
                           ChkpntRec again;
                           ChkpntStart(&again);
                           return again.level == 0 ? 0 : 1;
                       }),
              0);
    auto got = lines(dir.read("chk.log"));
    // The header, the Start record, then one record per piece, written when it stops, which puts
    // inner ahead of outer.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0],
              "DATE  :TIME .msec:LVL:deltaTim:deltaUsr:deltaSys:totalUsr:totalSys:tag                 :message");
    struct {
        const char *level, *tag, *message;
    } expected[] = {{"001", "Start", "progname="}, {"002", "inner", "rows=42"}, {"001", "outer", "done"}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(got[i + 1]);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(got[i + 1], m, kRecord));
        EXPECT_EQ(m[1], expected[i].level);
        EXPECT_EQ(m[2], expected[i].tag);
        EXPECT_EQ(m[3].str().rfind(expected[i].message, 0), 0u);
    }
    EXPECT_NE(got[1].find(", pid="), std::string::npos);
}

// Date and time of a record are the user's own zone's, not the host's.
TEST(Chkpnt, TimeOfTheOwnZone) {
    TempDir dir;
    std::string file = dir.file("chk.log");
    ASSERT_EQ(in_child({{"CHKPNT", "1"}, {"CHKPNT_FILE", file.c_str()}, {"TZ", "UTC"}},
                       [] {
                           // In POSIX notation ZZZ-12 lies twelve hours east of UTC, so its local
                           // time is UTC plus 12 hours. TZ is UTC in the child so that the two
                           // zones cannot give the same result.
                           snprintf(user_info.timezone, sizeof user_info.timezone, "ZZZ-12");
                           return ChkpntInit() == 1 ? 0 : 1;
                       }),
              0);
    time_t now = time(nullptr);
    auto got = lines(dir.read("chk.log"));
    ASSERT_EQ(got.size(), 2u);
    struct tm t {};
    ASSERT_EQ(sscanf(got[1].c_str(), "%2d%2d%2d:%2d%2d%2d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                     &t.tm_sec),
              6);
    // The log has a two-digit year and a month from 1, while struct tm counts years from 1900 and
    // months from 0: 24 becomes 124. timegm then reads the local fields as if they were UTC, which
    // leaves the zone's 43200 seconds as the difference from now.
    t.tm_year += 100;
    t.tm_mon -= 1;
    EXPECT_NEAR(static_cast<double>(timegm(&t)), static_cast<double>(now + 12 * 3600), 5.0);
}

TEST(Chkpnt, OffWritesNothingAndLeavesTheRecord) {
    for (const char *value : {"", "0", "yes"}) {
        SCOPED_TRACE(value);
        TempDir dir;
        std::string file = dir.file("chk.log");
        std::vector<std::pair<const char *, const char *>> vars = {{"CHKPNT_FILE", file.c_str()}};
        // The empty value stands for CHKPNT not being set at all, as in_child has removed it.
        if (*value != '\0') vars.push_back({"CHKPNT", value});
        ASSERT_EQ(in_child(vars,
                           [] {
                               ChkpntRec rec;
                               // A pattern other than zero shows that the calls neither fill nor
                               // clear the record.
                               memset(&rec, 0x5A, sizeof rec);
                               ChkpntRec before = rec;
                               ChkpntStart(&rec);
                               ChkpntStop(&rec, "tag", "text");
                               return memcmp(&rec, &before, sizeof rec) == 0 ? 0 : 1;
                           }),
                  0);
        EXPECT_NE(access(file.c_str(), F_OK), 0);
    }
}

TEST(Chkpnt, AnyValueBeginningWithOneTurnsItOn) {
    TempDir dir;
    std::string file = dir.file("chk.log");
    ASSERT_EQ(in_child({{"CHKPNT", "1yes"}, {"CHKPNT_FILE", file.c_str()}}, [] { return ChkpntInit() == 1 ? 0 : 1; }),
              0);
    EXPECT_EQ(lines(dir.read("chk.log")).size(), 2u);
}

TEST(Chkpnt, DefaultFileUnderTheInstallationRoot) {
    TempDir dir;
    // The log directory is made beforehand; the default file goes into "log" below the root given
    // by QVE.
    mkdir(dir.file("log").c_str(), 0755);
    std::string root = dir.path();
    ASSERT_EQ(in_child({{"CHKPNT", "1"}, {"QVE", root.c_str()}},
                       [] {
                           ChkpntRec rec;
                           ChkpntStart(&rec);
                           ChkpntStop(&rec, "t", "m");
                           return 0;
                       }),
              0);
    int found = 0;
    std::string listing = dir.path() + "/log";
    for (const auto &entry : std::filesystem::directory_iterator(listing))
        if (entry.path().filename().string().rfind("chkpnt", 0) == 0) ++found;
    EXPECT_EQ(found, 1);
}

TEST(Chkpnt, UnopenableFileLeavesTheLogOff) {
    TempDir dir;
    std::string file = dir.file("missing/dir/chk.log");
    ASSERT_EQ(in_child({{"CHKPNT", "1"}, {"CHKPNT_FILE", file.c_str()}},
                       [] {
                           freopen("/dev/null", "w", stderr);
                           ChkpntRec rec;
                           memset(&rec, 0, sizeof rec);
                           ChkpntStart(&rec);
                           // A zero start_sec means that ChkpntStart did not fill the record, and
                           // the later ChkpntInit must still report the log as off.
                           return rec.start_sec == 0 && ChkpntInit() == 0 ? 0 : 1;
                       }),
              0);
}

}  // namespace
