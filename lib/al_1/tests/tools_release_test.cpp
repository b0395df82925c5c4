// The tools release: "Install" as package combination, the tools object's directory in
// the package directories, and the three level questions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "al_1/tools_release.h"
#include "al_1/user_info.h"
#include "user_fixture.h"

namespace {

class ToolsRelease : public UserFixture {
protected:
    // Package directories of the combination "std" with the tools object in <version>.
    void tools_object(const std::string &version) {
        std::snprintf(user_info.pacc, sizeof user_info.pacc, "%s", "std");
        write("lib/fd6.2.std", "okq:" + root_ + "/tools/" + version + ":" + root_ + "/other\n");
        write("tools/" + version + "/okqiex/oiex1287", "object");
    }
};

TEST_F(ToolsRelease, InstallReachesEveryLevelWithoutLookup) {
    std::snprintf(user_info.pacc, sizeof user_info.pacc, "%s", "Install");
    testing::internal::CaptureStderr();
    EXPECT_EQ(is_GTEQ_Tolvani(), 1);
    EXPECT_EQ(is_GTEQ_Vorne(), 1);
    EXPECT_EQ(is_GTEQ_Tarvek(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(get_DT_version(), "");
}

TEST_F(ToolsRelease, VersionFromTheToolsObject) {
    tools_object("okq63b");
    EXPECT_STREQ(determine_tools_pVRC(), "okq63b");
    EXPECT_EQ(determine_DT_version(), 1);
    EXPECT_EQ(is_GTEQ_Tolvani(), 1);
    EXPECT_EQ(is_GTEQ_Vorne(), 1);
    EXPECT_EQ(is_GTEQ_Tarvek(), 0);
}

TEST_F(ToolsRelease, WithoutTheToolsObjectEveryQuestionFails) {
    std::snprintf(user_info.pacc, sizeof user_info.pacc, "%s", "std");
    write("lib/fd6.2.std", "okq:" + root_ + "/tools/none\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(is_GTEQ_Vorne(), 0);
    EXPECT_EQ(is_GTEQ_Tarvek(), 0);
    std::string log = testing::internal::GetCapturedStderr();
    const char *message = "Failed to determine Development Tools version (could not explode 'F_OBJ:okqiex1287')";
    size_t first = log.find(message);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(message, first + 1), std::string::npos);  // asked again at every question
    // The object appears later: found at the next question.
    write("tools/none/okqiex/oiex1287", "object");
    EXPECT_EQ(is_GTEQ_Tolvani(), 0);  // "none" sorts below every level
    EXPECT_STREQ(get_DT_version(), "none");
}

struct LevelCase {
    const char *identifier;
    int tolvani, vorne, tarvek;
};

TEST(ToolsLevels, FromIdentifiers) {
    const LevelCase cases[] = {
        {"", 1, 1, 1},           {"Install", 1, 1, 1}, {TOOLS_VORNE, 1, 1, 0}, {TOOLS_TOLVANI, 1, 0, 0},
        {TOOLS_TARVEK, 1, 1, 1}, {"okq59z", 0, 0, 0},  {"okq70a", 1, 1, 1},
    };
    for (const LevelCase &c : cases) {
        set_DT_version("okq00a");  // below every level
        set_DT_version(c.identifier);
        EXPECT_EQ(is_GTEQ_Tolvani(), c.tolvani) << c.identifier;
        EXPECT_EQ(is_GTEQ_Vorne(), c.vorne) << c.identifier;
        EXPECT_EQ(is_GTEQ_Tarvek(), c.tarvek) << c.identifier;
    }
    // An old release keeps the levels as they were.
    set_DT_version("okq00a");
    set_DT_version("okqv03c");
    EXPECT_EQ(is_GTEQ_Tarvek(), 0);
    set_DT_version("Install");
    set_DT_version("okqv03c");
    EXPECT_EQ(is_GTEQ_Tarvek(), 1);
}

}  // namespace
