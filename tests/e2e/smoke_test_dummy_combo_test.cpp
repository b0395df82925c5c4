// The dummy_combo smoke test of `zamo -v`: its lines after the banner, the end at the first
// failing step, and silence unless KELO_LOADDUMMYCOMBO begins with "1".
#include <string>

#include "zamo_e2e.h"

namespace {

// Runs the program with its version option and compares the whole standard output with a text
// built here, so a missing, extra or reordered line fails a test. The expected text is put
// together from the rule, a common head and padded step lines. Each test chooses the variable's
// value and the library directory through version, and these decide between a full run, an early
// end and silence.
const std::string kRule = [] {
    std::string line;
    // Forty pairs make a rule of 80 characters.
    for (int i = 0; i < 40; ++i) line += "-+";
    return line + "\n";
}();

std::string step(const std::string &label, const std::string &result) {
    std::string line = label;
    // Pads the label to 65 characters, so "sli_open()" gets 55 blanks. A longer label would be
    // cut.
    line.resize(65, ' ');
    return line + " : " + result + "\n";
}

// Must stay below kRule: objects in one file are initialized in the order of their definitions.
const std::string kHead =
    "\n\n" + kRule + "Smoke test: Verify reverse-resolve and exceptions, using the DUMMY_COMBO shared library\n\n" +
    step("sli_open()", "PASS") + step("sli_fun_sym(dummy_combo_fun)", "PASS") + step("dummy_combo_fun()", "PASS");

// An empty optional stands for an unset variable, which is a different case from an empty string.
e2e::Run version(const char *option, const std::optional<std::string> &variable, const char *library_dir) {
    return e2e::runZamo("", {option}, {{"KELO_LOADDUMMYCOMBO", variable}, {"QVE_SHLIB", std::string(library_dir)}});
}

TEST(SmokeTest, EveryStepPassesAfterTheBanner) {
    const std::string expected =
        kHead + step("compare symbol mal_strsave with the shared library", "PASS") +
        step("free memory that was allocated in the shared library",
             "PASS (probably, the program did not crash or stop)") +
        step("free memory id that was requested in the shared library", "PASS") +
        step("sli_fun_sym(getExceptionThrower)", "PASS") + step("throw exception (bad_alloc)", "PASS") +
        step("throw exception (SQLException)", "PASS") + step("throw exception (SQLExDEDivisionByZero)", "PASS") +
        step("throw exception (SQLExDEDivisionByZero caught as SQLException)", "PASS") +
        step("throw all SQL exceptions", "PASS") + kRule;
    for (const char *option : {"-v", "-V"})
        for (const char *value : {"1", "1yes"}) {
            SCOPED_TRACE(std::string(option) + " " + value);
            e2e::Run run = version(option, value, DUMMY_COMBO_DIR);
            EXPECT_EQ(run.output, expected);
            EXPECT_TRUE(run.status.exitedWith(0));
            // The banner goes to standard error, which is why the expected output does not contain
            // it.
            EXPECT_NE(run.standardError.find("Product ver.: "), std::string::npos) << run.standardError;
        }
}

TEST(SmokeTest, TheFirstFailingStepEndsTheProgramWithStatus255) {
    e2e::Run run = version("-v", "1", DUMMY_COMBO_FAILING_DIR);
    // Nothing follows the failing line, not even the closing rule.
    EXPECT_EQ(run.output, kHead + step("compare symbol mal_strsave with the shared library", "FAIL"));
    EXPECT_TRUE(run.status.exitedWith(255));
}

TEST(SmokeTest, AMissingLibraryFailsItsFirstStep) {
    e2e::Run run = version("-v", "1", "/nonexistent");
    // Cutting the head before its first step leaves the blank lines, the rule and the title, which
    // are printed before the library is opened.
    EXPECT_EQ(run.output, kHead.substr(0, kHead.find("sli_open()")) + step("sli_open()", "FAIL"));
    EXPECT_TRUE(run.status.exitedWith(255));
}

TEST(SmokeTest, IsSilentUnlessTheVariableBeginsWithOne) {
    // "01" contains a 1 but does not begin with it. The directory is the one that passes every
    // step, so silence can only come from the variable.
    for (const std::optional<std::string> &value : {std::optional<std::string>(), std::optional<std::string>("0"),
                                                    std::optional<std::string>(""), std::optional<std::string>("01")}) {
        SCOPED_TRACE(value.value_or("(unset)"));
        e2e::Run run = version("-v", value, DUMMY_COMBO_DIR);
        EXPECT_EQ(run.output, "");
        EXPECT_TRUE(run.status.exitedWith(0));
    }
}

}  // namespace
