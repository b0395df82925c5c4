// A log directory for one test, a parser of the log file's lines, and a runner for the
// parts of a test that change the process-wide log (they run in a forked child).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "al_1/log.h"
#include "al_1/qve_roots.h"
#include "temp_dir.h"

// One line of the log file split into its header fields and its text.
struct LogLine {
    std::string date, time, offset;
    char level = '?';
    std::string user, text;
};

inline bool parseLogLine(const std::string &line, LogLine &out) {
    static const std::regex header(
        R"(^(\d{4}-\d{2}-\d{2})\[(\d{2}:\d{2}:\d{2})\(UTC([+-]\d{2}:\d{2})\)\]:([EWI]):([^:]*): (.*)$)");
    std::smatch m;
    if (!std::regex_match(line, m, header)) return false;
    out = {m[1], m[2], m[3], m[4].str()[0], m[5], m[6]};
    return true;
}

class LogTest : public testing::Test {
protected:
    void SetUp() override {
        set_qve(installation.path().c_str());
        logDirectory = installation.file("log");
        installation.write("log/.keep", "");
        setenv("QVE_LOG", logDirectory.c_str(), 1);
    }
    void TearDown() override { unsetenv("QVE_LOG"); }

    // Runs body in a child process; the test fails when the child does not end with 0.
    static void inChild(const std::function<void()> &body) {
        EXPECT_EXIT(
            {
                body();
                std::exit(testing::Test::HasFailure() ? 1 : 0);
            },
            testing::ExitedWithCode(0), "");
    }

    // Standard error of body, taken through a trace file (the child's own standard error
    // belongs to the test runner).
    std::string stderrOf(const std::function<void()> &body) const {
        std::string path = installation.file("stderr.txt");
        redirect_stderr_for_trace(path.c_str(), "w");
        body();
        redirect_stderr_for_trace(nullptr, nullptr);
        return readFile(path);
    }

    std::string readFile(const std::string &path) const {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::vector<std::string> lines(const std::string &path) const {
        std::vector<std::string> out;
        std::istringstream in(readFile(path));
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    // The texts of the lines, each line checked to carry a header.
    std::vector<std::string> texts(const std::string &path) const {
        std::vector<std::string> out;
        for (const std::string &line : lines(path)) {
            LogLine parsed;
            EXPECT_TRUE(parseLogLine(line, parsed)) << "no header: " << line;
            out.push_back(parsed.text);
        }
        return out;
    }

    zamo_test::TempDir installation;
    std::string logDirectory;
};
