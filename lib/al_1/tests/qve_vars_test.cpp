// Variables from the environment and the qve_vars files, and the installation roots.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "al_1/host_names.h"
#include "al_1/qve_files.h"
#include "al_1/qve_roots.h"
#include "al_1/qve_vars.h"
#include "al_1/runtime_settings.h"
#include "config_fixture.h"

namespace {

// Looks variables up in the environment and in qve_vars files, and derives from them the
// installation root, temporary directory, file lists, program paths and host name. A lookup
// prefers the environment, then the file in the working directory, then lib/qve_vars below the
// root; the first definition found stays. Several answers are cached, so a test puts its variables
// and files in place before the first call that needs them. value_of replaces an undefined
// variable by a marker, which keeps it distinct from one defined as empty.
std::string value_of(const char *name) {
    const char *value = getvar(name);
    return value != nullptr ? value : "<undefined>";
}

}  // namespace

using QveVars = ConfigFixture;

// QVE in the working directory's file names the root, and only then can the root's own file be
// found. That second file adds SECOND, but its FIRST and QVE come too late to replace what is
// already defined.
TEST_F(QveVars, RootFromWorkingDirectoryFileThenItsOwnFile) {
    std::string root = dir_.file("inst");
    dir_.write("qve_vars", "QVE=" + root + "\nFIRST=cwd\n");
    dir_.write("inst/lib/qve_vars", "FIRST=root\nSECOND=root\nQVE=/elsewhere\n");
    EXPECT_EQ(std::string(get_qve()), root);
    EXPECT_EQ(value_of("FIRST"), "cwd");
    EXPECT_EQ(value_of("SECOND"), "root");
}

TEST_F(QveVars, EnvironmentWinsAndFirstDefinitionWins) {
    setenv("FROM_ENV", "env", 1);
    dir_.write("qve_vars", "FROM_ENV=file\nTWICE=one\nTWICE=two\n");
    EXPECT_EQ(value_of("FROM_ENV"), "env");
    EXPECT_EQ(value_of("TWICE"), "one");
    EXPECT_EQ(value_of("NOWHERE"), "<undefined>");
}

// Blanks around the name are dropped, but those in the value stay: "  A  =  1 " defines A as "  1
// ". Quotes are kept as part of the value, while the carriage return of a CRLF line is removed.
TEST_F(QveVars, LineForms) {
    dir_.write("qve_vars",
               "#COMMENT=1\n"
               "NOEQUALS\n"
               "   =blank name\n"
               "  A  =  1 \n"
               "CRLF=v\r\n"
               "EMPTY=\n"
               "QUOTED=\"q\"\n");
    struct Case {
        const char *name;
        const char *value;
    };
    const Case cases[] = {
        {"#COMMENT", "<undefined>"}, {"NOEQUALS", "<undefined>"}, {"A", "  1 "}, {"CRLF", "v"}, {"EMPTY", ""},
        {"QUOTED", "\"q\""}};
    for (const Case &c : cases) EXPECT_EQ(value_of(c.name), c.value) << c.name;
}

// A reference is resolved while its line is read, so LATE_REF keeps the text ${LATER} although
// LATER is defined further down. Only the closed form with braces is a reference.
TEST_F(QveVars, ReferencesExpandOnlyToWhatIsAlreadyDefined) {
    setenv("ENV_B", "e", 1);
    dir_.write("qve_vars",
               "EARLY=x\n"
               "LATE_REF=${LATER}/x\n"
               "EARLY_REF=${EARLY}/y\n"
               "ENV_REF=${ENV_B}/z\n"
               "UNBRACED=$EARLY/w\n"
               "UNCLOSED=${EARLY\n"
               "LATER=late\n");
    EXPECT_EQ(value_of("LATE_REF"), "${LATER}/x");
    EXPECT_EQ(value_of("EARLY_REF"), "x/y");
    EXPECT_EQ(value_of("ENV_REF"), "e/z");
    EXPECT_EQ(value_of("UNBRACED"), "$EARLY/w");
    EXPECT_EQ(value_of("UNCLOSED"), "${EARLY");
}

