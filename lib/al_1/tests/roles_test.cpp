// Role files with sub-roles, comments and bad lines, loaded the way the database client
// does it, and the permission lists behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "al_1/debug_level.h"
#include "al_1/mal.h"
#include "al_1/roles.h"
#include "user_fixture.h"

namespace {

// Role files are written into a temporary installation, read back line by line and turned into
// permission lists, and the lists are then checked. loadRole joins the two halves: it opens a
// file, registers the role, takes the sub-role list from the first line, stores the permission
// lines and then calls itself for the sub-roles. The reader holds one open file at a time, so each
// file is closed before the next is opened. The last two tests use the permission lists alone,
// with no role files.
class Roles : public UserFixture {
protected:
    // The directory is the first letter of the name, so "admin" of kind "db" goes to
    // lib/roles/db/a/admin, the layout fill_role_path builds. The content is written as given, so
    // its first line may name another role.
    void role(const std::string &name, const std::string &content, const char *kind = "db") {
        write(std::string("lib/roles/") + kind + "/" + name.substr(0, 1) + "/" + name, content);
    }
};

// The client's loading of a role and its sub-roles: a role met before ends quietly.
int loadRole(const std::string &name, std::vector<std::string> &names, int &badLines) {
    // A role that cannot be opened gives 0. For a sub-role the caller ignores this, so the
    // remaining sub-roles are still loaded.
    if (!role_open(ROLE_TYPE_TABLE, name.c_str())) return 0;
    names.push_back(name);
    roleT *role = nullptr;
    // Registering the name before the sub-roles are followed is what ends the recursion: a role
    // listed twice, or two roles listing each other, are turned away here. The file is already
    // open at this point and must be closed, or no later role could be opened.
    if (rpl_new_role(ROLE_TYPE_TABLE, names.back().c_str(), &role) != 1) {
        names.pop_back();
        role_close();
        return 1;
    }
    char *subroles = nullptr;
    // The first line is taken before the permission lines, and the result is 1 only if it names
    // this role. The list may be set even when the name does not match.
    int matches = role_read_subroles(name.c_str(), &subroles);
    for (int mode = ROLE_FIRST;; mode = ROLE_NEXT) {
        RolePermLine line{};
        int got = role_read_perm_line(mode, &line);
        // A negative result is the end of the file and 0 is a bad line, which is counted and
        // passed over.
        if (got < 0) break;
        if (got == 0) {
            ++badLines;
            continue;
        }
        // Permission and condition are joined with a bar: "rwx" with "company = 1" is stored as
        // "rwx|company = 1", while a line without a condition stores just "r".
        std::string data = std::string(line.perm) + (line.cond != nullptr ? std::string("|") + line.cond : "");
        // The list holds on to the data pointer, so it gets a heap copy that outlives the local
        // string.
        rpl_add_perm(role, line.object, mal_strsave(data.c_str(), MAL_DEFAULT | MAL_FREEABLE, 0));
        role_free_perm_line(&line);
    }
    // With this file still open, role_open would return 0 for each sub-role and they would be
    // skipped without a message.
    role_close();
    std::string list = subroles != nullptr ? subroles : "";
    if (subroles != nullptr) mal_free(subroles);
    size_t start = 0;
    // For "clerk,audit" the first round finds the comma at 5 and loads "clerk", the second starts
    // at 6, finds no comma, loads "audit" and stops. Empty pieces, as in "a,,b", are skipped.
    while (start < list.size()) {
        size_t end = list.find(',', start);
        std::string sub = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!sub.empty()) loadRole(sub, names, badLines);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return matches;
}

TEST_F(Roles, SubRolesAreLoadedOnceEach) {
    // audit is reached twice, first through clerk and then from admin's own list, and the second
    // time must add nothing.
    role("admin",
         "admin:clerk,audit\n"
         "# comment lines are not counted\n"
         "fi:cus001:rwx:company = 1\n"
         "fi:cus002:r\n");
    role("clerk", "clerk:audit\nfi:ord001:rw\nbroken line\nfi:ord002:r::\n");
    role("audit", "audit\nfi:aud001:r\n");
    std::vector<std::string> names;
    // Room for 16 names keeps the vector from moving its strings while loadRole recurses, so the
    // name pointers given to rpl_new_role stay valid.
    names.reserve(16);
    int badLines = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(loadRole("admin", names, badLines), 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(badLines, 1);
    // The message's two lines: the count, then the line itself.
    EXPECT_NE(log.find("Error while reading role at line 2"), std::string::npos) << log;
    EXPECT_NE(log.find("broken line"), std::string::npos) << log;

    std::vector<std::string> order;
    for (roleT *r = rpl_get_role(ROLE_TYPE_TABLE, ROLE_FIRST); r != nullptr;
         r = rpl_get_role(ROLE_TYPE_TABLE, ROLE_NEXT))
        order.push_back(r->name);
    EXPECT_EQ(order, (std::vector<std::string>{"admin", "clerk", "audit"}));

    // ROLE_FIRST restarts the walk, so the ROLE_NEXT further down yields clerk, the second role
    // loaded.
    roleT *admin = rpl_get_role(ROLE_TYPE_TABLE, ROLE_FIRST);
    EXPECT_STREQ(static_cast<char *>(rpl_get_perm_from_role(admin, "fi:cus001")), "rwx|company = 1");
    EXPECT_STREQ(static_cast<char *>(rpl_get_perm_from_role(admin, "fi:cus002")), "r");
    roleT *clerk = rpl_get_role(ROLE_TYPE_TABLE, ROLE_NEXT);
    EXPECT_STREQ(static_cast<char *>(rpl_get_perm_from_role(clerk, "fi:ord002")), "r|:");
    EXPECT_EQ(rpl_get_perm_from_role(clerk, "fi:cus001"), nullptr);
}

TEST_F(Roles, FirstLineNamesTheRole) {
    role("admin", "admin\nfi:x:r\n");
    role("other", "notother:a,b\n");
    role("empty", "");
    // A non-null start value shows that the call itself sets the pointer to null when the line has
    // no list.
    char *subroles = reinterpret_cast<char *>(1);
    ASSERT_EQ(role_open(ROLE_TYPE_TABLE, "admin"), 1);
    EXPECT_EQ(role_open(ROLE_TYPE_TABLE, "other"), 0);  // one role file at a time
    EXPECT_EQ(role_read_subroles("admin", &subroles), 1);
    EXPECT_EQ(subroles, nullptr);
    EXPECT_EQ(role_close(), 1);
    EXPECT_EQ(role_close(), 0);
    ASSERT_EQ(role_open(ROLE_TYPE_TABLE, "other"), 1);
    // The name does not match, yet the list is handed out and the caller has to free it.
    EXPECT_EQ(role_read_subroles("other", &subroles), 0);
    ASSERT_NE(subroles, nullptr);
    EXPECT_STREQ(subroles, "a,b");
    mal_free(subroles);
    role_close();
    ASSERT_EQ(role_open(ROLE_TYPE_TABLE, "empty"), 1);
    EXPECT_EQ(role_read_subroles("empty", &subroles), 0);
    RolePermLine line{};
    EXPECT_EQ(role_read_perm_line(ROLE_FIRST, &line), -1);
    // Mode 3 gives 0 even at the end of the file. A loop that stops only on a negative result,
    // like the one in loadRole, would not end with it.
    EXPECT_EQ(role_read_perm_line(3, &line), 0);
    role_close();
    EXPECT_EQ(role_open(ROLE_TYPE_TABLE, "missing"), 0);
    EXPECT_EQ(role_open(ROLE_TYPE_TABLE, "../a/admin"), 0);
}

TEST_F(Roles, PathsOfBothKinds) {
    char path[ROLE_PATH_MAX];
    // The result is the length of the path without its terminating null: "lib/roles/db/a/" has 15
    // characters and "admin" 5.
    EXPECT_EQ(fill_role_path(ROLE_TYPE_TABLE, "admin", path), 20);
    EXPECT_STREQ(path, "lib/roles/db/a/admin");
    fill_role_path(ROLE_TYPE_SESSION, "night", path);
    EXPECT_STREQ(path, "lib/roles/session/n/night");
    role("night", "night\n", "session");
    ASSERT_EQ(role_open(ROLE_TYPE_SESSION, "night"), 1);
    // A null list pointer is accepted when only the name check is wanted.
    EXPECT_EQ(role_read_subroles("night", nullptr), 1);
    role_close();
}

TEST(RolePermissionLists, NamesPerTypeAndDestroyedRoles) {
    EXPECT_EQ(rpl_get_role(ROLE_TYPE_TABLE, ROLE_FIRST), nullptr);
    EXPECT_EQ(rpl_init_role_type(ROLE_TYPE_TABLE), 1);
    EXPECT_EQ(rpl_init_role_type(ROLE_TYPE_TABLE), 0);
    // An unknown type gives 0, the same result as a type that is already set up.
    EXPECT_EQ(rpl_init_role_type(7), 0);
    roleT *a = nullptr, *b = nullptr, *again = nullptr;
    ASSERT_EQ(rpl_new_role(ROLE_TYPE_TABLE, "sales", &a), 1);
    EXPECT_EQ(rpl_new_role(ROLE_TYPE_TABLE, "sales", &again), -1);
    EXPECT_EQ(again, nullptr);
    // Names are unique per type, so a session role may share the name of a table role.
    ASSERT_EQ(rpl_new_role(ROLE_TYPE_SESSION, "sales", &b), 1);

    // Static storage lets the lambda below use the vector without a capture; a lambda with a
    // capture could not be passed as a plain function pointer.
    static std::vector<std::string> released;
    EXPECT_EQ(rpl_add_perm(a, "fi:t1", const_cast<char *>("one")), 1);
    // A refused duplicate stays with the caller: "other" is not among the released data.
    EXPECT_EQ(rpl_add_perm(a, "fi:t1", const_cast<char *>("other")), -1);
    EXPECT_EQ(rpl_add_perm(a, "fi:t2", const_cast<char *>("two")), 1);
    rpl_destroy_role(a, [](void *data) { released.push_back(static_cast<char *>(data)); });
    // Sorting keeps the check independent of the order in which the permissions are released.
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(rpl_get_role(ROLE_TYPE_TABLE, ROLE_FIRST), nullptr);
    EXPECT_EQ(rpl_new_role(ROLE_TYPE_TABLE, "sales", &again), -1);  // the name stays registered
    EXPECT_EQ(rpl_get_role(ROLE_TYPE_SESSION, ROLE_FIRST), b);
}

std::string gPrinted;
// Stands in for fprintf and appends to gPrinted, so several calls build one text. Output beyond
// 511 characters is cut by vsnprintf.
int capture(FILE *, const char *format, ...) {
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    gPrinted += buffer;
    return 0;
}

TEST(RolePermissionLists, PrintsAndTraces) {
    rpl_print_function(capture);
    roleT *r = nullptr;
    ASSERT_EQ(rpl_new_role(ROLE_TYPE_TABLE, "sales", &r), 1);
    EXPECT_EQ(gPrinted, "");  // traces only with their debug bit
    DEBUG_LEVEL |= ROLE_TRACE_BIT;
    rpl_add_perm(r, "fi:t1", nullptr);
    rpl_print_perm("fi:t1", "rw");
    rpl_print_line(7, "fi:t1:rw");
    DEBUG_LEVEL &= ~ROLE_TRACE_BIT;
    // The trace bit is already off here: the listing is printed without it, unlike the three calls
    // above.
    rpl_print_roles(ROLE_TYPE_TABLE);
    EXPECT_EQ(gPrinted,
              "ROLE: role name sales      type Table  : Add Perm for Role : 'fi:t1'\n"
              "PERM: fi:t1                                         for    : 'rw'\n"
              "LINE: read role entry line no          :     7             : 'fi:t1:rw'\n"
              "---------- Printing Roles type 1 ---------\n"
              "\tsales\n"
              "---------- Printing Roles done -----------\n");
    // Takes capture out again so that later output does not go into gPrinted.
    rpl_print_function(nullptr);
}

}  // namespace
