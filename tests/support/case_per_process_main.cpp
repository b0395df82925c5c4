// The main of a test program whose cases keep process-wide state (a log-on, files read once
// per process): a run that selects several cases runs each in a process of its own, forked
// before any case ran, as CTest runs them one by one. A run of one case, and the listing, are
// the plain GoogleTest run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "child_exit.h"
#include "deadline_io.h"

namespace {

constexpr int kListingSeconds = 60;
constexpr int kCaseSeconds = 600;

// The full names of the cases the command line selects, from GoogleTest's own listing in a
// child; false when the listing failed.
bool selected_cases(std::vector<std::string> &cases) {
    int out[2];
    if (pipe(out) != 0) return false;
    std::fflush(stdout);
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        GTEST_FLAG_SET(list_tests, true);
        _exit(RUN_ALL_TESTS());
    }
    close(out[1]);
    std::string listing;
    bool whole = zamo_test::receive_all_within(out[0], listing, kListingSeconds * 1000);
    close(out[0]);
    if (zamo_test::exitStatusWithin(child, kListingSeconds) != 0 || !whole) return false;
    // "Suite." lines, each followed by its "  Case" lines; parameters after a '#'.
    std::istringstream lines(listing);
    std::string line, suite;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        std::string name = line.substr(line.find_first_not_of(' '));
        name = name.substr(0, name.find_first_of(" #"));
        if (line[0] != ' ')
            suite = name;
        else
            cases.push_back(suite + name);
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    std::vector<std::string> cases;
    if (!selected_cases(cases)) {
        std::fprintf(stderr, "cannot list the cases\n");
        return 1;
    }
    if (cases.size() <= 1) return RUN_ALL_TESTS();
    std::vector<std::string> failed;
    for (const std::string &name : cases) {
        std::fflush(stdout);
        std::fflush(stderr);
        pid_t child = fork();
        if (child < 0) {
            failed.push_back(name + " (not started)");
            continue;
        }
        if (child == 0) {
            GTEST_FLAG_SET(filter, name);
            return RUN_ALL_TESTS();
        }
        if (zamo_test::exitStatusWithin(child, kCaseSeconds) != 0) failed.push_back(name);
    }
    std::printf("[==========] %zu cases, each in a process of its own\n", cases.size());
    std::printf("[  PASSED  ] %zu\n", cases.size() - failed.size());
    for (const std::string &name : failed) std::printf("[  FAILED  ] %s\n", name.c_str());
    return failed.empty() ? 0 : 1;
}
