// Crash reports: a crashing program's report, dump and exit code, the dump type, exception
// names, the stack trace's length and the invalid-parameter handler.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/al_exception_win.h"
#include "al_1/log.h"
#include "al_1/process_identity.h"
#include "al_1/qve_roots.h"
#include "temp_dir.h"

namespace {

// Starts a separate program that crashes on purpose and judges it by its exit code, its log and
// its dump file, then calls the dump writer, the name lookup and the invalid-parameter handler
// directly in the test process. The child is steered through environment variables and a mode
// word, and leaves its files in the test's temporary directory. Its process id is kept because it
// forms part of the dump's name. The stack test recurses to a known depth and takes the trace at
// the bottom.
struct Child {
    DWORD exitCode = 0;
    DWORD pid = 0;
};

// Runs the crashing program with the test's directories; fails the test after 240 s (Wine's
// stack walk alone takes most of a minute on a loaded machine).
Child runCrashingChild(const zamo_test::TempDir &dir, const char *mode) {
    // The quotes keep a program path with blanks in it as one argument.
    std::string command = std::string("\"") + CRASHING_CHILD + "\" " + mode;
    // The child gets a copy of this process's environment when it is created, so the variables
    // must be set before CreateProcessA.
    SetEnvironmentVariableA("USE_LOGFILE", "1");
    SetEnvironmentVariableA("QVE_LOG", dir.path().c_str());
    SetEnvironmentVariableA("QVE_TMP", dir.path().c_str());
    SetEnvironmentVariableA("CRASH_MARKER", dir.file("marker").c_str());
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    Child child;
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot start " << command;
        return child;
    }
    if (WaitForSingleObject(process.hProcess, 240000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        // Records the failure without leaving the function, so that both handles are still closed
        // below.
        ADD_FAILURE() << "the crashing program did not end";
    }
    GetExitCodeProcess(process.hProcess, &child.exitCode);
    child.pid = process.dwProcessId;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return child;
}

bool exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(CrashReport, TheFirstCrashRunsTheCallbacksWritesTheReportAndEndsWithMinusOne) {
    zamo_test::TempDir dir;
    Child child = runCrashingChild(dir, "crash");
    // The exit code is unsigned: -1 reads as 0xFFFFFFFF.
    EXPECT_EQ(child.exitCode, 0xFFFFFFFFu);
    EXPECT_TRUE(exists(dir.file("marker")));
    std::string log = dir.read("crashing_child.log");
    EXPECT_NE(log.find("keyword: Stack trace"), std::string::npos) << log;
    EXPECT_NE(log.find("Exception C0000005 (Access violation)"), std::string::npos) << log;
    std::string dump = dir.file("crashing_child." + std::to_string(child.pid) + ".dmp");
    // Writing the dump may fail on some systems, so either outcome passes as long as the log
    // states it with the full path. If the log claims a saved dump, the file has to exist.
    bool saved = log.find("Minidump saved at " + dump) != std::string::npos;
    EXPECT_TRUE(saved || log.find("Can't write Minidump " + dump) != std::string::npos) << log;
    if (saved) {
        EXPECT_TRUE(exists(dump));
    }
}

TEST(CrashReport, ADumpIsANewFileAndAnExistingNameIsNeverOverwritten) {
    zamo_test::TempDir dir;
    set_qve_tmp(dir.path().c_str());
    // The name the dump writer will form, program name, process id and .dmp, in the directory just
    // given to set_qve_tmp; the second pass needs it to put a file in the way.
    std::string name = std::string(log_get_progname()) + "." + std::to_string(GetCurrentProcessId()) + ".dmp";
    CONTEXT context{};
    RtlCaptureContext(&context);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = EXCEPTION_BREAKPOINT;
    EXCEPTION_POINTERS pointers{&record, &context};
    // The pass without a file comes first and deletes its dump at the end, so the second starts
    // from the text "kept" alone.
    for (bool existing : {false, true}) {
        if (existing) dir.write(name, "kept");
        testing::internal::CaptureStderr();
        // al_write_minidump adds its lines to a log message that is already open, so the test
        // opens one to standard error and closes it afterwards.
        log_start_mesg(__FILE__, __LINE__, "dump", LOG_DEST_STDERR);
        al_write_minidump(&pointers, 1);
        log_stop_mesg();
        std::string text = testing::internal::GetCapturedStderr();
        if (existing) {
            // Hexadecimal 50 is 80, the Windows error for a file that already exists: the dump is
            // created as a new file or not at all.
            EXPECT_NE(text.find("\t Can't write Minidump " + dir.file(name) + " Error code: 00000050"),
                      std::string::npos)
                << text;
            EXPECT_EQ(dir.read(name), "kept");
        } else {
            bool saved = text.find("\t Minidump saved at " + dir.file(name)) != std::string::npos;
            EXPECT_TRUE(saved || text.find("Can't write Minidump") != std::string::npos) << text;
            if (saved) {
                EXPECT_TRUE(exists(dir.file(name)));
            }
            DeleteFileA(dir.file(name).c_str());
        }
    }
}

TEST(CrashReport, ACrashSignalEndsThroughTheExceptionFilter) {
    zamo_test::TempDir dir;
    Child child = runCrashingChild(dir, "signal");
    EXPECT_EQ(child.exitCode, 0xFFFFFFFFu);
    std::string log = dir.read("crashing_child.log");
    // The signal handler logs its own entry first, and the exception report follows in the same
    // log, with the same exit code as a plain crash.
    EXPECT_NE(log.find("keyword: CORE DUMPED"), std::string::npos) << log;
    EXPECT_NE(log.find("core_dumped() signal 11 cwd: '"), std::string::npos) << log;
    EXPECT_NE(log.find("Exception C0000005 (Access violation)"), std::string::npos) << log;
}

TEST(CrashReport, ASecondExceptionDuringTheReportGoesToTheSystem) {
    zamo_test::TempDir dir;
    Child child = runCrashingChild(dir, "again");
    // A finished report would end with -1 and a normal end with 0; the second exception must lead
    // to neither.
    EXPECT_NE(child.exitCode, 0xFFFFFFFFu);
    EXPECT_NE(child.exitCode, 0u);
}

TEST(CrashReport, TheDumpTypeComesFromMinidumpTypeInHex) {
    const struct {
        const char *value;
        // The value counts only with the 0x prefix and hexadecimal digits to its end, so 0x1f
        // gives 31, while "2" and "0x2z" fall back to 3, as do an empty and an unset variable.
        int type;
    } cases[] = {{nullptr, 3}, {"0x2", 2}, {"0x1f", 31}, {"2", 3}, {"0x2z", 3}, {"", 3}};
    for (const auto &c : cases) {
        SetEnvironmentVariableA("MINIDUMP_TYPE", c.value);
        _putenv_s("MINIDUMP_TYPE", c.value != nullptr ? c.value : "");
        // Installed after the variable has changed and restored at the end of the pass, so that no
        // case inherits the filter of the one before.
        al_install_exception_filter();
        EXPECT_EQ(al_minidump_type(), c.type) << (c.value != nullptr ? c.value : "(unset)");
        al_restore_exception_filter();
    }
}

TEST(CrashReport, ExceptionNamesFromTheTableElseFromNtdll) {
    char name[256];
    al_exception_name(name, 0xC0000094);
    EXPECT_STREQ(name, "Integer divide by zero");
    al_exception_name(name, 0xC00000FD);
    EXPECT_STREQ(name, "Stack overflow");
    // Not in the table: NTDLL's message table names it; Wine's NTDLL has none, so empty.
    al_exception_name(name, 0xC0000135);
    EXPECT_STREQ(name, "");
}

// Carries the trace from the deepest call back to the test, which examines it once the recursion
// has unwound.
std::string gDeepTrace;

// Takes the context and writes the trace while the 150 frames are still on the stack.
void traceHere() {
    CONTEXT context{};
    RtlCaptureContext(&context);
    EXCEPTION_RECORD record{};
    EXCEPTION_POINTERS pointers{&record, &context};
    // Both streams are captured: standard output holds the trace the test wants, and the copy on
    // standard error is discarded.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    al_write_minidump(&pointers, 0);
    gDeepTrace = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

// Called through a volatile pointer, so that the compiler keeps every frame.
int deep(int depth);
int (*volatile gDeep)(int) = deep;
int deep(int depth) {
    // Written before the inner call and read after it; being volatile, it forces each frame to
    // outlive the call it makes.
    volatile char frame[32];
    frame[0] = static_cast<char>(depth);
    if (depth == 0)
        traceHere();
    else
        gDeep(depth - 1);
    return frame[0];
}

TEST(CrashReport, AStackDeeperThanOneHundredFramesIsCut) {
    SetEnvironmentVariableA("Morvane_Trigger_StackTrace_To_Stdout", "1");
    _putenv_s("Morvane_Trigger_StackTrace_To_Stdout", "1");
    // Depths 150 down to 0 make 151 frames of deep alone, well over the limit of one hundred.
    gDeep(150);
    size_t begin = gDeepTrace.find("************* Stack Trace **************\n");
    size_t end = gDeepTrace.find("********** End of Stack Trace **********");
    ASSERT_NE(begin, std::string::npos) << gDeepTrace;
    std::string trace = gDeepTrace.substr(begin, end - begin);
    int lines = 0;
    for (char c : trace) lines += c == '\n';
    // The cut text starts with the title line, which is counted too, so one is taken off: 101 line
    // ends mean 100 frames.
    EXPECT_EQ(lines - 1, 100) << trace;
    EXPECT_NE(trace.find("0x"), std::string::npos);
}

TEST(InvalidParameter, TheHandlerLogsTheCallAndItsStack) {
    testing::internal::CaptureStderr();
    // The null function name must come out as "not specified", and the wide strings as plain text.
    al_invalid_parameter_handler(L"fd >= 0", nullptr, L"io.c", 42, 0);
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("InvalidParameter detected:\nExpression:\tfd >= 0\nFunction:\tnot specified\n"
                        "File:\t\tio.c\nLine:\t\t42\nStack Trace:\n"),
              std::string::npos)
        << text;
    // This handler writes a stack trace but no dump, so the log may not mention one.
    EXPECT_EQ(text.find("Minidump"), std::string::npos) << text;
}

TEST(InvalidParameter, TheSwitchInstallsOnceThenExchanges) {
    _invalid_parameter_handler before = _get_invalid_parameter_handler();
    // The return value is the previous setting, hence 0, 1, 0, 1 over the four calls. Switching
    // off puts back the handler that was there before the first switch, and switching on twice
    // changes nothing.
    EXPECT_EQ(al_invalid_parameter_mode(1), 0);
    EXPECT_EQ(_get_invalid_parameter_handler(), al_invalid_parameter_handler);
    EXPECT_EQ(al_invalid_parameter_mode(0), 1);
    EXPECT_EQ(_get_invalid_parameter_handler(), before);
    EXPECT_EQ(al_invalid_parameter_mode(1), 0);
    EXPECT_EQ(al_invalid_parameter_mode(1), 1);
    EXPECT_EQ(_get_invalid_parameter_handler(), al_invalid_parameter_handler);
    // Switched off again so that the process keeps its earlier handler; a descriptor that cannot
    // exist must then still give -1 instead of ending the program.
    al_invalid_parameter_mode(0);
    EXPECT_EQ(al_win_os_handle(-5), -1);
}

}  // namespace
