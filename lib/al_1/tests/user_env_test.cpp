// The user set-up's results: each fixture variant gives one result of init_user, with the
// message that says why.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "al_1/data_langs.h"
#include "al_1/resources.h"
#include "al_1/user_env.h"
#include "al_1/user_info.h"
#include "tz/kelo_time.h"
#include "user_fixture.h"

namespace {

// hhmm of now plus an offset in minutes, in the GMT0 zone of the fixture.
int hhmmFromNow(int minutes) {
    // The offset is added in seconds before the time is split up, so it carries over hours and
    // midnight: 23:30 plus 60 minutes gives 0 * 100 + 30 = 30.
    time_t now = time(nullptr) + minutes * 60;
    struct tm *utc = gmtime(&now);
    return utc->tm_hour * 100 + utc->tm_min;
}

// One variant of the set-up: what the user file and the environment hold, and the result and
// message that must follow. The name becomes part of the test's name, so it has to be unique and
// consist of letters, digits or underscores.
struct InitUserCase {
    const char *name;
    const char *user_lines;   // null: no user file
    const char *environment;  // NAME=value set before the set-up, or null
    int result;
    const char *message;  // expected in the log, or null
};

// The table of variants is fixed text and cannot know who runs the tests, so @self@ stands for the
// process's own user and is filled in here. Only the first marker is replaced; lines without one
// come back unchanged.
std::string withProcessUser(const std::string &lines) {
    std::string out = lines;
    size_t at = out.find("@self@");
    if (at != std::string::npos) out.replace(at, 6, UserFixture::process_user());
    return out;
}

class InitUserResults : public UserFixture, public testing::WithParamInterface<InitUserCase> {};

TEST_P(InitUserResults, ResultAndMessage) {
    const InitUserCase &c = GetParam();
    if (c.user_lines != nullptr) user_file("jan", withProcessUser(c.user_lines));
    if (c.environment != nullptr) {
        std::string assignment = c.environment;
        // Split at the first '=', so a value may contain further ones.
        size_t eq = assignment.find('=');
        setenv(assignment.substr(0, eq).c_str(), assignment.substr(eq + 1).c_str(), 1);
    }
    // The name goes into the environment before initUsernames, and init_user comes after both; the
    // other tests that run the whole set-up keep the same order.
    setenv("QVE_USER", "jan", 1);
    ASSERT_EQ(initUsernames(1), 1);
    testing::internal::CaptureStderr();
    int result = init_user();
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result) << log;
    if (c.message != nullptr) {
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
    // Holds for the refused variants too: the name is filled in even when the set-up fails.
    EXPECT_STREQ(user_info.user_name, "jan");
}

// The results follow the kind of refusal: 4 for a user who is unknown or not listed, 2 for a
// terminal outside termauth, 1 for an invalid setting. The list of operating-system users may mix
// comma, blank and semicolon as separators. A data language is accepted as long as there is no
// language file to check it against.
INSTANTIATE_TEST_SUITE_P(
    Variants, InitUserResults,
    testing::Values(InitUserCase{"Ordinary", "usertype: U\nunixuser: @self@\n", nullptr, 0, nullptr},
                    InitUserCase{"SuperUserWithoutList", "usertype: S\n", nullptr, 0, nullptr},
                    InitUserCase{"ListedAmongOthers", "unixuser: nobody, @self@;daemon\n", nullptr, 0, nullptr},
                    InitUserCase{"TerminalAllowed", "termauth: tty0 tty1\n", nullptr, 0, nullptr},
                    InitUserCase{"NoUserFile", nullptr, nullptr, 4, "User file for user 'jan' does not exist"},
                    InitUserCase{"TerminalRefused", "termauth: tty2 tty3\n", nullptr, 2, nullptr},
                    InitUserCase{"InvalidCompany", "usertype: S\n", "QVE_COMPNR=1000", 1, "Invalid QVE_COMPNR = 1000"},
                    InitUserCase{"OtherOperatingSystemUser", "usertype: S\nunixuser: nobody\n", nullptr, 4,
                                 "Current user is not a valid Kelo user."},
                    InitUserCase{"DataLanguageWithoutLanguageFile", "usertype: S\ndatalang: fr\n", nullptr, 0,
                                 nullptr}),
    [](const testing::TestParamInfo<InitUserCase> &info) { return std::string(info.param.name); });

TEST_F(UserFixture, OutsideTheWorkingHoursAndAcrossMidnight) {
    // The span lies wholly in the future: at 14:00 it runs from 1600 to 1700. Late in the evening
    // it may wrap past midnight, but it still does not hold the present minute.
    int start = hhmmFromNow(120), end = hhmmFromNow(180);
    user_file("jan", "starttime: " + std::to_string(start) + "\nendtime: " + std::to_string(end) + "\n");
    setenv("QVE_USER", "jan", 1);
    ASSERT_EQ(initUsernames(1), 1);
    EXPECT_EQ(init_user(), INIT_USER_HOURS);
    // The same hours are no restriction for a super user.
    user_file("jan", "usertype: S\nstarttime: " + std::to_string(start) + "\nendtime: " + std::to_string(end) + "\n");
    // Reads the rewritten file directly, without going through the rest of the set-up again.
    EXPECT_EQ(read_user_info("jan"), INIT_USER_OK);
    // A span over midnight that holds now.
    user_file("jan",
              "starttime: " + std::to_string(hhmmFromNow(-1)) + "\nendtime: " + std::to_string(hhmmFromNow(-2)) + "\n");
    // At 14:00 the file says 1359 to 1358. A start later than the end means a span over midnight,
    // here nearly the whole day, so the present minute is inside.
    EXPECT_EQ(read_user_info("jan"), INIT_USER_OK);
}

TEST_F(UserFixture, UserFileOnlyInTheOlderPlace) {
    // The older place is a file directly in lib/user, named with a u in front of the user name.
    // The company text proves that it was this file that was read.
    write("lib/user/ujan", "usertype: S\ncompany: Older place\n");
    al_load_default_res();
    EXPECT_EQ(read_user_info("jan"), INIT_USER_OK);
    EXPECT_STREQ(user_info.company, "Older place");
}

TEST_F(UserFixture, NameThatIsNoFileNameIsNoUser) {
    // The file exists on purpose: joined to lib/user/u, the name ../u/x would lead right to it.
    // The refusal below therefore comes from the form of the name and not from a missing file.
    write("lib/user/u/x", "usertype: S\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(read_user_info("../u/x"), INIT_USER_NOT_VALID);
    testing::internal::GetCapturedStderr();
}

// The full set-up (option 1) also refuses a user file without operating-system users.
TEST_F(UserFixture, FullSetUpNeedsTheUnixuserList) {
    // The same single line is enough for init_user, as the SuperUserWithoutList variant shows; the
    // difference lies in the set-up called.
    user_file("jan", "usertype: S\n");
    setenv("QVE_USER", "jan", 1);
    ASSERT_EQ(initUsernames(1), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(init_qshell_user(), INIT_USER_NOT_VALID);
    testing::internal::GetCapturedStderr();
    // USER carries the Kelo user's name although the set-up was refused.
    EXPECT_STREQ(getenv("USER"), "jan");
}

TEST_F(UserFixture, EnvironmentOfTheSetUp) {
    user_file("jan", "usertype: S\n");
    setenv("QVE_USER", "jan", 1);
    // Ten characters on purpose: the package combination keeps the first eight, "pkgcomb1".
    setenv("PACKAGE_COMB", "pkgcomb123", 1);
    setenv("BMASK", "027", 1);
    setenv("USE_BMASK_AS_ABSOLUTE", "1", 1);
    std::string work = dir_.file("work");
    // Writing a file creates the directory that GETCWD names, which must exist before the set-up
    // can change into it.
    dir_.write("work/.keep", "");
    setenv("GETCWD", work.c_str(), 1);
    ASSERT_EQ(initUsernames(1), 1);
    EXPECT_EQ(init_user(), 0);
    EXPECT_STREQ(user_info.pacc, "pkgcomb1");
    // umask can only be read by setting it, so the old value is put back at once. The text "027"
    // has to arrive as an octal number.
    mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(mask, 027u);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(std::string(cwd), work);
    EXPECT_STREQ(getenv("KELO_SCM_GRP"), "jan");
    EXPECT_STREQ(getenv("LOGNAME"), get_os_user_name());
    EXPECT_EQ(init_user(), 0);  // once per process
}

// One value of T with the long and short terminal names made from it. The long name is what
// follows the last slash. The short one has at most three characters: the first three of a digit
// run, so tty12345 gives 123, or the last three of a name without digits, so console gives "ole".
struct TerminalCase {
    const char *name, *t, *long_name, *short_name;
};

class TerminalNames : public UserFixture, public testing::WithParamInterface<TerminalCase> {};

TEST_P(TerminalNames, LongAndShortFromT) {
    user_file("jan", "usertype: S\n");
    setenv("QVE_USER", "jan", 1);
    setenv("T", GetParam().t, 1);
    ASSERT_EQ(initUsernames(1), 1);
    EXPECT_EQ(init_user(), 0);
    EXPECT_STREQ(get_tty_name(), GetParam().long_name);
    EXPECT_STREQ(get_short_tty_name(), GetParam().short_name);
    EXPECT_STREQ(user_info.terminal, GetParam().short_name);
}

INSTANTIATE_TEST_SUITE_P(Variants, TerminalNames,
                         testing::Values(TerminalCase{"Pts", "dev/pts/12", "12", "12"},
                                         TerminalCase{"Console", "console", "console", "ole"},
                                         TerminalCase{"LongDigitRun", "/dev/tty12345", "tty12345", "123"},
                                         TerminalCase{"Short", "ab", "ab", "ab"}),
                         [](const testing::TestParamInfo<TerminalCase> &info) { return std::string(info.param.name); });

// The year is widened from YY to YYYY wherever it stands, and the separator goes between the three
// fields; DDMMYY with '/' becomes DD/MM/YYYY.
TEST(UserDatePatterns, DerivedFromTheFormatAndSeparator) {
    struct Case {
        const char *format;
        char sep;
        const char *long_pattern, *with_sep, *long_with_sep;
    } cases[] = {{"YYMMDD", '/', "YYYYMMDD", "YY/MM/DD", "YYYY/MM/DD"},
                 {"DDMMYY", '/', "DDMMYYYY", "DD/MM/YY", "DD/MM/YYYY"},
                 {"MMDDYY", '-', "MMDDYYYY", "MM-DD-YY", "MM-DD-YYYY"}};
    for (const Case &c : cases) {
        snprintf(user_info.dateformat, sizeof user_info.dateformat, "%s", c.format);
        // Format and separator must both be in user_info before set_formatted_date, which derives
        // the three patterns from them.
        user_info.datesep = c.sep;
        set_formatted_date();
        EXPECT_STREQ(user_info.date_long, c.long_pattern);
        EXPECT_STREQ(user_info.date_sep, c.with_sep);
        EXPECT_STREQ(user_info.date_long_sep, c.long_with_sep);
    }
}

TEST_F(UserFixture, CompanyAuthorisation) {
    // The list is read in groups of three digits: 001 and 002 are companies, and the remaining 99
    // is too short to be one, which is why company 99 is refused below.
    user_file("jan", "compauth: 00100299\n");
    al_load_default_res();
    ASSERT_EQ(read_user_info("jan"), 0);
    EXPECT_EQ(compnr_change_allowed(1), 1);
    EXPECT_EQ(compnr_change_allowed(2), 1);
    EXPECT_EQ(compnr_change_allowed(99), 0);
    EXPECT_EQ(compnr_change_allowed(3), 0);
    EXPECT_EQ(compnr_change_allowed(1000), 0);
    // A super user may change to a company that the list does not name; company 3 was refused just
    // above.
    user_info.usertype = 'S';
    EXPECT_EQ(compnr_change_allowed(3), 1);
}

// A language file and a user's language that together make the set-up fail. The current language
// afterwards shows how far the selection had come when the error was found.
struct DataLangSetUpCase {
    const char *name;
    const char *data_langs;
    bool utft;
    const char *datalang;
    const char *message;
    const char *current;  // the current data language afterwards
};

class DataLangSetUp : public UserFixture, public testing::WithParamInterface<DataLangSetUpCase> {};

// Each of these fails the set-up with result 1.
TEST_P(DataLangSetUp, FailsWithItsMessage) {
    const DataLangSetUpCase &c = GetParam();
    write("lib/data_langs", c.data_langs);
    // This file switches the set-up to Unicode mode; without it, the ClassicMode variant is
    // refused for having several data languages.
    if (c.utft) write("lib/uxs_mbstore6.2", "UTF-T\n");
    user_file("jan", std::string("usertype: S\ndatalang: ") + c.datalang + "\n");
    setenv("QVE_USER", "jan", 1);
    ASSERT_EQ(initUsernames(1), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(init_user(), INIT_USER_ERROR);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_STREQ(get_current_data_lang(), c.current);
}

// In BrokenFile the names en_US and en_us differ only in case and count as the same language, so
// no valid index remains and the current language is a placeholder text. The hidden language is
// refused and leaves en_US current.
INSTANTIATE_TEST_SUITE_P(Variants, DataLangSetUp,
                         testing::Values(
                             // The user's language is normalised and selected before the mode check refuses it.
                             DataLangSetUpCase{"ClassicMode", "en_US:b\nnl_NL:a\n", false, "nl_nl",
                                               "Using multiple data languages requires Unicode mode", "nl_NL"},
                             DataLangSetUpCase{"HiddenLanguageOfTheUser", "en_US:b\nnl_NL:a\nde_DE:+\n", true, "de_DE",
                                               "data language [de_DE] not found or not fully available", "en_US"},
                             DataLangSetUpCase{"BrokenFile", "en_US:b\nen_us:a\n", true, "",
                                               "duplicate data language [en_US]", "<erroneous language index>"}),
                         [](const testing::TestParamInfo<DataLangSetUpCase> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
