// Texts of database error numbers and system errors, and the assertion switch.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>

#include "al_1/assertion.h"
#include "al_1/kfx_error_table.h"
#include "al_1/kfx_error_texts.h"

// Holds kfxerrorstr to fixed texts for a set of numbers, the table behind it to its range, row
// count and repeats, errorstr to errno, and al_assert_failure to the result its environment
// settings ask for. Both assertion tests set or clear ASSERT_WARN and ASSERT_OFF themselves, so
// neither depends on the order of the tests or on the caller's environment.
TEST(KfxErrorStr, AnswersTableRowsMarkersAndFormats) {
    struct Case {
        int number;
        const char *text;
    };
    // Above 1000 the text gives the remainder, so 1005 becomes database error 5, while 1000 itself
    // takes the fallback form. 610 takes that form too, although it lies inside the table's range.
    const Case cases[] = {
        {0, ""},
        {1005, "database error 5"},
        {1001, "database error 1"},
        {1000, "kfx_errno 1000"},
        {111, "No record found"},
        {600, "E_KFX_REFERENCE_START"},
        {850, "E_KFX_FATAL_START"},
        {649, "E_KFX_REFERENCE_END"},
        {217, "Role file corrupt"},
        {313, "Query time out error"},
        {402, "Configuration error detected"},
        {540, "Database logon denied, please contact your system administrator"},
        {99, "kfx_errno 99"},
        {-3, "kfx_errno -3"},
        {610, "kfx_errno 610"},
    };
    for (const Case &c : cases) EXPECT_STREQ(kfxerrorstr(c.number), c.text) << c.number;
}

TEST(KfxErrorStr, TableKeepsItsRangesAndOnlyMarkersRepeat) {
    std::set<int> seen;
    int repeats = 0;
    for (const KfxErrorText &row : kfx_error_table()) {
        EXPECT_TRUE((row.number >= 100 && row.number <= 899)) << row.number;
        // insert reports false for a number already seen, so this counts surplus rows: a number
        // with three rows would add 2.
        if (!seen.insert(row.number).second) ++repeats;
    }
    EXPECT_EQ(repeats, 2);  // 600 and 850, whose first rows are the markers
    EXPECT_EQ(kfx_error_table().size(), 87u);
}

TEST(ErrorStr, KeepsErrnoAndNamesUnknownNumbers) {
    errno = ENOENT;
    std::string text = errorstr();
    EXPECT_EQ(errno, ENOENT);
    EXPECT_NE(text.find("No such file"), std::string::npos);
    // No system error has this number, so the text must fall back to the number itself.
    errno = 98765;
    EXPECT_STREQ(errorstr(), "Error 98765");
    EXPECT_EQ(errno, 98765);
    EXPECT_EQ(al_SetErrno(EINTR), EINTR);
    EXPECT_EQ(al_GetErrno(), EINTR);
}

TEST(Assertion, WarnModeLetsTheCallerGoOn) {
    setenv("ASSERT_WARN", "1", 1);
    unsetenv("ASSERT_OFF");
    testing::internal::CaptureStderr();
    // The result tells the caller what to do: 0 lets it go on, 1 stops it.
    EXPECT_EQ(al_assert_failure("x.cpp", 12), 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Assertion failed! Source: x.cpp Line:12"), std::string::npos);
    EXPECT_FALSE(al_assert_off());
}

TEST(Assertion, DefaultModeStopsTheCaller) {
    unsetenv("ASSERT_WARN");
    unsetenv("ASSERT_OFF");
    testing::internal::CaptureStderr();
    EXPECT_EQ(al_assert_failure("y.cpp", 3), 1);
    // Ends the capture; the text is not checked in this mode.
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(al_assert_off());
}
