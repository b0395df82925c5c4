// Joins, derived tables and REFERS TO prepared and refused through the whole prepare path
// leave no allocation behind. The asan build runs the statements again in a child process
// of this binary with leak detection on (the test preset turns it off).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sql/Statement/tests/SQLPrepareTreeFixture.h"

#if defined(__SANITIZE_ADDRESS__)
#include <spawn.h>
#include <sys/wait.h>
extern char **environ;
#endif

namespace {

class JoinLeakTest : public PrepareTreeTest {
protected:
    static void prepareJoins();
};

void JoinLeakTest::prepareJoins() {
    const char *texts[] = {
        "SELECT c.name, o.ordno FROM pxcus010 c LEFT JOIN pxord400 o ON o.cusno = c.cusno WHERE c.amount > 1",
        "SELECT * FROM pxcus010 a JOIN pxcus010 b ON b.cusno = a.cusno, (SELECT ordno FROM pxord400) x",
        "SELECT c.name FROM pxcus010 c, pxord400 o WHERE o.cusno REFERS TO c AND o.ordno REFERS TO c",
        "SELECT c.name FROM pxcus010 c WHERE 5 REFERS TO c PATH pxord400.cusno",
        "SELECT c.name FROM pxcus010 c, pxord400 o WHERE o.cusno REFERS TO c UNREF SKIP",
        // refused at different depths
        "SELECT cusno FROM pxcus010 c JOIN pxord400 o ON o.cusno = c.cusno",
        "SELECT c.name FROM pxcus010 c JOIN pxord400 o ON o.nothing = c.cusno",
        "SELECT x.name FROM (SELECT cusno FROM pxcus010) x JOIN pxord400 o ON o.cusno = x.cusno",
        "SELECT c.name FROM pxcus010 c, pxord400 o WHERE o.cusno REFERS TO c AND c.cusno REFERS TO o",
        "SELECT c.name FROM pxcus010 c WHERE 1 REFERS TO c PATH pxord400.nothing",
        "SELECT c.name FROM pxcus010 c, pxord400 o WHERE {o.cusno, 1} REFERS TO c",
        "SELECT c.name FROM pxcus010 c, pxord400 o WHERE o.cusno REFERS TO c AND o.name = 'a'",
    };
    int refused = 0;
    for (const char *text : texts)
        if (!failure(text).empty()) ++refused;
    EXPECT_EQ(refused, 7);
}

TEST_F(JoinLeakTest, DISABLED_PrepareJoins) { prepareJoins(); }

TEST_F(JoinLeakTest, PreparedAndRefusedJoinsLeakNothing) {
#if defined(__SANITIZE_ADDRESS__)
    char exe[] = "/proc/self/exe";
    char filter[] = "--gtest_filter=JoinLeakTest.DISABLED_PrepareJoins";
    char disabled[] = "--gtest_also_run_disabled_tests";
    char *argv[] = {exe, filter, disabled, nullptr};
    std::vector<std::string> env{"ASAN_OPTIONS=detect_leaks=1:exitcode=23"};
    for (char **e = environ; *e; ++e)
        if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0) env.emplace_back(*e);
    std::vector<char *> envp;
    for (std::string &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child;
    ASSERT_EQ(posix_spawn(&child, exe, nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "23: the leak sanitizer found a leak";
#else
    prepareJoins();
#endif
}

}  // namespace
