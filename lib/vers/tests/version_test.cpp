// get_version selectors and the banner texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "vers/version.h"

namespace {

// Compares get_version results and the banner text on standard error with fixed strings and with
// the identification tables of the same build. The banner tests capture stderr around a print call
// and then look for exact text, a prefix or an order of lines. CONFIGSPEC is shared by the whole
// process, so the tests whose result depends on it set or clear it themselves.
TEST(Version, Selectors) {
    EXPECT_STREQ(get_version(VERS_PROGRAM_VERSION), "6.2");
    EXPECT_STREQ(get_version(VERS_DB_VERSION), "-.-");
    EXPECT_STREQ(get_version(999), "unknown");
    EXPECT_STREQ(get_version(-1), "unknown");
    // 9 is the first number after the port table, whose entries take 0 to 8.
    EXPECT_STREQ(get_version(9), "unknown");
    EXPECT_STREQ(get_version(VERS_BUILD_TYPE), "64-bit build");
    EXPECT_STREQ(get_version(VERS_RELEASE_SET), Vessing_set);
    EXPECT_STREQ(get_version(VERS_PRODUCT_NAME), "zamo");
    EXPECT_STREQ(get_version(VERS_FILE_VERSION), "6.2.0.1");
    EXPECT_STREQ(get_version(VERS_PRODUCT_VERSION), "6.2.0.1");
    // rfind with position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(std::string(get_version(VERS_BUILD_LINE)).rfind("release build: ", 0), 0u);
    EXPECT_NE(std::string(get_version(VERS_BUILD_DATE)).find(':'), std::string::npos);
    EXPECT_GT(strlen(get_version(VERS_PORT_NUMBER)), 0u);
    // every port entry has the 24-character head before its value
    for (int i = 0; vers_port_ident[i] != nullptr; ++i) {
        SCOPED_TRACE(vers_port_ident[i]);
        EXPECT_EQ(std::string(vers_port_ident[i]).substr(0, 4), "@(#)");
        // The label fills offsets 10 to 21, which puts the separator at 22 and the value at 24.
        EXPECT_EQ(std::string(vers_port_ident[i]).substr(22, 2), ": ");
        EXPECT_STREQ(get_version(i), vers_port_ident[i] + 24);
    }
}

// Returns what print_version writes. That includes the config spec when CONFIGSPEC is "PRINT", so
// a caller has to settle the variable first.
std::string banner(short brief) {
    testing::internal::CaptureStderr();
    print_version(brief);
    return testing::internal::GetCapturedStderr();
}

TEST(Version, BannerContents) {
    // An inherited "PRINT" would add the config spec and break the check for its absence below.
    unsetenv("CONFIGSPEC");
    std::string dashes(55, '-');
    std::string full = banner(0);
    EXPECT_EQ(full.rfind(dashes + "\nProduct ver.: " + Vessing_set + "\n", 0), 0u);
    // Skipping 10 characters drops the prefix but keeps the label, as the banner does.
    EXPECT_NE(full.find(std::string(vers_port_ident[0] + 10) + "\n"), std::string::npos);
    // the database version comes last, after the build type
    EXPECT_NE(full.find("Build type  : 64-bit build\nDB version  : -.-\n" + dashes), std::string::npos);
    EXPECT_NE(full.find(std::string(get_version(VERS_LEGAL_NOTICE)) + "\n"), std::string::npos);
    EXPECT_EQ(full.find("Config spec"), std::string::npos);
    std::string brief = banner(1);
    EXPECT_EQ(brief.find("DB version"), std::string::npos);
    EXPECT_NE(brief.find("Port number : "), std::string::npos);
}

TEST(Version, ConfigSpecOnlyOnRequest) {
    const char *const selection[] = {"@(#)(ZM ) # comment", "@(#)(ZM ) branch main", "@(#)(ZM ) commit abc", nullptr};
    // The value must match exactly: other case, a longer word and an empty value all print
    // nothing.
    for (const char *value : {"print", "PRINTX", ""}) {
        setenv("CONFIGSPEC", value, 1);
        testing::internal::CaptureStderr();
        print_configspec(selection);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << value;
    }
    setenv("CONFIGSPEC", "PRINT", 1);
    testing::internal::CaptureStderr();
    print_configspec(selection);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Config spec: \nbranch main\ncommit abc\n" + std::string(55, '-') + "\n");
    // Removed so that later tests in this process do not inherit it.
    unsetenv("CONFIGSPEC");
}

TEST(Version, LibraryWithoutTable) {
    testing::internal::CaptureStderr();
    // With a null table the short three-line form appears, without dashes.
    print_version_ex(1, nullptr);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, std::string(get_version(VERS_LEGAL_NOTICE)) + "\nProduct version " + Vessing_set +
                       "\nPort number     " + get_version(VERS_PORT_NUMBER) + "\n");
}

TEST(Version, PArea) {
    EXPECT_TRUE(check_p_area("Wobo area"));
    EXPECT_FALSE(check_p_area("Wob"));
    EXPECT_FALSE(check_p_area("wobo"));
    EXPECT_FALSE(check_p_area(nullptr));
}

}  // namespace
