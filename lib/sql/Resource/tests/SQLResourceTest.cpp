// Resource defaults and the environment switches, decided once per process.
#include "sql/Resource/SQLResource.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Checks the default resource values, then how the text of an environment variable turns into a
// switch. The parsing test calls the reader directly, because the two named switches keep their
// first answer for the life of the process.
TEST(SQLResource, DefaultsOfTheClientResources) {
    EXPECT_EQ(SQLResource::kelo_sql_trace(), 0);
    EXPECT_EQ(SQLResource::kelo_sql_stmt_cache_size(), -1);
    EXPECT_EQ(SQLResource::kelo_sql_cacherows(), -1);
    EXPECT_EQ(SQLResource::kelo_sql_soft_close_delay(), -1);
    EXPECT_EQ(SQLResource::kelo_sql_commu_buffer_rows(), 5);
}

TEST(SQLResource, SwitchTextIsReadAsLeadingDecimalDigits) {
    struct Case {
        const char *text;  // null: unset
        bool on;
    };
    const Case cases[] = {{nullptr, true},
                          {"0", true},
                          {"abc", true},
                          {"", true},
                          {"1", false},
                          {"2", false},
                          {"12x", false},
                          {"-1", false},
                          // Numbers beyond int are still not 0, however their low bits fall.
                          {"4294967296", false},
                          {"99999999999999999999999", false},
                          {"000", true}};
    for (const auto &c : cases) {
        if (c.text)
            setenv("ZAMO_TEST_SWITCH", c.text, 1);
        else
            unsetenv("ZAMO_TEST_SWITCH");
        // The variable is read anew on each call, which lets one name serve every row.
        EXPECT_EQ(SQLResource::SwitchFromEnvironment("ZAMO_TEST_SWITCH"), c.on) << (c.text ? c.text : "unset");
    }
}

TEST(SQLResource, SwitchesAreFixedAtFirstUse) {
    // Both variables must be set before anything in the process asks for the switches, or the
    // first answer would already be fixed.
    setenv("KELO_SQL_CLB", "1", 1);
    setenv("DISABLE_COMBO_OPTIMIZATION", "2", 1);
    EXPECT_FALSE(SQLResource::USE_CHAR_LENGTH());
    EXPECT_FALSE(SQLResource::USE_COMBO_OPTIMIZATION());
    setenv("KELO_SQL_CLB", "0", 1);
    // Read afresh, "0" would give true; the static inside the function still holds false.
    EXPECT_FALSE(SQLResource::USE_CHAR_LENGTH());
}
