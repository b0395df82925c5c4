// Emergency callbacks and the crash handler, crashed in child processes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "al_1/emergency.h"
#include "al_1/log.h"
#include "al_1/log_suppression.h"
#include "temp_dir.h"

namespace {

// Arguments of the record calls in the order they ran, which shows the slot order.
std::vector<int> g_calls;
int record(int argument) {
    g_calls.push_back(argument);
    return 0;
}
// A second callback that leaves no trace, used to fill slots without changing g_calls.
int other(int) { return 0; }

int g_marker_fd = -1;
// Runs inside the crashing child. It writes one digit straight to a descriptor, without a buffer
// that an abort would lose, so the argument must lie between 0 and 9.
int mark(int argument) {
    // Only argument 8 logs, to show that a callback can log during a crash although messages were
    // suppressed before it.
    if (argument == 8) LOG_MESG("emergency test", 0, "callback %d logs", argument);
    char byte = static_cast<char>('0' + argument);
    ssize_t ignored = write(g_marker_fd, &byte, 1);
    (void)ignored;
    return 0;
}

// The status is the raw value from waitpid and must be taken apart with WIFSIGNALED and WTERMSIG.
struct CrashResult {
    int status = 0;
    std::string log;
};

// Crashes a child in directory with SIGSEGV after installing the handler as start-up does.
CrashResult crash_child(const zamo_test::TempDir &dir, const std::string &directory, bool core_set) {
    std::string log_path = dir.file("child.log");
    pid_t child = fork();
    if (child == 0) {
        // The log and the marker are opened before the change of directory, so they do not depend
        // on the crash directory being writable.
        int log_fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(log_fd, STDERR_FILENO);
        g_marker_fd = open(dir.file("marker").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // _exit ends the child without running the exit handlers or flushing the buffers it
        // inherited from the test process. Codes 3 and 4 mean a normal exit, which the WIFSIGNALED
        // checks refuse.
        if (chdir(directory.c_str()) != 0) _exit(3);
        // The core file is simulated by the test; the system must not write a real one over it.
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        // A fresh process starts with the default actions (a sanitizer may have its own).
        for (int s : {SIGSEGV, SIGBUS, SIGILL}) signal(s, SIG_DFL);
        if (core_set)
            setenv("CORE", "1", 1);
        else
            unsetenv("CORE");
        // Must follow the reset to SIG_DFL above, since a signal that already has a handler of its
        // own is left alone.
        init_emergency();
        add_emergency(mark, 7);
        add_emergency(mark, 8);
        al_disable_log_mesg();  // a crash while messages are suppressed
        raise(SIGSEGV);
        _exit(4);
    }
    CrashResult result;
    // Waiting first ensures that the child has finished writing before its log is read.
    waitpid(child, &result.status, 0);
    result.log = dir.read("child.log");
    return result;
}

}  // namespace

// The first two slots hold record with 1 and 2. Deleting frees the first, and the next add reuses
// it, so the calls then come as 0, 2 and not 2, 0.
TEST(Emergency, SlotsFillInOrderAndAreBounded) {
    EXPECT_EQ(add_emergency(record, 1), 0);
    EXPECT_EQ(add_emergency(record, 2), 0);
    EXPECT_EQ(add_emergency(other, 0), 0);
    EXPECT_EQ(del_emergency(record), 0);  // only the first slot with it
    do_emergency();
    EXPECT_EQ(g_calls, (std::vector<int>{2}));
    EXPECT_EQ(add_emergency(record, 0), 0);  // a freed slot starts with argument 0
    g_calls.clear();
    do_emergency();
    EXPECT_EQ(g_calls, (std::vector<int>{0, 2}));
    // Three slots are in use; five more fill all eight, and the ninth add returns 1.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(add_emergency(other, 1), 0);
    EXPECT_EQ(add_emergency(other, 1), 1);
    EXPECT_EQ(del_emergency(mark), 1);
}

// An ignored signal, here SIGBUS, is taken over as well as a default one; only SIGILL, with a
// handler of its own, keeps it.
TEST(Emergency, HandlerOnlyWhereTheSignalIsAtItsDefault) {
    signal(SIGSEGV, SIG_DFL);
    signal(SIGBUS, SIG_IGN);
    signal(SIGILL, [](int) {});
    unsetenv("CORE");
    init_emergency();
    struct sigaction action;
    sigaction(SIGSEGV, nullptr, &action);
    EXPECT_EQ(action.sa_handler, core_dumped);
    sigaction(SIGBUS, nullptr, &action);
    EXPECT_EQ(action.sa_handler, core_dumped);
    sigaction(SIGILL, nullptr, &action);
    EXPECT_NE(action.sa_handler, core_dumped);
    reset_emergency();
    sigaction(SIGSEGV, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_DFL);
}

TEST(Emergency, CrashKeepsTheCoreFileUnderTheFirstFreeNumber) {
    struct Case {
        std::vector<int> saved;  // numbers of the copies present before the crash
        int expected;            // number the core file gets; 0: it stays
    };
    // The lowest free number is used, so a gap is filled: with only copy 2 present the core file
    // becomes number 1. With 1 to 9 taken there is no number left.
    const Case cases[] = {{{}, 1}, {{1, 2}, 3}, {{2}, 1}, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 0}};
    for (const Case &c : cases) {
        zamo_test::TempDir dir;
        std::string work = dir.file("work");
        dir.write("work/core", "newest");
        for (int number : c.saved) dir.write("work/core.s00" + std::to_string(number), "old");
        CrashResult result = crash_child(dir, work, false);
        ASSERT_TRUE(WIFSIGNALED(result.status));
        // After the handler has done its work the process ends by SIGABRT, not by the signal that
        // started it.
        EXPECT_EQ(WTERMSIG(result.status), SIGABRT);
        EXPECT_EQ(dir.read("marker"), "78");  // both callbacks, in slot order
        EXPECT_NE(result.log.find("callback 8 logs"), std::string::npos) << result.log;
        EXPECT_NE(result.log.find("core_dumped() signal 11 cwd: '" + work + "'"), std::string::npos) << result.log;
        if (c.expected == 0) {
            EXPECT_EQ(dir.read("work/core"), "newest");
            EXPECT_NE(result.log.find("Too many core dump files found. Could not rename '" + work + "/core'"),
                      std::string::npos);
            continue;
        }
        std::string saved = work + "/core.s00" + std::to_string(c.expected);
        EXPECT_EQ(dir.read("work/core.s00" + std::to_string(c.expected)), "newest");
        EXPECT_NE(result.log.find("Renamed existing core file '" + work + "/core' to '" + saved + "'."),
                  std::string::npos)
            << result.log;
        for (int number : c.saved) EXPECT_EQ(dir.read("work/core.s00" + std::to_string(number)), "old");
    }
}

