// The trace file (secrets masked, owner-only, never through a symbolic link) and the
// capture of input.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "sample_copy.h"
#include "zamo_e2e.h"

using namespace zamo_client;

namespace {

// Runs zamo to its end with a trace or capture file in a temporary directory, then reads the file
// back and checks its text, its permission bits and what happened to links. The file is named by
// -t or by an environment variable, and the requests go in as one prepared batch, so nothing in
// them can depend on an earlier reply. Permission bits are compared as a number masked to 0777; a
// file that cannot be examined gives 0xFFFF, which no masked mode can equal, so a missing file
// fails the comparison.
unsigned modeOf(const std::string &path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 0777 : 0xFFFF;
}

// The secret as it would appear in the trace as text or as traced UTF-16 bytes.
void expectAbsent(const std::string &trace, const std::string &secret) {
    EXPECT_EQ(trace.find(secret), std::string::npos) << secret << " in trace:\n" << trace;
    std::string traced;
    // Each character becomes \00 and itself, so s3cr is also searched for as \00s\003\00c\00r.
    // This matches UTF-16 only for ASCII secrets, whose high byte is zero.
    for (char c : secret) traced += std::string("\\00") + c;
    EXPECT_EQ(trace.find(traced), std::string::npos) << secret << " as bytes in trace:\n" << trace;
}

}  // namespace

TEST(Trace, MasksPasswordAndTicketInEveryLine) {
    // Each secret is a piece of the value that must not survive. The values try the parser: a
    // quoted one with ';' inside, which must vanish with its quotes and the part after the ';', a
    // ticket under lower-case keys, where PGT: stays readable, and one with a second '=' in it.
    struct Case {
        std::string options, secret, masked;
    } cases[] = {
        {"QVE=/r;QVE_HOSTNAME=h;QVE_OSUSER=u;QVE_OSPASSWORD='s3cr;et'", "s3cr",
         "connectionOptions='QVE=/r;QVE_HOSTNAME=h;QVE_OSUSER=u;QVE_OSPASSWORD=********'\n"},
        {"qve=/r;qve_hostname=h;qve_ssocredentials=PGT:t1ck3t;qve_cas=c", "t1ck3t",
         "connectionOptions='qve=/r;qve_hostname=h;qve_ssocredentials=PGT:********;qve_cas=c'\n"},
        {"QVE_OSPASSWORD=pa55=word", "pa55", "connectionOptions='QVE_OSPASSWORD=********'\n"},
    };
    for (const Case &c : cases) {
        zamo_test::TempDir dir;
        e2e::Run run =
            e2e::runZamo(initRequest(c.options) + exitRequest(), {}, {{"ZAMO_TRACE_FILE", dir.file("trace")}});
        EXPECT_TRUE(run.status.exitedWith(0));
        std::string trace = dir.read("trace");
        EXPECT_NE(trace.find("Command Init()\n"), std::string::npos) << trace;
        EXPECT_NE(trace.find(c.masked), std::string::npos) << trace;
        EXPECT_NE(trace.find("********"), std::string::npos);
        expectAbsent(trace, c.secret);
        EXPECT_EQ(modeOf(dir.file("trace")), 0600u);
    }
}

TEST(Trace, ParserLinesShowEveryWellFormedEntryWithSecretsMasked) {
    zamo_test::TempDir dir;
    // The entries cover blanks around key and value, a quoted ';', an empty value, a key that is
    // traced but not set (OTHER), one without '=' (bad) and one with two (K=v=w). The last two get
    // no key line.
    const std::string options = "QVE=/r; qve_hostname = h ;QVE_OSPASSWORD='p;w';QVE_CAS=;OTHER=1;bad;K=v=w";
    e2e::runZamo(initRequest(options) + exitRequest(), {}, {{"ZAMO_TRACE_FILE", dir.file("trace")}});
    std::string trace = dir.read("trace");
    // The length is that of the text sent, not of the masked text beside it: 'p;w' takes 5
    // characters with its quotes, the mask 8.
    const std::string expected =
        "protocolVersion=3\n"
        " <c:','  <c:'s'  <i:" +
        std::to_string(options.size()) +
        "  <s'QVE=/r; qve_hostname = h ;QVE_OSPASSWORD=********;"
        "QVE_CAS=;OTHER=1;bad;K=v=w' connectionOptions='QVE=/r; qve_hostname = h ;QVE_OSPASSWORD=********;QVE_CAS=;"
        "OTHER=1;bad;K=v=w'\n"
        "key=<QVE> value=</r>\nSet key=<QVE> value=</r>\n"
        "key=<qve_hostname> value=<h>\nSet key=<qve_hostname> value=<h>\n"
        "key=<QVE_OSPASSWORD> value=<********>\nSet key=<QVE_OSPASSWORD> value=<********>\n"
        "key=<QVE_CAS> value=<nul>\nSet key=<QVE_CAS> value=<nul>\n"
        "key=<OTHER> value=<1>\n"
        " >c:'?' ";
    // The expected text is one unbroken block up to the '?' of the answer, so an extra line
    // between two entries fails as surely as a missing one.
    EXPECT_NE(trace.find(expected), std::string::npos) << trace;
}

