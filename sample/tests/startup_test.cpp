// The runtime's start-up order against the sample installation, as the database client's
// start runs it: user names and the converter binding, the user set-up with the data
// languages and the user file, the user's character-set locale, and the optional link to
// shared memory; then what log-on asks of the runtime (tools release, role files).
// Each case copies the installation so that it can change it, and runs in its own process.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "al_1/data_langs.h"
#include "al_1/process_identity.h"
#include "al_1/roles.h"
#include "al_1/shm.h"
#include "al_1/tools_release.h"
#include "al_1/user_env.h"
#include "al_1/user_info.h"
#include "mb/uxs_convert_binding.h"
#include "mb/uxs_locale.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> gLocaleErrors;
void localeHandler(int, const char *message) { gLocaleErrors.push_back(message); }

std::string processUser() {
    struct passwd *self = getpwuid(getuid());
    return self != nullptr ? self->pw_name : "";
}

// The start-up steps of the database client's start, without the shared-memory link flag.
struct StartUp {
    int names = -1, user = -1, locale = -1, shm = -1;
    std::string shm_output;  // what the quiet link wrote to standard error
};

// With capture set, the quiet shared-memory link's output is kept (the caller captures nothing itself).
StartUp runStartUp(const char *user, bool capture = false) {
    StartUp s;
    setenv("QVE_USER", user, 1);
    BaseInit("/opt/qve/bin/zamo");
    s.names = initUsernames(1);
    UxsConvertInitialize(1);
    s.user = init_user();
    if (s.user != 0) return s;
    s.locale = UXSsetlocale(user_info.locale, localeHandler);
    if (capture) testing::internal::CaptureStderr();
    s.shm = link_shm_nolog();
    if (capture) s.shm_output = testing::internal::GetCapturedStderr();
    return s;
}

class SampleStartUp : public testing::Test {
protected:
    void SetUp() override {
        for (const char *name : {"QVE_TMP", "QVE_REM", "USER", "IPC_BOOT_USER", "QVE_LOCALE", "QVE_DATA_LANG", "KELOTZ",
                                 "PACKAGE_COMB", "QVE_COMPNR", "DEBUG_LEVEL", "QVE_LIB_PATH", "HIGH_ASCII_TOLERANCE"})
            unsetenv(name);
        setenv("T", "/dev/pts/3", 1);
        setenv("QVE_SHLIB", UXS_CONVERT_LIBRARY_DIR, 1);
        root_ = dir_.file("qve");
        fs::copy(ZAMO_SAMPLE_QVE, root_, fs::copy_options::recursive);
        setenv("QVE", root_.c_str(), 1);
        gLocaleErrors.clear();
    }
    // The user running the tests may act as both sample users.
    void allowProcessUser() {
        for (const char *user : {"uadmin", "uclerk"}) {
            std::ofstream out(root_ + "/lib/user/u/" + user, std::ios::app);
            out << "unixuser: " << processUser() << "\n";
        }
    }
    void useUtftMode() {
        fs::copy_file(root_ + "/lib/uxs_mbstore6.2.utft", root_ + "/lib/uxs_mbstore6.2",
                      fs::copy_options::overwrite_existing);
    }
    void withoutDataLanguages() { fs::remove(root_ + "/lib/data_langs"); }

    zamo_test::TempDir dir_;
    std::string root_;
};

TEST_F(SampleStartUp, InstalledTreeIsComplete) {
    for (const char *path : {"lib/defaults/all", "lib/user/u/uadmin", "lib/user/u/uclerk", "lib/uxs_locale6.2",
                             "lib/data_langs", "lib/uxs_mbstore6.2", "lib/uxs_mbstore6.2.utft", "lib/roles/db/c/clerk",
                             "lib/roles/db/a/audit", "lib/fd6.2.std", "tools/okq63b/okqiex/oiex1287", "log", "tmp"})
        EXPECT_TRUE(fs::exists(std::string(ZAMO_SAMPLE_QVE) + "/" + path)) << path;
}

