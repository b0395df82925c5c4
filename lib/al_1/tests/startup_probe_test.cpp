// End to end through a program on the runtime: it starts, logs framed blocks to
// $QVE_LOG/log.<program>, echoes protocol strings through the bound converter library,
// and ends with status 1 and the fatal text when the library is missing.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "al_1/tests/log_fixture.h"

namespace {

// Runs the probe program as a separate process and judges it by its exit status, its output and
// the log it leaves. runProbe puts the input in a file, forks, redirects the three standard
// streams to files, executes the program and collects the result after it has ended. Using files
// and not pipes means that neither side can block on the other. The tests differ mainly in the
// library directory passed through the environment.
struct ProbeRun {
    int status = -1;
    std::string out;
};

// Runs the probe with input on standard input and its standard error into a file.
ProbeRun runProbe(const std::vector<std::string> &arguments, const std::string &input, const std::string &stderrFile,
                  const std::vector<std::pair<std::string, std::string>> &environment) {
    // Both names derive from the stderr file, so two runs sharing that name would overwrite each
    // other's files.
    std::string inFile = stderrFile + ".in";
    std::string outFile = stderrFile + ".out";
    FILE *in = std::fopen(inFile.c_str(), "wb");
    std::fwrite(input.data(), 1, input.size(), in);
    std::fclose(in);
    pid_t child = fork();
    if (child == 0) {
        // Set after the fork, so the test program's own environment stays unchanged.
        for (const auto &[name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
        if (!std::freopen(inFile.c_str(), "rb", stdin) || !std::freopen(outFile.c_str(), "wb", stdout) ||
            !std::freopen(stderrFile.c_str(), "w", stderr))
            _exit(126);
        std::vector<char *> argv;
        // execv wants writable strings, hence the copy; it must not change once the pointers are
        // taken.
        std::vector<std::string> words = arguments;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        // Returns only on failure. Status 127 then tells a program that could not be started from
        // 126 for a failed redirection.
        execv(argv[0], argv.data());
        _exit(127);
    }
    ProbeRun run;
    int status = 0;
    waitpid(child, &status, 0);
    // A probe killed by a signal has no exit status and is reported as -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    FILE *out = std::fopen(outFile.c_str(), "rb");
    // An int keeps the byte 0xFF apart from EOF. If the file cannot be opened, the output stays
    // empty.
    for (int c; out != nullptr && (c = std::fgetc(out)) != EOF;) run.out += static_cast<char>(c);
    if (out != nullptr) std::fclose(out);
    return run;
}

// Writes the high byte of each unit first and ends with a zero unit: "Hi" becomes 00 48 00 69 00
// 00.
std::string utf16be(const std::u16string &text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    // The length is given because a plain literal would end at its first zero byte and add
    // nothing.
    bytes += std::string("\0\0", 2);
    return bytes;
}

class StartupProbe : public LogTest {
protected:
    std::vector<std::pair<std::string, std::string>> environment(const std::string &libraryDirectory) {
        return {
            {"QVE", installation.path()}, {"QVE_LOG", logDirectory}, {"QVE_SHLIB", libraryDirectory}, {"CORE", "1"}};
    }
};

TEST_F(StartupProbe, EchoesProtocolStringsAndLogsBlocks) {
    // The empty third string consists of its terminator alone and must be echoed as well.
    std::string input = utf16be(u"Hello") + utf16be(u"caf\u00e9 \u00fcber") + utf16be(u"");
    ProbeRun run = runProbe({STARTUP_PROBE}, input, installation.file("stderr"), environment(UXS_CONVERT_LIBRARY_DIR));
    ASSERT_EQ(run.status, 0) << readFile(installation.file("stderr"));
    EXPECT_EQ(run.out, input);
    std::string path = logDirectory + "/log.startup_probe";
    std::vector<std::string> t = texts(path);
    // Starts and ends are counted separately, so a block that was opened but not finished shows
    // up.
    int starts = 0, ends = 0;
    for (const std::string &line : t) {
        if (line == "******* S T A R T of Information message *******") ++starts;
        if (line == "******* E N D of Information message *******") ++ends;
    }
    EXPECT_EQ(starts, 4);
    EXPECT_EQ(ends, 4);
    // The log holds Latin-1, one byte per accented letter. The literal is split because the b and
    // e after \xFC would be read as further hex digits.
    EXPECT_NE(readFile(path).find("Log_mesg: received caf\xE9 \xFC"
                                  "ber\n"),
              std::string::npos)
        << readFile(path);
}

TEST_F(StartupProbe, MissingLibraryAtStartUpEndsWithTheFatalBlock) {
    zamo_test::TempDir empty;
    ProbeRun run = runProbe({STARTUP_PROBE}, "", installation.file("stderr"), environment(empty.path()));
    // Exactly 1 means an orderly end, unlike -1 for a signal or 126 and 127 for a failed launch.
    EXPECT_EQ(run.status, 1);
    std::string log = readFile(logDirectory + "/log.startup_probe");
    EXPECT_NE(log.find("Log_mesg: Fatal error: UxsConvertInitialize failed."), std::string::npos) << log;
}

TEST_F(StartupProbe, MissingLibraryAtAFirstConversionBeforeStartUpGoesToStandardError) {
    zamo_test::TempDir empty;
    ProbeRun run = runProbe({STARTUP_PROBE, "--convert-first"}, utf16be(u"early"), installation.file("stderr"),
                            environment(empty.path()));
    EXPECT_EQ(run.status, 1);
    // The conversion comes before start-up has opened a log, so the message is looked for in the
    // captured standard error.
    std::string err = readFile(installation.file("stderr"));
    EXPECT_NE(err.find("Fatal error: UxsConvertInitialize failed."), std::string::npos) << err;
    EXPECT_NE(err.find("Load of shared library failed"), std::string::npos) << err;
}

}  // namespace
