// The test settings that name a request code and a number.
#include <gtest/gtest.h>

#include "config.h"

namespace {

// Checks which code:number settings Config accepts and that parsed numbers are stored under their
// request code. The parameterised test gives Config::set one argument at a time, and the last test
// parses a comma-separated list.
struct SettingCase {
    const char *argument;
    bool accepted;
};

class CodeSettings : public testing::TestWithParam<SettingCase> {};

TEST_P(CodeSettings, TakeACodeAndANumberInRange) {
    msqlite::Config config;
    std::string error;
    EXPECT_EQ(config.set(GetParam().argument, error), GetParam().accepted) << error;
    // The error text must be filled exactly when the setting is refused.
    EXPECT_EQ(error.empty(), GetParam().accepted) << error;
}

// The refused cases cover a missing code, a missing number and values out of range, such as code
// 256 or a delay of 600001.
INSTANTIATE_TEST_SUITE_P(Arguments, CodeSettings,
                         testing::Values(SettingCase{"fail=17:107", true}, SettingCase{"fail=17", false},
                                         SettingCase{"fail=256:107", false}, SettingCase{"fail=17:1000", false},
                                         SettingCase{"nodd=17:3", true}, SettingCase{"nodd=17:0", false},
                                         SettingCase{"delay=17:1200", true}, SettingCase{"delay=17:", false},
                                         SettingCase{"delay=:5", false}, SettingCase{"delay=17:600001", false}));

// Two delays in one list must not replace each other.
TEST(CodeSettings, KeepTheirNumberPerCode) {
    msqlite::Config config;
    std::string error;
    ASSERT_TRUE(config.parse("delay=17:1200,delay=9:5,fail=17:313,nodd=17:2", error)) << error;
    EXPECT_EQ(config.delay_ms.at(17), 1200);
    EXPECT_EQ(config.delay_ms.at(9), 5);
    EXPECT_EQ(config.fail.at(17), 313u);
    EXPECT_EQ(config.nodd.at(17), 2);
}

}  // namespace
