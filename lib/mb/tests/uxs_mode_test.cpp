// The character-set mode from the installation's mode file. The mode is read once per
// process, so each case runs in a fresh child process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "al_1/qve_roots.h"
#include "mb/uxs.h"
#include "temp_dir.h"

namespace {

// Runs the mode queries against a temporary installation in a child process and passes the verdict
// back as its exit code. Each check writes the mode file, names the folder with set_qve and only
// then asks, because the first UxsGetMode settles the answer for the rest of that process.
struct ModeCase {
    const char *firstLine;  // null: no mode file
    int mode;
    int factor;
    const char *locale;
};

// Exit code 0 when the mode file gives what the case expects.
int checkModeFile(const ModeCase &c) {
    zamo_test::TempDir installation;
    // The second line is a decoy: if it were read, the "UTF-8" row would not give mode 1 and
    // factor 0. An empty firstLine still creates a file, unlike null.
    if (c.firstLine != nullptr) installation.write("lib/uxs_mbstore6.2", std::string(c.firstLine) + "\nUTF-T:5\n");
    set_qve(installation.path().c_str());
    // UxsModeIfKnown has to come first: it gives 0 only until UxsGetMode has read the file.
    bool ok = UxsModeIfKnown() == 0 && UxsGetMode() == c.mode && UxsGetZeroWidthFactor() == c.factor &&
              std::strcmp(UxsGetInstallLocale(), c.locale) == 0 && UxsGetQveMode() == c.mode;
    return ok ? 0 : 1;
}

class ModeFileTest : public testing::TestWithParam<ModeCase> {};

TEST_P(ModeFileTest, FirstLineDecides) {
    // The threadsafe style starts the test program anew for the child, so no mode is carried over
    // from the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(checkModeFile(GetParam())), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Lines, ModeFileTest,
                         testing::Values(ModeCase{"UTF-T", 2, 0, "ISO-8859-1"},
                                         ModeCase{"UTF-T:3:ISO-8859-2", 2, 3, "ISO-8859-2"},
                                         ModeCase{"UTF-T:12:ISO-8859-2", 2, 6, "ISO-8859-1"},
                                         ModeCase{"UTF-T:-4", 2, 0, "ISO-8859-1"},
                                         ModeCase{"UTF-T:", 2, 0, "ISO-8859-1"}, ModeCase{"*:5", 1, 5, "ISO-8859-1"},
                                         ModeCase{"UTF-8", 1, 0, "ISO-8859-1"}, ModeCase{"", 1, 0, "ISO-8859-1"},
                                         ModeCase{nullptr, 1, 0, "ISO-8859-1"}));

int checkSetModeFirst() {
    zamo_test::TempDir installation;
    installation.write("lib/uxs_mbstore6.2", "UTF-T:3:ISO-8859-2\n");
    set_qve(installation.path().c_str());
    // The file also says mode 2, so only factor 0 instead of 3 and the unchanged locale prove that
    // it was not read.
    bool ok = UxsSetMode(2) == 0 && UxsGetMode() == 2 && UxsGetZeroWidthFactor() == 0 &&
              std::strcmp(UxsGetInstallLocale(), "ISO-8859-1") == 0 && DefaultUtftModeHandler() == 1;
    return ok ? 0 : 1;
}

TEST(Mode, SetModeLeavesTheFileUnread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(checkSetModeFirst()), testing::ExitedWithCode(0), "");
}

int checkHandlerFollowsMode() {
    zamo_test::TempDir installation;
    installation.write("lib/uxs_mbstore6.2", "UTF-T\n");
    set_qve(installation.path().c_str());
    // Unknown mode: classic form, and asking the handler does not read the file.
    if (DefaultUtftModeHandler() != 0 || UxsModeIfKnown() != 0) return 1;
    // UxsGetMode reads the file here, which turns the handler's answer from 0 to 1.
    if (UxsGetMode() != 2 || DefaultUtftModeHandler() != 1) return 2;
    const char *mine = "MY-LOCALE";
    // The setter returns the former locale. The getter is compared by address, so the caller's own
    // pointer must come back.
    if (std::strcmp(UxsSetInstallLocale(mine), "ISO-8859-1") != 0 || UxsGetInstallLocale() != mine) return 3;
    return 0;
}

TEST(Mode, UtftHandlerAnswersOnlyAKnownMode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(checkHandlerFollowsMode()), testing::ExitedWithCode(0), "");
}

}  // namespace