TEST_F(QveVars, ExpandEnvVarRefusesTooSmallRoom) {
    setenv("LONGVAL", "0123456789", 1);
    char text[64] = "a${LONGVAL}b";
    // The expanded text has 12 characters and needs 13 bytes with its terminator. When the room is
    // too small, the call returns null and leaves the text as it was.
    EXPECT_EQ(ExpandEnvVar(text, 12), nullptr);
    EXPECT_STREQ(text, "a${LONGVAL}b");
    EXPECT_EQ(ExpandEnvVar(text, 13), text);
    EXPECT_STREQ(text, "a0123456789b");
}

TEST_F(QveVars, TrailingSlashOfTheRoot) {
    // Each slot caches its first answer, so each case uses its own slot.
    setenv("QVE", "/opt/inst/", 1);
    EXPECT_STREQ(get_qve_ex(2), "/opt/inst/");  // bit 1: the raw variable, not cached
    EXPECT_STREQ(get_qve_ex(0), "/opt/inst");
    setenv("QVE", "/", 1);
    EXPECT_STREQ(get_qve_ex(1), "/");
    // The variable is "/" by now, but slot 0 still answers from its cache. In slot 1 the lone
    // slash survived, since removing it would leave an empty path.
    EXPECT_STREQ(get_qve_ex(0), "/opt/inst");
}

TEST_F(QveVars, DefaultRootAndSetQve) {
    EXPECT_STREQ(get_qve(), "/usr/qve");
    // An empty root does not count as one, so the default stays in force.
    set_qve("");
    EXPECT_STREQ(get_qve(), "/usr/qve");
    set_qve("/other");
    EXPECT_STREQ(get_qve(), "/other");
}

TEST_F(QveVars, UnusableTemporaryDirectoryFallsBackToTheRoot) {
    std::string root = use_installation();
    setenv("QVE_TMP", dir_.file("missing").c_str(), 1);
    testing::internal::CaptureStderr();
    // Copied into a string, so that the check at the end compares a second call with the first
    // answer's text.
    std::string tmp = get_qve_tmp();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(tmp, root + "/tmp");
    EXPECT_NE(log.find(dir_.file("missing") + ": not accessible/writable; defaulting to $QVE/tmp"), std::string::npos);
    EXPECT_STREQ(get_qve_tmp(), tmp.c_str());  // cached
}

// Each alternative is listed with its local path before its remote one, and alternatives keep
// their order. The ignore flag drops the local paths, unless the second argument asks for local
// files only.
TEST_F(QveVars, CandidateListsOfInstallationFiles) {
    EXPECT_EQ(qve_candidate_list("lib/x;lib/y", false), "${QVE}/lib/x;${QVE}/lib/y");
    set_qve_rem("host");
    EXPECT_EQ(qve_candidate_list("a;b", false), "${QVE}/a;host!${QVE}/a;${QVE}/b;host!${QVE}/b");
    EXPECT_EQ(qve_candidate_list("a", true), "${QVE}/a");
    set_ignore_local_qve_files_flag(1);
    EXPECT_EQ(qve_candidate_list("a", false), "host!${QVE}/a");
    EXPECT_EQ(qve_candidate_list("a", true), "${QVE}/a");
    set_qve_rem(nullptr);
    // Local files are ignored and there is no remote root, so no candidate is left.
    EXPECT_EQ(qve_candidate_list("a", false), "");
    // The setter returns the previous value of the flag.
    EXPECT_EQ(set_ignore_local_qve_files_flag(0), 1);
}

