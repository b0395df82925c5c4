// The command server's environment variables as Run reads them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "Application.h"
#include "privcurl/privcurl.h"

TEST(Environment, TraceCurlIsOnForAnyNonZeroLeadingNumber) {
    struct Case {
        const char *value;
        int traceCurl;
    } cases[] = {
        {"1", 1},
        {"0", 0},
        {"000", 0},
        {"007", 1},
        {"12abc", 1},
        {"abc", 0},
        {"", 0},
        {"-1", 0},
        {" 1", 0},
        // Numbers beyond every integer type are still not 0.
        {"18446744073709551616", 1},
        {"99999999999999999999999999999999", 1},
    };
    for (const Case &c : cases) {
        ::setenv("ZAMO_TRACE_CURL", c.value, 1);
        sTraceCurl = 0;
        std::FILE *input = std::tmpfile();
        ASSERT_NE(input, nullptr);
        Application app("zamo");
        app.SetInput(input);  // empty: the loop ends at once
        char program[] = "zamo";
        char *argv[] = {program, nullptr};
        optind = 1;
        EXPECT_EQ(app.Run(1, argv), 0) << c.value;
        EXPECT_EQ(sTraceCurl, c.traceCurl) << c.value;
    }
    ::unsetenv("ZAMO_TRACE_CURL");
    sTraceCurl = 0;
}
