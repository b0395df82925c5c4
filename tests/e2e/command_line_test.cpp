// The command line: usage, version banner, invalid options, input and output files.
#include <filesystem>
#include <fstream>

#include "zamo_e2e.h"

using namespace zamo_client;

namespace {

// Cases here start the zamo program with chosen options and check its output, standard error or
// exit status, mostly through e2e::runZamo, whose first argument becomes standard input. Where
// replies matter, a ReplyDecoder reads them in order from a StringSource. This text is compared
// whole, so changing even one space in the program's usage fails the test.
const char kUsage[] =
    "Usage zamo [options]\n"
    "  -h <directory>  use <directory> as the Zamo home directory,\n"
    "                    instead of the QVE environment variable\n"
    "  -i <filename>   read input from file <filename>\n"
    "  -o <filename>   write output to file <filename>\n"
    "  -t <filename>   write trace output to file <filename>\n"
    "  -u/-U           print this usage\n"
    "  -v/-V           print version information\n";

}  // namespace

TEST(CommandLine, UsagePrintsAndReadsNoCommand) {
    for (const char *option : {"-u", "-U"}) {
        // The version request is there to be ignored: a reply to it would add to the output and
        // break the comparison with the usage text.
        e2e::Run run = e2e::runZamo(getVersionRequest(), {option});
        EXPECT_EQ(run.output, kUsage) << option;
        EXPECT_TRUE(run.status.exitedWith(0));
    }
}

TEST(CommandLine, VersionPrintsBannerAndReadsNoCommand) {
    for (const char *option : {"-v", "-V"}) {
        e2e::Run run = e2e::runZamo(getVersionRequest(), {option});
        EXPECT_EQ(run.output, "") << option;
        // The banner goes to standard error, so standard output stays free for replies. Only its
        // label is matched, not the version behind it.
        EXPECT_NE(run.standardError.find("Product ver.: "), std::string::npos) << run.standardError;
        EXPECT_TRUE(run.status.exitedWith(0));
    }
}

TEST(CommandLine, InvalidOptionOrMissingArgumentEndsWithStatusOne) {
    struct Case {
        std::vector<std::string> arguments;
        const char *message;
    } cases[] = {
        {{"-q"}, "zamo: Invalid option 'q'\n"},
        {{"-t"}, "zamo: Invalid option 't'\n"},
        {{"-o"}, "zamo: Invalid option 'o'\n"},
        {{"-u", "-q"}, ""},  // -u comes first and ends the program
    };
    for (const Case &c : cases) {
        e2e::Run run = e2e::runZamo(getVersionRequest(), c.arguments);
        // An empty message marks the row that must succeed. It has to skip the checks below, since
        // -u prints the usage and the output would not be empty.
        if (*c.message == '\0') {
            EXPECT_TRUE(run.status.exitedWith(0));
            continue;
        }
        EXPECT_TRUE(run.status.exitedWith(1)) << c.message;
        EXPECT_EQ(run.standardError, c.message);
        EXPECT_EQ(run.output, "");
    }
}

TEST(CommandLine, ReadsInputFileAndWritesOutputFile) {
    zamo_test::TempDir dir;
    // Refusing version 4 does not end the session, so the exit request behind it still gets its
    // own reply and the output file holds two.
    dir.write("in", getVersionRequest(4) + exitRequest());
    e2e::Run run = e2e::runZamo("", {"-i", dir.file("in"), "-o", dir.file("out")});
    EXPECT_TRUE(run.status.exitedWith(0));
    EXPECT_EQ(run.output, "");
    StringSource replies(dir.read("out"));
    ReplyDecoder decoder(replies);
    EXPECT_EQ(decoder.describeReply(), "V ? 08004 514 \"Invalid protocol version 4\"");
    EXPECT_EQ(decoder.describeReply(), "X !");
}

TEST(CommandLine, UnopenableFiles) {
    // An input file that cannot be opened leaves standard input; without its output file
    // zamo does not pretend to serve and ends with status 1.
    struct Case {
        const char *option;
        std::string input, output;
        int status;
    } cases[] = {
        {"-i", exitRequest(), "X!;", 0},
        {"-o", getVersionRequest(), "", 1},
    };
    for (const Case &c : cases) {
        zamo_test::TempDir dir;
        // The parent directories are missing too, so opening fails for writing as well as reading;
        // -o could simply create a file missing from an existing directory.
        std::string path = dir.file("no/such/file");
        e2e::Run run = e2e::runZamo(c.input, {c.option, path});
        EXPECT_EQ(run.standardError, "Error: Cannot open file '" + path + "' (errno=2)\n") << c.option;
        EXPECT_EQ(run.output, c.output) << c.option;
        EXPECT_TRUE(run.status.exitedWith(c.status)) << c.option;
    }
}

TEST(CommandLine, HomeDirectoryOptionSetsTheInstallationRoot) {
    // The failure text quotes the root in use, so a failed connection is enough to show that the
    // option took effect.
    e2e::Run run = e2e::runZamo(initRequest(""), {"-h", "/srv/other"});
    StringSource replies(run.output);
    ReplyDecoder decoder(replies);
    EXPECT_EQ(decoder.describeReply(),
              "I ? 08001 522 \"Connection failure; could not connect to qve '/srv/other' on "
              "local host (note: environment variable QVE_REM is not set)\"");
}

TEST(CommandLine, ProgramNameIsTheFileNamePartOfTheFirstWord) {
    // The name in every standard-error line drops the directory and a "host!" prefix.
    zamo_test::TempDir dir;
    // The link runs the same program under another name: dropping the directory leaves far!zamo-b,
    // and dropping the prefix leaves zamo-b.
    std::filesystem::create_symlink(ZAMO_PROGRAM, dir.file("far!zamo-b"));
    LaunchOptions options = e2e::zamoOptions({"-q"});
    options.program = dir.file("far!zamo-b");
    ZamoProcess zamo(options);
    EXPECT_TRUE(zamo.wait().exitedWith(1));
    EXPECT_EQ(zamo.standardError(), "zamo-b: Invalid option 'q'\n");
}