TEST_F(SampleStartUp, SuperUserInUtftModeWithDataLanguages) {
    allowProcessUser();
    useUtftMode();
    StartUp s = runStartUp("admin", true);
    ASSERT_EQ(s.names, 1);
    ASSERT_EQ(s.user, 0);
    EXPECT_EQ(s.locale, 0);
    // The sample has no shared-memory area: the link fails quietly and start-up goes on.
    EXPECT_EQ(s.shm, 1);
    EXPECT_EQ(s.shm_output, "");
    EXPECT_EQ(shm_linked(), 0);
    EXPECT_EQ(user_info.usertype, 'S');
    EXPECT_STREQ(user_info.date_long_sep, "DD-MM-YYYY");
    EXPECT_EQ(get_no_data_langs(), 2);
    EXPECT_EQ(get_no_data_langs_with_hidden(), 3);
    EXPECT_STREQ(get_current_data_lang(), "en_US");
    EXPECT_EQ(UxsGetMode(), UXS_MODE_UTFT);
    EXPECT_STREQ(UxsGetCurrentConverterName(), "ISO88591");
    EXPECT_EQ(locale.limits[UXS_MB_DB_MAX], 0x9BBFFFF8u);
    EXPECT_TRUE(gLocaleErrors.empty());
    // Log-on: the tools release from the tools object of the package directories.
    EXPECT_EQ(determine_DT_version(), 1);
    EXPECT_STREQ(get_DT_version(), "okq63b");
    EXPECT_EQ(is_GTEQ_Vorne(), 1);
    EXPECT_EQ(is_GTEQ_Tarvek(), 0);
}

TEST_F(SampleStartUp, UserWithRolesInClassicMode) {
    allowProcessUser();
    withoutDataLanguages();
    StartUp s = runStartUp("clerk");
    ASSERT_EQ(s.user, 0);
    ASSERT_EQ(s.locale, 0);
    EXPECT_EQ(UxsGetMode(), UXS_MODE_CLASSIC);
    EXPECT_STREQ(UxsGetCurrentConverterName(), "CP1252");
    EXPECT_EQ(locale.limits[UXS_SB_DB_MAX], 255u);
    EXPECT_EQ(get_no_data_langs(), -1);
    EXPECT_STREQ(user_info.terminal, "3");
    EXPECT_EQ(compnr_change_allowed(2), 1);
    EXPECT_EQ(compnr_change_allowed(3), 0);
    // The roles of the user file, with their sub-roles.
    ASSERT_NE(user_info.roles, nullptr);
    EXPECT_STREQ(user_info.roles, "clerk:audit");
    ASSERT_EQ(role_open(ROLE_TYPE_TABLE, "clerk"), 1);
    char *subroles = nullptr;
    EXPECT_EQ(role_read_subroles("clerk", &subroles), 1);
    ASSERT_NE(subroles, nullptr);
    EXPECT_STREQ(subroles, "audit");
    RolePermLine line{};
    ASSERT_EQ(role_read_perm_line(ROLE_FIRST, &line), 1);
    EXPECT_STREQ(line.object, "pxcus010:001");
    EXPECT_STREQ(line.perm, "W");
    EXPECT_STREQ(line.cond, "city = \"Amsterdam\"");
    role_free_perm_line(&line);
    for (int more = 0; more < 5; ++more) {
        EXPECT_EQ(role_read_perm_line(ROLE_NEXT, &line), 1);
        EXPECT_EQ(line.cond, nullptr);
        role_free_perm_line(&line);
    }
    EXPECT_EQ(role_read_perm_line(ROLE_NEXT, &line), -1);
    EXPECT_EQ(role_close(), 1);
}

struct RefusedCase {
    const char *name;
    bool allow_process_user, utft;
    const char *user;
    int result;
    const char *message;
};

class SampleRefused : public SampleStartUp, public testing::WithParamInterface<RefusedCase> {};

TEST_P(SampleRefused, ByTheUserSetUp) {
    const RefusedCase &c = GetParam();
    if (c.allow_process_user) allowProcessUser();
    if (c.utft) useUtftMode();
    testing::internal::CaptureStderr();
    StartUp s = runStartUp(c.user);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.names, 1);
    EXPECT_EQ(s.user, c.result);
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    EXPECT_EQ(s.locale, -1);  // start-up ends before the locale
}

INSTANTIATE_TEST_SUITE_P(Variants, SampleRefused,
                         testing::Values(
                             // The shipped classic mode file with the shipped data languages.
                             RefusedCase{"DataLanguagesNeedTheUtftModeFile", true, false, "admin", 1,
                                         "Using multiple data languages requires Unicode mode"},
                             // The sample lists other operating-system users: the name from the environment alone
                             // does not let this process act as them.
                             RefusedCase{"EnvironmentNameNeedsAMatchingUnixuser", false, true, "admin", 4,
                                         "Current user is not a valid Kelo user."},
                             RefusedCase{"UnknownUser", true, true, "nobody", 4,
                                         "User file for user 'nobody' does not exist"}),
                         [](const testing::TestParamInfo<RefusedCase> &info) { return std::string(info.param.name); });

}  // namespace
