// The command-line client against the real zamo: one readable line per reply.
#include <regex>

#include "zamo_e2e.h"

using namespace zamo_client;

using e2e::runClient;

TEST(ClientProgram, RunsScriptAndPrintsEachReply) {
    e2e::Run run = runClient("# versions first\nversion\nversion 4\n\ninit QVE=/r\nexit\n");
    EXPECT_TRUE(run.status.exitedWith(0)) << run.standardError;
    EXPECT_TRUE(std::regex_match(run.output, std::regex("V ! s\".+ \\( .+ \\)\"\n"
                                                        "V \\? 08004 514 \"Invalid protocol version 4\"\n"
                                                        "I \\? 08004 514 \"If the parameter QVE is specified then also "
                                                        "the parameter QVE_HOSTNAME must be specified.\"\n"
                                                        "X !\n"
                                                        "zamo exit status 0\n")))
        << run.output;
}

// With --echo each line that is carried out stands above its reply; blank and comment lines
// stay out, and a line that is not understood stands above its error.
TEST(ClientProgram, EchoShowsEachLineBeforeItsReply) {
    e2e::Run run = runClient("# versions first\nversion 4\n\n  init QVE=/r\nbogus\nexit\n", {}, {"--echo"});
    EXPECT_TRUE(run.status.exitedWith(1)) << run.standardError;
    EXPECT_EQ(run.output,
              "> version 4\n"
              "V ? 08004 514 \"Invalid protocol version 4\"\n"
              "> init QVE=/r\n"
              "I ? 08004 514 \"If the parameter QVE is specified then also the parameter QVE_HOSTNAME must be "
              "specified.\"\n"
              "> bogus\n"
              "error: unknown script line: bogus\n"
              "> exit\n"
              "X !\n"
              "zamo exit status 0\n");
}

TEST(ClientProgram, ReportsAServerThatEndsMidScript) {
    e2e::Run run = runClient("send 5A\nread\n");
    EXPECT_TRUE(run.status.exitedWith(1));
    EXPECT_EQ(run.output, "error: zamo closed its output\nzamo exit status 1\n");
    EXPECT_NE(run.standardError.find("zamo: Unknown command 'Z'"), std::string::npos);
}