TEST(Emergency, UnwritableDirectoryMovesToTheTemporaryDirectory) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write everywhere";
    zamo_test::TempDir dir;
    dir.write("locked/.keep", "");
    dir.write("tmp/core", "c");
    // Mode 0500 still lets the child change into the directory but not create files there.
    chmod(dir.file("locked").c_str(), 0500);
    // Set before the fork, so that the child inherits it.
    setenv("QVE_TMP", dir.file("tmp").c_str(), 1);
    CrashResult result = crash_child(dir, dir.file("locked"), false);
    unsetenv("QVE_TMP");
    // Write permission is needed again before the entries of the directory can be removed.
    chmod(dir.file("locked").c_str(), 0700);
    EXPECT_NE(result.log.find("changed directory to '" + dir.file("tmp") + "'"), std::string::npos) << result.log;
    EXPECT_EQ(dir.read("tmp/core.s001"), "c");
}

// With CORE set the child dies by SIGSEGV itself: no callback runs, so the marker stays empty, and
// the core file keeps its name.
TEST(Emergency, WithCoreSetTheSystemHandlesTheCrash) {
    zamo_test::TempDir dir;
    dir.write("work/core", "c");
    CrashResult result = crash_child(dir, dir.file("work"), true);
    ASSERT_TRUE(WIFSIGNALED(result.status));
    EXPECT_EQ(WTERMSIG(result.status), SIGSEGV);
    EXPECT_EQ(dir.read("marker"), "");
    EXPECT_EQ(dir.read("work/core"), "c");
}
