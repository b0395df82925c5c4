// The driver list: field counts, protocol letters, expansions, fallbacks and messages.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "al_1/log.h"
#include "al_1/qve_roots.h"
#include "nw_1/ipc.h"
#include "temp_dir.h"

namespace {

class DriverList : public ::testing::Test {
protected:
    void SetUp() override {
        set_qve(dir.path().c_str());
        // The list is kept once read, so the one of an earlier test has to be dropped.
        ipc_forget_files();
        // A value from the caller's environment would change what ${QVE_BIN} expands to.
        unsetenv("QVE_BIN");
    }
    void TearDown() override {
        ipc_forget_files();
        ComboStarted = 0;
    }
    // Writes the file only. A list that was read already stays in force until ipc_forget_files().
    void list(const std::string &text) { dir.write("lib/ipc_info", text); }
    zamo_test::TempDir dir;
};

TEST_F(DriverList, ProtocolLettersAndFieldCounts) {
    list(
        "# drivers\n\n   \n"
        "sock s /bin/s\n"
        "SOCK S /bin/S\n"
        "pipe p /bin/p\n"
        "mpipe M /bin/m\n"
        "six a b c P /bin/six\n"
        "four a s /bin/four\n"
        "four s /bin/four-fallback\n"
        "lib d libdrv.so\n"
        "lib s /bin/lib-standalone\n"
        "bad x /bin/bad\n");
    // Upper and lower case letters give the same flags. The line "four a s /bin/four" has a field
    // count that is not accepted, so the lookup goes on to the next line of that name.
    const struct {
        const char *name;
        int flags;
        const char *program;
    } cases[] = {
        {"sock", 0x120, "/bin/s"},    {"SOCK", 0x120, "/bin/S"},  {"pipe", 0x140, "/bin/p"},
        {"mpipe", 0x140, "/bin/m"},   {"six", 0x140, "/bin/six"}, {"four", 0x120, "/bin/four-fallback"},
        {"lib", 0x1100, "libdrv.so"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ipc_server_info info;
        ASSERT_EQ(get_server_info(c.name, &info, 1), 0);
        EXPECT_EQ(info.flags, c.flags);
        EXPECT_STREQ(info.program, c.program);
        EXPECT_STREQ(info.host, "");
    }
    ipc_server_info info;
    // With 0 as the last argument the d entry is passed over and the s entry answers. ComboStarted
    // has the same effect below, even with 1.
    ASSERT_EQ(get_server_info("lib", &info, 0), 0);
    EXPECT_STREQ(info.program, "/bin/lib-standalone");
    ComboStarted = 1;
    ASSERT_EQ(get_server_info("lib", &info, 1), 0);
    EXPECT_STREQ(info.program, "/bin/lib-standalone");
    // A line with an unknown protocol letter counts for nothing, so the name fails like one that
    // is not listed.
    EXPECT_EQ(get_server_info("bad", &info, 1), -1);
    EXPECT_EQ(get_server_info("absent", &info, 1), -1);
    EXPECT_EQ(get_server_info("Sock", &info, 1), -1);  // names are exact
}

TEST_F(DriverList, ExpandsRootAndBinAndIsReadOnce) {
    list("a p ${QVE}/bin/drv\nb p ${QVE_BIN}/drv\n");
    ipc_server_info info;
    ASSERT_EQ(get_server_info("a", &info, 1), 0);
    EXPECT_EQ(std::string(info.program), dir.path() + "/bin/drv");
    ASSERT_EQ(get_server_info("b", &info, 1), 0);
    // QVE_BIN is unset, so it expands to nothing and only "/drv" is left.
    EXPECT_STREQ(info.program, "/drv");
    list("a p /elsewhere\n");
    ASSERT_EQ(get_server_info("a", &info, 1), 0);
    EXPECT_EQ(std::string(info.program), dir.path() + "/bin/drv");
}

TEST_F(DriverList, MissingFileAndOverlongProgramFail) {
    ipc_server_info info;
    EXPECT_EQ(get_server_info("a", &info, 1), -1);
    ipc_forget_files();
    // The program has 201 characters. It is refused, not cut short.
    list("a p /" + std::string(200, 'x') + "\n");
    EXPECT_EQ(get_server_info("a", &info, 1), -1);
}

TEST_F(DriverList, RemoteNamesNeedNoList) {
    ipc_server_info info;
    ASSERT_EQ(get_server_info("host1!drv", &info, 1), 0);
    // A remote name has 0x200 where a listed socket entry has 0x100; 0x20 is the same in both.
    EXPECT_EQ(info.flags, 0x220);
    EXPECT_STREQ(info.host, "host1");
    EXPECT_STREQ(info.name, "drv");
    EXPECT_STREQ(info.program, "");
    EXPECT_EQ(get_server_info("!drv", &info, 1), -1);
    EXPECT_EQ(get_server_info("host!", &info, 1), -1);
}

// Counts without overlap. part must not be empty, or the position would not advance and the loop
// would not end.
int count(const std::string &text, const std::string &part) {
    int n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
    return n;
}

// The log file is readable by all: a refused credential name appears in it masked.
TEST_F(DriverList, RefusedCredentialNamesAreLoggedWithoutTheirPassword) {
    // 8 + 24 characters make the 32 of a cipher text. The '@', '!' and ':' inside would mislead a
    // masking that stops at the first separator, and the run of P would then show up in the log.
    const std::string password = "Zq@x!y:w" + std::string(24, 'P');  // a field of cipher length
    const std::string names[] = {
        ":alice:" + password + ":/r-without-host",                       // not of the form
        ":alice:" + password + ":/r@" + std::string(200, 'h') + "!drv",  // host too long
        ":" + std::string(300, 'u') + ":" + password + ":/r@host!drv",   // user too long
    };
    setenv("QVE_LOG", dir.path().c_str(), 1);
    log_set_paths("nwtest", 1);
    int old = log_set_dest(LOG_DEST_FILE);
    log_open_file();
    for (const std::string &name : names) {
        ipc_server_info info;
        EXPECT_EQ(get_server_info(name.c_str(), &info, 1), -1) << name;
    }
    log_set_dest(old);
    unsetenv("QVE_LOG");
    std::string logged = dir.read("log.nwtest");
    EXPECT_EQ(count(logged, "Remote name '"), 3) << logged;
    // The mask has a fixed width, so it does not tell the length of the password, and the text
    // behind the field stays readable.
    EXPECT_EQ(count(logged, ":********:/r"), 3) << logged;
    EXPECT_EQ(logged.find("PPPP"), std::string::npos) << logged;
}

}  // namespace