TEST_F(QveVars, InstallationFileOpensTheFirstExistingAlternative) {
    std::string root = use_installation();
    dir_.write("inst/lib/y", "second\n");
    // The arguments fill the format first, and the resulting list is then tried from left to
    // right. lib/x does not exist, so lib/y is opened.
    Stream *file = open_qve_file("lib/%s;lib/%s", "x", "y");
    ASSERT_NE(file, nullptr);
    sclose(file);
    EXPECT_EQ(std::string(get_last_exploded_fname_ptr()), root + "/lib/y");
    EXPECT_EQ(open_qve_file_ext2("lib/none", "rt", 1), nullptr);
    // Only remote files count, and there is no remote root: nothing can open.
    set_ignore_local_qve_files_flag(1);
    EXPECT_EQ(open_qve_file("lib/y"), nullptr);
    file = open_qve_file_ext2("lib/y", "rt", 1);  // local only counts even then
    ASSERT_NE(file, nullptr);
    sclose(file);
    set_ignore_local_qve_files_flag(0);
    std::string opened;
    FILE *plain = open_installation_file("lib/x;lib/y", false, &opened);
    ASSERT_NE(plain, nullptr);
    char line[16] = {};
    EXPECT_NE(fgets(line, sizeof line, plain), nullptr);
    fclose(plain);
    EXPECT_STREQ(line, "second\n");
    EXPECT_EQ(opened, root + "/lib/y");
}

// Names have to match in full. Removing QVE_USERX must leave QVE_USER alone, and so must removing
// QVE_USE, which is merely its beginning.
TEST_F(QveVars, EnvironmentUtilities) {
    setenv("QVE_USER", "keep", 1);
    setenv("QVE_USERX", "drop", 1);
    kelo_unsetenv("QVE_USERX");
    EXPECT_EQ(getenv("QVE_USERX"), nullptr);
    EXPECT_STREQ(getenv("QVE_USER"), "keep");
    kelo_unsetenv("QVE_USE");
    EXPECT_STREQ(getenv("QVE_USER"), "keep");
    // With a last argument of 0 an existing value is kept, and the call still reports success.
    EXPECT_EQ(kelo_setenv("QVE_USER", "new", 0), 0);
    EXPECT_STREQ(getenv("QVE_USER"), "keep");
    EXPECT_EQ(kelo_setenv("QVE_USER", "new", 1), 0);
    EXPECT_STREQ(getenv("QVE_USER"), "new");
}

// The environment wins here as well: a pair from the file is added only where no variable of that
// name exists.
TEST_F(QveVars, FilePairsGoToTheEnvironmentWithoutOverwriting) {
    setenv("ALREADY", "env", 1);
    dir_.write("qve_vars", "ALREADY=file\nNEWVAR=file\n");
    read_and_put_qve_vars_to_system_env(nullptr);
    EXPECT_STREQ(getenv("ALREADY"), "env");
    EXPECT_STREQ(getenv("NEWVAR"), "file");
}

TEST_F(QveVars, ReleaseAndPrograms) {
    EXPECT_STREQ(get_release(), "6.2");
    std::string root = use_installation();
    dir_.write("inst/bin/zamo6.2", "");
    dir_.write("bin2/zamo6.2", "");
    char out[1024];
    // The release is appended to the program name, so "zamo" becomes "zamo6.2" below the root's
    // bin directory.
    EXPECT_EQ(expand_kelo_prog("zamo", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), root + "/bin/zamo6.2");
    // Exactly the path and its terminator fit; one byte less and nothing is written.
    const std::string path = root + "/bin/zamo6.2";
    EXPECT_EQ(expand_kelo_prog("zamo", out, path.size() + 1), 1);
    EXPECT_EQ(std::string(out), path);
    EXPECT_EQ(expand_kelo_prog("zamo", out, path.size()), 0);
    EXPECT_STREQ(out, "");
    // A directory in QVE_BIN takes precedence over the root's bin, even though the program exists
    // in both.
    setenv("QVE_BIN", dir_.file("bin2").c_str(), 1);
    EXPECT_EQ(expand_kelo_prog("zamo", out, sizeof out), 1);
    EXPECT_EQ(std::string(out), dir_.file("bin2/zamo6.2"));
    unsetenv("QVE_BIN");
    set_release(71);
    EXPECT_STREQ(get_release(), "7.1");
    // The result 0 means that no such program exists, but the path is written all the same. With
    // too little room, above, 0 comes with an empty string instead.
    EXPECT_EQ(expand_kelo_prog("zamo", out, sizeof out), 0);
    EXPECT_EQ(std::string(out), root + "/bin/zamo7.1");
}

