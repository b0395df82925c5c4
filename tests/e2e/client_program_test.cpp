// The command-line client against the real zamo: one readable line per reply.
#include <regex>

#include "zamo_e2e.h"

using namespace zamo_client;

TEST(ClientProgram, RunsScriptAndPrintsEachReply) {
    zamo_test::TempDir dir;
    dir.write("script", "# versions first\nversion\nversion 4\n\ninit QVE=/r\nexit\n");
    LaunchOptions options = e2e::zamoOptions({"--zamo", ZAMO_PROGRAM, dir.file("script")});
    options.program = ZAMO_CLIENT_PROGRAM;
    ZamoProcess client(options);
    std::string output = client.readToEnd();
    EXPECT_TRUE(client.wait().exitedWith(0)) << client.standardError();
    EXPECT_TRUE(std::regex_match(output, std::regex("V ! s\".+ \\( .+ \\)\"\n"
                                                    "V \\? 08004 514 \"Invalid protocol version 4\"\n"
                                                    "I \\? 08004 514 \"If the parameter QVE is specified then also "
                                                    "the parameter QVE_HOSTNAME must be specified.\"\n"
                                                    "X !\n"
                                                    "zamo exit status 0\n")))
        << output;
}

TEST(ClientProgram, ReportsAServerThatEndsMidScript) {
    zamo_test::TempDir dir;
    dir.write("script", "send 5A\nread\n");
    LaunchOptions options = e2e::zamoOptions({"--zamo", ZAMO_PROGRAM, dir.file("script")});
    options.program = ZAMO_CLIENT_PROGRAM;
    ZamoProcess client(options);
    std::string output = client.readToEnd();
    EXPECT_TRUE(client.wait().exitedWith(1));
    EXPECT_EQ(output, "error: zamo closed its output\nzamo exit status 1\n");
    EXPECT_NE(client.standardError().find("zamo: Unknown command 'Z'"), std::string::npos);
}
