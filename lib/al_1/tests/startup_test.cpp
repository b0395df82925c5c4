// Start-up: the program's identity, the log file it opens, and the binding of the
// converter library that ends the process when the library is missing.
#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/log.h"
#include "al_1/process_identity.h"
#include "al_1/startup.h"
#include "al_1/tests/log_fixture.h"
#include "mb/uxs.h"
#include "mb/uxs_convert_binding.h"

namespace {

// Checks what start-up leaves behind: program name, full path, log file, converter binding and
// process set. These are states of the whole process, and several paths end it, so each start-up
// call runs in a child made by inChild or EXPECT_EXIT. The child reports through its exit status,
// and the parent then reads the log file it wrote.
class StartUpTest : public LogTest {};

TEST_F(StartUpTest, NamesTheProgramOpensItsLogAndBindsTheLibrary) {
    std::string path = logDirectory + "/log.zamotest";
    // Each failed check exits with its own number, 2 to 5, so the status names the step that went
    // wrong.
    inChild([path] {
        setenv("QVE_SHLIB", UXS_CONVERT_LIBRARY_DIR, 1);
        setenv("CORE", "1", 1);
        // Everything after the first blank is cut off: the full path is /opt/inst/bin/zamotest,
        // and its base name also names the log file.
        log_set_progname("/opt/inst/bin/zamotest -o option", LOG_DEST_FILE);
        if (std::strcmp(log_get_progname(), "zamotest") != 0) std::exit(2);
        if (get_program_fullpath() == nullptr || std::strcmp(get_program_fullpath(), "/opt/inst/bin/zamotest") != 0)
            std::exit(3);
        if (std::string(log_get_path()) != path) std::exit(4);
        if (UxsConvertGetStatus() != UXS_CONVERT_BOUND) std::exit(5);
        LOG_MESG("startup", LOG_INFORMATION, "started");
        // After binding, the text is converted for output: é stays one Latin-1 byte.
        LOG_MESG("startup", LOG_INFORMATION, "caf\xE9");
        // A character without a native equivalent (U+4E2D in its UTF-T form) is shown by its bytes.
        LOG_MESG("startup", LOG_INFORMATION, "x\x9B\xBD\x9C\xADy");
    });
    std::vector<std::string> t = texts(path);
    ASSERT_FALSE(t.empty());
    EXPECT_NE(readFile(path).find("Log_mesg: started"), std::string::npos);
    EXPECT_NE(readFile(path).find("Log_mesg: caf\xE9\n"), std::string::npos);
    // The four bytes of the one character appear together in a single bracket, not one by one.
    EXPECT_NE(readFile(path).find("Log_mesg: x[0x9bbd9cad]y\n"), std::string::npos) << readFile(path);
}

TEST_F(StartUpTest, MissingLibraryEndsTheProcessWithTheFatalBlock) {
    std::string path = logDirectory + "/log.nolib";
    zamo_test::TempDir empty;
    // Set in the parent, because the child of EXPECT_EXIT inherits it; it is removed again below
    // for the sake of later tests.
    setenv("QVE_SHLIB", empty.path().c_str(), 1);
    EXPECT_EXIT(log_set_progname("nolib", LOG_DEST_FILE), testing::ExitedWithCode(1), "");
    unsetenv("QVE_SHLIB");
    std::string log = readFile(path);
    size_t fatal = log.find("Log_mesg: Fatal error: UxsConvertInitialize failed.");
    // Asserted first, since the further texts are of no use without the fatal block.
    ASSERT_NE(fatal, std::string::npos) << log;
    EXPECT_NE(log.find("Log message called from lib/mb/UxsConvert: #1120 keyword: UxsConvert"), std::string::npos);
    EXPECT_NE(log.find("Load of shared library failed"), std::string::npos);
}

TEST_F(StartUpTest, NoInstallationUserNameEndsTheProcess) {
    std::string path = logDirectory + "/log.nouser";
    // The library can be found here, so the exit must come from the user name.
    setenv("QVE_SHLIB", UXS_CONVERT_LIBRARY_DIR, 1);
    // Nine characters, which the log reports as too long.
    setenv("QVE_USER", "ninechars", 1);
    EXPECT_EXIT(log_set_progname("nouser", LOG_DEST_FILE), testing::ExitedWithCode(1), "");
    unsetenv("QVE_USER");
    unsetenv("QVE_SHLIB");
    std::string log = readFile(path);
    EXPECT_NE(log.find("is not a valid Kelo user: name is too long"), std::string::npos) << log;
    EXPECT_NE(log.find("Log_mesg: Could not find Kelo user name; exiting."), std::string::npos) << log;
}

TEST_F(StartUpTest, WithoutAnInstallationUserTheModeIsClassic) {
    inChild([] {
        setenv("QVE_SHLIB", UXS_CONVERT_LIBRARY_DIR, 1);
        log_set_progname_no_qve("early", 0);
        if (UxsModeIfKnown() != UXS_MODE_CLASSIC) std::exit(2);
    });
}

struct IdentityCase {
    const char *name;
    // The expected base name, without directory, host prefix or arguments.
    const char *progname;
    const char *fullpath;    // null: none kept
    const char *processSet;  // null: user@host:pid
};

// The cases cover a name in angle brackets, which supplies the process set, and a host prefix,
// which is dropped from the program name but kept in the full path.
TEST(Identity, StartUpNames) {
    const IdentityCase cases[] = {
        {"/usr/qve/bin/zamo6.2 -h dir", "zamo6.2", "/usr/qve/bin/zamo6.2", nullptr},
        {"zamo", "zamo", "zamo", nullptr},
        {"drv <jan@host:123> x", "drv", "drv", "jan@host:123"},
        {"<jan@host:77>prog", "<jan@host:77>prog", nullptr, "jan@host:77"},
        {"host!prog", "prog", "host!prog", nullptr},  // the base name skips a host prefix
        {"host!/opt/bin/prog -x", "prog", "host!/opt/bin/prog", nullptr},
        {"user@host", "user@host", nullptr, nullptr},
    };
    // Only the first BaseInit in a process takes effect, so each case needs a fresh child. Without
    // a given process set just the colon and process id are compared, since user and host depend
    // on the machine.
    for (const IdentityCase &c : cases) {
        EXPECT_EXIT(
            {
                BaseInit(c.name);
                BaseInit("second");  // later calls do nothing
                bool ok = std::strcmp(log_get_progname(), c.progname) == 0 &&
                          (c.fullpath == nullptr ? get_program_fullpath() == nullptr
                                                 : std::strcmp(get_program_fullpath(), c.fullpath) == 0);
                std::string set = log_get_process_set();
                ok = ok && (c.processSet != nullptr ? set == c.processSet
                                                    : set.find(":" + std::to_string(getpid())) != std::string::npos);
                std::exit(ok ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << c.name;
    }
}

}  // namespace