// The variable QVE_HOSTNAME goes first, then al_hostname, then the system's name. An empty
// variable counts as unset.
TEST_F(QveVars, HostNameOverrides) {
    std::string system = getsyshostname();
    EXPECT_FALSE(system.empty());
    strcpy(al_hostname, "from-resource");
    EXPECT_STREQ(getsyshostname(), "from-resource");
    setenv("QVE_HOSTNAME", "from-variable", 1);
    EXPECT_STREQ(getsyshostname(), "from-variable");
    setenv("QVE_HOSTNAME", "", 1);
    EXPECT_STREQ(getsyshostname(), "from-resource");
    EXPECT_STREQ(getsyshostsysname(), "Linux");
    EXPECT_NE(std::string(getsyshostrelease()), "");
    EXPECT_NE(std::string(getsyshostversion()), "");
}

TEST_F(QveVars, UntrustedFilesAreIgnoredAndLogged) {
    // A planted file could name the directories libraries are loaded from.
    dir_.write("group", "FROM_GROUP=1\n");
    // The mode is set explicitly after writing, because the umask could remove the group's write
    // bit at creation.
    chmod(dir_.file("group").c_str(), 0664);
    dir_.write("others", "FROM_OTHERS=1\n");
    chmod(dir_.file("others").c_str(), 0646);
    ASSERT_EQ(mkfifo(dir_.file("fifo").c_str(), 0600), 0);  // would block a plain open for good
    // The first line alone pushes the file past 4 MiB. It is a valid definition, so reading just
    // the beginning of the file would show up as a defined FROM_BIG.
    dir_.write("big", "FROM_BIG=1\n" + std::string(4 * 1024 * 1024, '#'));
    dir_.write("dir/.keep", "");
    struct Case {
        const char *file;
        const char *name;
        const char *reason;
    } cases[] = {
        {"group", "FROM_GROUP", "writable by group or others"},
        {"others", "FROM_OTHERS", "writable by group or others"},
        {"fifo", "FROM_FIFO", "not a regular file"},
        {"big", "FROM_BIG", "larger than 4 MiB"},
        {"dir", "FROM_DIR", "not a regular file"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        read_var_file(dir_.file(c.file).c_str());
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(VarlistGet(c.name), nullptr) << c.file;
        EXPECT_NE(log.find("qve_vars file '" + dir_.file(c.file) + "' ignored: " + c.reason), std::string::npos)
            << c.file << ": " << log;
    }
    testing::internal::CaptureStderr();
    // A missing file is normal and is passed over without a message.
    read_var_file(dir_.file("missing").c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(QveVars, AnotherUsersFileIsIgnored) {
    dir_.write("theirs", "FROM_THEM=1\n");
    // A group of -1 leaves the group unchanged. Changing the owner needs privileges, so the test
    // is skipped where the call fails.
    if (chown(dir_.file("theirs").c_str(), geteuid() + 1, static_cast<gid_t>(-1)) != 0)
        GTEST_SKIP() << "files of another user can only be made by root";
    testing::internal::CaptureStderr();
    read_var_file(dir_.file("theirs").c_str());
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(VarlistGet("FROM_THEM"), nullptr);
    EXPECT_NE(log.find("ignored: owned by another user"), std::string::npos) << log;
}

TEST_F(QveVars, ManyLinesKeepTheFirstDefinitionOfEach) {
    std::string lines;
    // Every name occurs twice: V0 gets 0 and later 50000, and the first must stay. A linear search
    // for each line would need about 2.5 billion comparisons, so the size also shows up a slow
    // lookup.
    for (int i = 0; i < 100000; ++i) lines += "V" + std::to_string(i % 50000) + "=" + std::to_string(i) + "\n";
    dir_.write("many", lines);
    read_var_file(dir_.file("many").c_str());
    EXPECT_STREQ(VarlistGet("V0"), "0");
    EXPECT_STREQ(VarlistGet("V49999"), "49999");
    EXPECT_EQ(VarlistGet("V50000"), nullptr);
}
