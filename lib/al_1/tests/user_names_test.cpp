// Who the installation user is: the environment, a login user's file, or the login name.
#include <gtest/gtest.h>

#include <string>

#include "al_1/user_env.h"
#include "al_1/user_info.h"
#include "user_fixture.h"

namespace {

// Runs initUsernames against a table of environments and login files, then checks the host's login
// name and the clearing of the user variables. A row changes just what it names on top of the
// environment the fixture cleared, so the name found shows which source won. The rows give
// QVE_USER precedence over USER; with neither set, the boot user counts, and a kelouser line in
// that user's login file replaces it.
struct NameCase {
    const char *name;
    const char *qve_user, *user, *boot_user;  // null: unset
    const char *login_file;                   // content of lib/user/c/c<boot user>, or null
    int result;
    const char *kelo_user;
    const char *message;
};

class KeloUserNames : public UserFixture, public testing::WithParamInterface<NameCase> {};

TEST_P(KeloUserNames, Determined) {
    const NameCase &c = GetParam();
    // Null leaves the variable unset while "" sets it empty; row UserNext relies on this, as an
    // empty QVE_USER must be passed over for USER.
    if (c.qve_user) setenv("QVE_USER", c.qve_user, 1);
    if (c.user) setenv("USER", c.user, 1);
    if (c.boot_user) setenv("IPC_BOOT_USER", c.boot_user, 1);
    // A row with a login file needs a boot_user too, as the file name is built from it.
    if (c.login_file) write(std::string("lib/user/c/c") + c.boot_user, c.login_file);
    testing::internal::CaptureStderr();
    int result = initUsernames(1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, c.result) << log;
    // After a failure the name is not compared, so row TooLong may leave kelo_user null.
    if (c.result == 1) {
        EXPECT_STREQ(user_info.user_name, c.kelo_user);
    }
    if (c.message != nullptr) {
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
    } else {
        EXPECT_EQ(log, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Variants, KeloUserNames,
    testing::Values(NameCase{"QveUserFirst", "Piet", "klaas", nullptr, nullptr, 1, "Piet", nullptr},
                    NameCase{"UserNext", "", "klaas", nullptr, nullptr, 1, "klaas", nullptr},
                    NameCase{"LoginNameLowered", nullptr, nullptr, "JOE", nullptr, 1, "joe", nullptr},
                    NameCase{"LoginFileNamesTheUser", nullptr, nullptr, "joe", "kelouser: jan\n", 1, "jan", nullptr},
                    NameCase{"LoginFileWithoutKelouser", nullptr, nullptr, "joe", "company: x\n", 1, "joe",
                             "kelouser resource not found in resource file"},
                    NameCase{
                        "TooLong", "ninechars", nullptr, nullptr, nullptr, 0, nullptr,
                        "Current user 'ninechars' is not a valid Kelo user: name is too long (exceeds 8 characters)"}),
    [](const testing::TestParamInfo<NameCase> &info) { return std::string(info.param.name); });

TEST_F(UserFixture, OperatingSystemUserFromTheHost) {
    ASSERT_EQ(initOSUserName(1), 1);
    EXPECT_EQ(std::string(get_os_user_name()), process_user());
    EXPECT_EQ(std::string(getLoginUserName()), process_user());
    // The boot user wins at once, even though the host's name was already determined.
    setenv("IPC_BOOT_USER", "boot", 1);
    EXPECT_STREQ(getLoginUserName(), "boot");
}

TEST_F(UserFixture, UnsetUserVariables) {
    setenv("USER", "a", 1);
    setenv("QVE_USER", "b", 1);
    unset_user_env_vars();
    // Clearing leaves the variables present but empty, and getEnvUserName treats empty as no name.
    EXPECT_STREQ(getenv("USER"), "");
    EXPECT_STREQ(getenv("QVE_USER"), "");
    EXPECT_EQ(getEnvUserName(), nullptr);
    setenv("QVE_USER_AS_FOUND_BY_SSO", "sso", 1);
    EXPECT_STREQ(getEnvUserName(), "sso");
}

}  // namespace
