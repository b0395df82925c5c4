// Names of the Windows build: drive roots and shares are absolute and need no working
// directory, and directory lists keep their drives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "al_1/file_definitions.h"
#include "al_1/file_names.h"
#include "al_1/paths.h"

TEST(WindowsPaths, DriveRootsAndSharesAreAbsolute) {
    struct Case {
        const char *path;
        int absolute;
    } cases[] = {{"C:/Kelo/qve", 1}, {"z:\\tmp\\qve", 1}, {"\\\\host\\share\\qve", 1}, {"/tmp/qve", 1}, {"C:qve", 0},
                 {"qve/lib", 0},     {"1:/qve", 0}};
    for (const Case &c : cases) EXPECT_EQ(PathIsAbsolute(c.path), c.absolute) << c.path;
}

TEST(WindowsPaths, AnAbsoluteNameKeepsItsDrive) {
    char out[4096];
    ASSERT_EQ(make_absolute_path("Z:/tmp/qve/./shlib/../shlib/UxsConvert.dll", out), 0);
    EXPECT_EQ(std::string(out), "Z:/tmp/qve/shlib/UxsConvert.dll");
}

// A directory list of a definitions file, and the dynamic elements put into it, keep the
// drives of their directories; a single letter without a slash after its ':' is a directory.
TEST(WindowsPaths, DefinitionListsKeepTheirDrives) {
    struct Case {
        const char *line;
        int company;
        const char *name;
        std::vector<std::string> directories;
    } cases[] = {
        {"okq:C:/qve/a:z:\\b:rel:/p", -1, "okqiex", {"C:/qve/a", "z:\\b", "rel", "/p"}},
        {"okq:a:b:C:", -1, "okqiex", {"a", "b", "C", ""}},
        {"tdsls:*:Z:/tab/#:D:/second", 7, "tdsls", {"Z:/tab/007", "D:/second"}},
        {"okq:${DYN_PATH_ELEMS}/x:C:/last", -1, "okqiex", {"C:/e1/x", "d:\\e2/x", "C:/last"}},
    };
    set_dynamic_path_elements_callback([](int, void *) { return "C:/e1:d:\\e2"; });
    for (const Case &c : cases) {
        FnameDefinitions definitions;
        definitions.company_keys = c.company >= 0;
        parse_definition_line(definitions, c.line, c.company >= 0 ? FNAME_DEFS_COMPANY_FIELD : 0);
        std::vector<std::string> listed;
        char out[FNAME_MAX];
        for (int next = 0; find_path(c.name, out, next, &definitions, c.company, 0); next = 1) listed.push_back(out);
        EXPECT_EQ(listed, c.directories) << c.line;
    }
    set_dynamic_path_elements_callback(nullptr);
}