TEST(Trace, RecordsElementsAndCommands) {
    zamo_test::TempDir dir;
    e2e::Run run = e2e::runZamo(getVersionRequest(4) + exitRequest(), {}, {{"ZAMO_TRACE_FILE", dir.file("trace")}});
    std::string trace = dir.read("trace");
    // A refused version still counts as a completed command, hence the error state next to
    // "returns successfully". The last pattern is the state 08004 as traced string bytes: \00
    // before each of its five characters.
    for (const char *line : {" <c:'V' Command GetVersion()\n", " >c:'V'  <i:4 protocolVersion=4\n",
                             "State=08004 VendorCode=514 MessageText='Invalid protocol version 4'\n",
                             "\nCommand GetVersion() returns successfully\n", "\nCommand Exit() returns successfully\n",
                             " >s'\\000\\008\\000\\000\\004' "})
        EXPECT_NE(trace.find(line), std::string::npos) << line << " missing in:\n" << trace;
}

// The search moves on by one character and not by the length of the part. Two adjacent lines share
// a newline, so for a part that begins and ends with one, "\nA\nA\n" counts as 2; skipping the
// whole part would find only 1.
std::size_t occurrences(const std::string &text, const std::string &part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Texts of the client (session name and options, statement, table name) and of the
// installation (column and reference names from the dictionary) are shown escaped in every
// trace line: a newline, a forged command line or a terminal code never reach the file raw.
TEST(Trace, ClientAndInstallationTextsCannotForgeALine) {
    e2e::Installation installation;
    // A dictionary name with an ESC byte (dump files are read by lines: a name has no newline).
    for (const char *dump : {"dd/dpxcus/dpxcus010", "dd/dpxord/dpxord400"}) {
        std::ifstream in(installation.root() + "/" + dump);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The name is changed in both dumps, so that the reference from pxord400 still names the
        // column pxcus010 has. The hex escape ends after 1b because s is not a hex digit.
        installation.replace(dump, std::regex_replace(text, std::regex("pxcus010\\.cusno"), "pxcus010.cu\x1bsno"));
    }
    // The forged text contains the very line zamo writes for a real Exit, followed by a terminal
    // sequence that starts with ESC.
    const std::string forged = "\nCommand Exit() returns successfully\n\x1b[2J";
    const std::string shown = "\\0aCommand Exit() returns successfully\\0a\\1b[2J";
    const std::string statement = "SELECT 1 FROM pxcus010 WHERE name = 'x" + forged + "'";
    // The batch is built before any reply exists, so Prepare names session 1 and relies on that
    // being the id of the session started just before it.
    std::string input = initRequest("") + rdiRequest('T', "px" + forged) +
                        startSessionRequest("s" + forged, "o" + forged) + prepareRequest(1, statement);
    // Every position: the columns' and references' names are traced where a column exists.
    for (int position = 0; position < 32; ++position)
        input += rdiRequest('C', "pxcus010", position) + rdiRequest('R', "pxord400", position);
    zamo_test::TempDir dir;
    e2e::Run run = e2e::runZamo(input + exitRequest(), {"-t", dir.file("trace")}, installation.environment("admin"));
    EXPECT_TRUE(run.status.exitedWith(0)) << run.standardError;
    const std::string trace = dir.read("trace");
    EXPECT_EQ(trace.find('\x1b'), std::string::npos) << trace;
    // The one match is the real Exit at the end of the batch; a second would be a forged line that
    // got through.
    EXPECT_EQ(occurrences(trace, "\nCommand Exit() returns successfully\n"), 1u) << trace;
    // The doubled quote after the statement is its own closing quote followed by the one the trace
    // puts around it. The bare literals are wrapped in std::string because a braced range needs a
    // single element type.
    for (const std::string &line :
         {"tableName: 'px" + shown + "'\n", "sessionName='s" + shown + "'\n", "sessionOptions='o" + shown + "'\n",
          "Prepare " + std::to_string(statement.size()) +
              " chars 'SELECT 1 FROM pxcus010 "
              "WHERE name = 'x" +
              shown + "''\n",
          std::string("column : 'pxcus010.cu\\1bsno'\n"), std::string(" child column : 'pxcus010.cu\\1bsno'\n"),
          std::string("reference : 'pxcus010.cu\\1bsno'\n")})
        EXPECT_NE(trace.find(line), std::string::npos) << line << " missing in:\n" << trace;
}

TEST(Trace, OptionFileWinsOverEnvironment) {
    zamo_test::TempDir dir;
    e2e::runZamo(exitRequest(), {"-t", dir.file("option")}, {{"ZAMO_TRACE_FILE", dir.file("env")}});
    EXPECT_NE(dir.read("option").find("Command Exit()"), std::string::npos);
    // The file named by the environment must not even be created, not merely stay empty.
    EXPECT_FALSE(std::filesystem::exists(dir.file("env")));
}

TEST(Trace, AppendsToAnExistingFileAndNarrowsItsMode) {
    zamo_test::TempDir dir;
    dir.write("trace", "earlier\n");
    ::chmod(dir.file("trace").c_str(), 0644);
    e2e::runZamo(exitRequest(), {"-t", dir.file("trace")});
    // The old line must still be at the very start, so the file was neither truncated nor
    // replaced, while its mode went from 0644 to 0600.
    EXPECT_EQ(dir.read("trace").rfind("earlier\n", 0), 0u);
    EXPECT_EQ(modeOf(dir.file("trace")), 0600u);
}

TEST(Trace, RefusesSymbolicLinkAndStillServes) {
    // Both kinds of link matter: following one to an existing file would write into it, following
    // a dangling one could create the target.
    for (bool targetExists : {true, false}) {
        zamo_test::TempDir dir;
        if (targetExists) dir.write("target", "");
        std::filesystem::create_symlink(dir.file("target"), dir.file("link"));
        e2e::Run run = e2e::runZamo(exitRequest(), {"-t", dir.file("link")});
        // ELOOP is the error open reports for a symbolic link under O_NOFOLLOW.
        EXPECT_EQ(run.standardError,
                  "Error: Cannot open file '" + dir.file("link") + "' (errno=" + std::to_string(ELOOP) + ")\n");
        EXPECT_EQ(std::filesystem::exists(dir.file("target")), targetExists) << "the link was followed";
        if (targetExists) {
            EXPECT_EQ(dir.read("target"), "");
        }
        // Losing the trace costs the client nothing: the request is answered and the status stays
        // 0.
        EXPECT_EQ(run.output, "X!;");
        EXPECT_TRUE(run.status.exitedWith(0));
    }
}

TEST(Capture, RecordsEveryInputByteOwnerOnly) {
    zamo_test::TempDir dir;
    const std::string input =
        initRequest("QVE=/r;QVE_HOSTNAME=h;QVE_OSUSER=u;QVE_OSPASSWORD=p") + getVersionRequest() + exitRequest();
    e2e::Run run = e2e::runZamo(input, {}, {{"ZAMO_CAPTURE_INPUT", dir.file("capture")}});
    EXPECT_TRUE(run.status.exitedWith(0));
    // The capture equals the input byte for byte, the password included; unlike the trace it masks
    // nothing, which is why the mode below matters.
    EXPECT_EQ(dir.read("capture"), input);
    EXPECT_EQ(modeOf(dir.file("capture")), 0600u);
}

TEST(Capture, TruncatesOldCaptureAndRefusesSymbolicLink) {
    zamo_test::TempDir dir;
    // The old text has to be longer than the Exit request, or a capture that overwrote without
    // truncating would leave no tail to notice.
    dir.write("capture", "old contents that are longer than the new ones");
    e2e::runZamo(exitRequest(), {}, {{"ZAMO_CAPTURE_INPUT", dir.file("capture")}});
    EXPECT_EQ(dir.read("capture"), exitRequest());

    dir.write("target", "");
    std::filesystem::create_symlink(dir.file("target"), dir.file("link"));
    e2e::Run run = e2e::runZamo(exitRequest(), {}, {{"ZAMO_CAPTURE_INPUT", dir.file("link")}});
    EXPECT_EQ(run.output, "X!;");
    EXPECT_EQ(dir.read("target"), "");
}

TEST(Capture, EmptyVariableCapturesNothing) {
    zamo_test::TempDir dir;
    e2e::Run run = e2e::runZamo(exitRequest(), {}, {{"ZAMO_CAPTURE_INPUT", ""}});
    EXPECT_EQ(run.output, "X!;");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
