// Windows start-up: the program name and the processor affinity from the registry. The
// name, the root and the affinity belong to the process, so each case runs in a child.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "al_1/al_process_win.h"
#include "al_1/al_wutil.h"
#include "al_1/process_identity.h"

namespace {

std::string childRoot() { return "ZamoAffinity" + std::to_string(GetCurrentProcessId()); }

DWORD_PTR processMask() {
    DWORD_PTR process = 0, system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
    return process;
}

// Starts up as C:\dir\prog+x.exe with the program's registry mask; 0 when the name and the
// resulting mask are as expected.
int startWithMask(DWORD program_mask, DWORD default_mask, DWORD_PTR expected_mask) {
    std::string root = childRoot();
    _putenv_s("QVE_NAME", root.c_str());
    if (program_mask != 0 && !al_reg_set_dword("prog", program_mask, root.c_str(), "ProcessAffinity")) return 1;
    if (default_mask != 0 && !al_reg_set_dword("default", default_mask, root.c_str(), "ProcessAffinity")) return 1;
    BaseInit("C:\\dir\\prog+x.exe -v");
    int result = 0;
    if (std::string(log_get_progname()) != "prog") result = 2;
    DWORD created = 7;
    if (!al_reg_get_value(root.c_str(), &created, "ProcessAffinity", "default")) result = 3;  // created when missing
    if (processMask() != expected_mask) result = 4;
    al_reg_delete_tree(HKEY_CURRENT_USER, ("SOFTWARE\\Kelo\\" + root).c_str());
    return result;
}

DWORD_PTR systemMask() {
    DWORD_PTR process = 0, system = 0;
    GetProcessAffinityMask(GetCurrentProcess(), &process, &system);
    return system;
}

TEST(ProcessAffinity, FromTheProgramsValueElseTheDefault) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    DWORD_PTR all = systemMask();
    if ((all & 3) != 3) GTEST_SKIP() << "needs two processors";
    DWORD_PTR inherited = processMask();  // narrower than the system's under taskset
    EXPECT_EXIT(std::exit(startWithMask(0x2, 0x1, 0x2)), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(startWithMask(0, 0x1, 0x1)), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(startWithMask(0, 0, inherited)), ::testing::ExitedWithCode(0), "");  // both 0: left alone
}

int maskOutsideTheSystem() {
    std::string root = childRoot();
    _putenv_s("QVE_NAME", root.c_str());
    DWORD outside = static_cast<DWORD>(~systemMask());
    if (outside == 0 || !al_reg_set_dword("default", outside, root.c_str(), "ProcessAffinity")) return 0;
    int result = al_set_process_affinity() ? 1 : 0;
    al_reg_delete_tree(HKEY_CURRENT_USER, ("SOFTWARE\\Kelo\\" + root).c_str());
    return result;
}

TEST(ProcessAffinity, AMaskOutsideTheSystemSetsNothing) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(maskOutsideTheSystem()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
