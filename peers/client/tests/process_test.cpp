// The child-process wrapper: pipes, environment, exit statuses, time-outs.
#include <gtest/gtest.h>

#include "zamo_process.h"

using namespace zamo_client;

namespace {

LaunchOptions shell(const std::string &script, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    LaunchOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", script};
    options.timeout = timeout;
    return options;
}

}  // namespace

TEST(ZamoProcess, EchoesThroughPipes) {
    ZamoProcess child(shell("cat"));
    ASSERT_TRUE(child.send("hello"));
    EXPECT_EQ(child.read(2), "he");
    EXPECT_EQ(child.read(3), "llo");
    child.closeInput();
    EXPECT_THROW(child.read(1), EndOfReplies);
    EXPECT_TRUE(child.wait().exitedWith(0));
}

// Bytes handed out are gone for every later read: one at a time, in pieces across the
// pipe's refills, at the end of the output and after the exit.
TEST(ZamoProcess, HandsOutEachByteOnce) {
    ZamoProcess child(shell("printf abc; sleep 0.1; printf defgh"));
    EXPECT_EQ(child.readByte(), 'a');
    EXPECT_EQ(child.read(4), "bcde");  // waits for the second write
    EXPECT_EQ(child.readByte(), 'f');
    try {
        child.read(5);
        FAIL() << "read past the end";
    } catch (const EndOfReplies &end) {
        EXPECT_EQ(end.received, "gh");
    }
    ZamoProcess rest(shell("printf 'xyz'"));
    EXPECT_EQ(rest.readByte(), 'x');
    EXPECT_TRUE(rest.wait().exitedWith(0));
    EXPECT_EQ(rest.read(2), "yz");  // kept readable after the exit
    EXPECT_THROW(rest.readByte(), EndOfReplies);
}

TEST(ZamoProcess, SetsAndRemovesEnvironment) {
    setenv("ZAMO_CLIENT_TEST_GONE", "still here", 1);
    LaunchOptions options = shell("printf '%s|%s' \"$ZAMO_CLIENT_TEST_SET\" \"${ZAMO_CLIENT_TEST_GONE-unset}\"");
    options.environment = {{"ZAMO_CLIENT_TEST_SET", "v a"}, {"ZAMO_CLIENT_TEST_GONE", std::nullopt}};
    ZamoProcess child(options);
    EXPECT_EQ(child.readToEnd(), "v a|unset");
    EXPECT_TRUE(child.wait().exitedWith(0));
}

TEST(ZamoProcess, ReportsStatusAndStandardError) {
    ZamoProcess child(shell("echo oops >&2; exit 3"));
    ExitStatus status = child.wait();
    EXPECT_TRUE(status.exitedWith(3));
    EXPECT_EQ(child.standardError(), "oops\n");
}

TEST(ZamoProcess, ReportsDeathBySignal) {
    ZamoProcess child(shell("kill -SEGV $$"));
    ExitStatus status = child.wait();
    EXPECT_TRUE(status.signalled);
    EXPECT_EQ(status.value, SIGSEGV);
}

TEST(ZamoProcess, HangingChildTimesOut) {
    ZamoProcess child(shell("sleep 30", std::chrono::milliseconds(200)));
    EXPECT_THROW(child.read(1), ReadTimeout);
    EXPECT_THROW(child.wait(), ReadTimeout);
}

TEST(ZamoProcess, WriteToVanishedChildFailsWithoutSignal) {
    ZamoProcess child(shell("exec 0<&-; exit 0"));
    EXPECT_EQ(child.readToEnd(), "");
    EXPECT_FALSE(child.send(std::string(100000, 'x')));
    EXPECT_TRUE(child.wait().exitedWith(0));
}

TEST(ZamoProcess, LargeInputDoesNotDeadlockAgainstUnreadOutput) {
    // cat answers while it reads: its output must be taken in while the input is written.
    ZamoProcess child(shell("cat"));
    const std::string input(1 << 20, 'x');
    ASSERT_TRUE(child.send(input));
    child.closeInput();
    EXPECT_EQ(child.readToEnd(), input);
    EXPECT_TRUE(child.wait().exitedWith(0));
}

TEST(ZamoProcess, ChildThatDoesNotReadTimesOutOnSend) {
    ZamoProcess child(shell("sleep 30", std::chrono::milliseconds(200)));
    EXPECT_THROW(child.send(std::string(1 << 20, 'x')), ReadTimeout);
}
