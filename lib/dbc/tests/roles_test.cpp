// Role files: good and bad permission lines, included roles, merged entries, the lookup
// levels, the action check and the PERMISSION body.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "al_1/kfx_errno.h"
#include "al_1/user_info.h"
#include "dbc/dbc_layers.h"
#include "dbc/kfx_perm.h"
#include "yy_1/yy_expr.h"
#include "dbc_fixture.h"

namespace {

// Checks how role files are loaded, how the rights in them are looked up and how they are sent
// out. A test writes its files with role(), then load() puts the role names in the global
// user_info, loads them and keeps the printed messages in log_. The loaded roles are reached
// through rpl_get_role, so lookups come after a load, and ROLE_NEXT after ROLE_FIRST.
// RolesWithDictionary puts two fake column functions behind the same steps, so that conditions can
// be evaluated on a row and columns can be refused.
class Roles : public DbcFixture {
protected:
    // Files are grouped by the first letter of the role, so 'bad' goes to lib/roles/db/b/bad. The
    // text is written as given: the caller supplies the line with the role's name.
    void role(const std::string &name, const std::string &text) {
        write("lib/roles/db/" + name.substr(0, 1) + "/" + name, text);
    }
    // Takes role names separated by colons. Type 'U' is set because a user of type 'S' gets no
    // roles, and kfx_errno is cleared so that a value left by an earlier call cannot satisfy a
    // check.
    int load(const char *roles) {
        user_info.usertype = 'U';
        // Only the pointer is stored here, so the text must live as long as the roles are in use;
        // the tests pass string literals.
        user_info.roles = const_cast<char *>(roles);
        kfx_errno = 0;
        testing::internal::CaptureStderr();
        int result = kfx_load_roles();
        log_ = testing::internal::GetCapturedStderr();
        return result;
    }
    std::string log_;
};

// A permission line that must be refused, with a piece of the message it must give. The pieces
// with quotes also check that the line is echoed whole, its condition included.
struct BadLine {
    const char *line, *message;
};

// One process per case: the role type is made once per process.
class RoleBadLines : public Roles, public testing::WithParamInterface<BadLine> {};

TEST_P(RoleBadLines, MakeTheRoleCorrupt) {
    // The good line in front makes the test stricter: it comes before the bad one, and still no
    // role may be left afterwards.
    role("bad", std::string("bad\npxcus010:*:R\n") + GetParam().line + "\n");
    EXPECT_EQ(load("bad"), -1);
    EXPECT_EQ(kfx_errno, 217);
    EXPECT_NE(log_.find(GetParam().message), std::string::npos) << log_;
    EXPECT_NE(log_.find("Corrupt rolefile 'bad'"), std::string::npos) << log_;
    EXPECT_EQ(rpl_get_role(ROLE_TYPE_TABLE, ROLE_FIRST), nullptr);  // destroyed
}

INSTANTIATE_TEST_SUITE_P(Lines, RoleBadLines,
                         testing::Values(BadLine{"pxcus010:12:R", "Error in permission line\n'pxcus010:12:R'"},
                                         BadLine{"pxcus010:*:X", "Error in permission line\n'pxcus010:*:X'"},
                                         BadLine{"pxcus010:*:RW", "Error in permission line"},
                                         BadLine{"pxcus010:*:", "Error in permission line"},
                                         BadLine{"pxcus010:0a1:R:x = 1", "'pxcus010:0a1:R:x = 1'"},
                                         BadLine{"pxcus010 R", "Error while reading role at line 2"}));

TEST_F(Roles, AFirstLineNamingAnotherRoleIsCorrupt) {
    role("a", "b\npxcus010:*:R\n");
    EXPECT_EQ(load("a"), -1);
    EXPECT_NE(log_.find("Corrupt rolefile 'a'"), std::string::npos) << log_;
}

TEST_F(Roles, NoRolesListedFails) {
    EXPECT_EQ(load(""), -1);
    EXPECT_NE(log_.find("There are no roles specified in your userfile"), std::string::npos) << log_;
}

TEST_F(Roles, ASuperUserLoadsNone) {
    // load() cannot be used here because it sets type 'U'. For type 'S' a null role list is no
    // error.
    user_info.usertype = 'S';
    user_info.roles = nullptr;
    EXPECT_EQ(kfx_load_roles(), 0);
    EXPECT_EQ(rpl_get_role(ROLE_TYPE_TABLE, ROLE_FIRST), nullptr);
}

TEST_F(Roles, IncludedRolesLoadOnceAndAMissingFileIsSkipped) {
    // The roles a and b include each other and the user lists both, so the loader has to notice a
    // role it already has: the walk below must count 2. No file is written for 'missing', which
    // costs a message but leaves the result 0.
    role("a", "a:b:missing\npxcus010:*:R\n");
    role("b", "b:a\npxcus010:*:D\n# comment\npxord:001:W\n");
    ASSERT_EQ(load("a:b"), 0) << log_;
    EXPECT_NE(log_.find("Error in opening rolefile 'missing'"), std::string::npos) << log_;
    int count = 0;
    for (roleT *r = rpl_get_role(ROLE_TYPE_TABLE, ROLE_FIRST); r != nullptr;
         r = rpl_get_role(ROLE_TYPE_TABLE, ROLE_NEXT))
        ++count;
    EXPECT_EQ(count, 2);
    // ROLE_FIRST starts the walk again, and a stands before b, so these two calls cannot change
    // places.
    roleT *a = rpl_get_role(ROLE_TYPE_TABLE, ROLE_FIRST);
    roleT *b = rpl_get_role(ROLE_TYPE_TABLE, ROLE_NEXT);
    EXPECT_EQ(get_table_perm_from_role(a, "pxcus010", 5, 101), PERM_READ);
    EXPECT_EQ(get_table_perm_from_role(b, "pxcus010", 5, 101), PERM_DELETE);
    EXPECT_EQ(get_table_perm_from_role(b, "pxord400", 1, 101), PERM_WRITE);  // module level
    // The entry for pxord is for company 001 only, so company 2 finds nothing.
    EXPECT_EQ(get_table_perm_from_role(b, "pxord400", 2, 101), PERM_NONE);
    // Read in a, delete in b: every action passes; the logical company must pass too.
    EXPECT_EQ(check_action_allowed("pxcus010", nullptr, 5, 3, 3), 0);
    EXPECT_EQ(check_action_allowed("pxord400", nullptr, 101, 1, 1), 0);
    // The write right in company 1 covers action 101 but not 102, which is refused with error 208.
    EXPECT_EQ(check_action_allowed("pxord400", nullptr, 102, 1, 1), -1);
    EXPECT_EQ(kfx_errno, 208);
    // Company 1 has the right and company 2 has not; one of the two is not enough.
    EXPECT_EQ(check_action_allowed("pxord400", nullptr, 101, 2, 1), -1);
    // An action code such as 99 is refused even where the write right is present.
    EXPECT_EQ(check_action_allowed("pxord400", nullptr, 99, 1, 1), -1);
}

TEST_F(Roles, ConditionsNeedARowAndNeverGrantClearTable) {
    // Both lines carry a condition, so they share one key, marked by a trailing c. The second
    // condition does not parse, yet the load succeeds; only the evaluation on a row notices it.
    role("c", "c\npxcus010:*:W:ccty = \"NL\"\npxcus010:*:R:bad syntax ((\n");
    ASSERT_EQ(load("c"), 0) << log_;
    roleT *c = rpl_get_role(ROLE_TYPE_TABLE, ROLE_FIRST);
    EXPECT_STREQ(convert_name_for_level("pxcus010", 7, 6), "pxcus010:*c");
    kfx_perm_entry *entry = dbc_get_perm_from_role(c, "pxcus010", 7, 6);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->next, nullptr);  // both conditional entries, newest first
    EXPECT_EQ(entry->bits, PERM_READ);
    // A condition can be decided only on a row, so action 103 gets PERM_NEEDS_ROW, and the check
    // without a row lets it pass. Action 5 clears a whole table, has no single row to test, and is
    // refused.
    EXPECT_EQ(get_table_perm_from_role(c, "pxcus010", 7, 103), PERM_NEEDS_ROW);
    EXPECT_EQ(get_table_perm_from_role(c, "pxcus010", 7, 5), PERM_NONE);
    EXPECT_EQ(check_action_allowed("pxcus010", nullptr, 103, 7, 7), 0);
    EXPECT_EQ(check_action_allowed("pxcus010", nullptr, 5, 7, 7), -1);
    // A condition that cannot be checked grants nothing for a row.
    char row[8] = {};
    EXPECT_EQ(get_row_perm_from_role(c, "pxcus010", 7, row), PERM_NONE);
}

TEST_F(Roles, UnconditionalEntriesOfOneKeyKeepTheHigherRight) {
    // The highest right stands in the middle, so neither the first nor the last line may simply
    // win: D replaces R, and M does not replace D.
    role("m", "m\npxcus010:*:R\npxcus010:*:D\npxcus010:*:M\n");
    ASSERT_EQ(load("m"), 0) << log_;
    roleT *m = rpl_get_role(ROLE_TYPE_TABLE, ROLE_FIRST);
    EXPECT_EQ(get_table_perm_from_role(m, "pxcus010", 1, 101), PERM_DELETE);
}

TEST_F(Roles, PermissionBodyCarriesRolesEntriesAndTheEnd) {
    role("p", "p\npxcus010:001:W:ccty = 1\n");
    ASSERT_EQ(load("p"), 0) << log_;
    Stream *out = sopenVariableByteArray("w", 64, 64);
    ASSERT_EQ(dbc_send_roles(out), 0);
    std::string bytes = takeBytes(out);
    // The explicit lengths keep the zero bytes, at which a plain literal would end. The literal is
    // also split before "ccty", because the letters c would otherwise be taken as more hex digits
    // of \x08. The count 2 at the start covers 'p' and its zero byte.
    std::string expected = std::string("\0\2p\0", 4) + "pxcus010:001c" + std::string("\0\0\x08\0\x08", 5) + "ccty = 1" +
                           std::string("\0\0\0\0\1\0", 6);
    EXPECT_EQ(bytes, expected);
}

TEST_F(Roles, LookupLevelKeys) {
    // The keys go from narrow to wide: the table, then pxcus, then px, then any name. At the odd
    // levels the company is written in three digits, 7 as 007, and at the even ones it is '*'.
    // Conditional keys come before the plain ones of the same table.
    struct Case {
        int level;
        const char *key;
    } cases[] = {{1, "pxcus010:007c"}, {2, "pxcus010:*c"}, {3, "pxcus010:007"}, {4, "pxcus010:*"}, {9, "pxcus:007"},
                 {10, "pxcus:*"},      {11, "px:007"},     {12, "px:*"},        {13, "*:007"},     {14, "*:*"}};
    for (const Case &c : cases) EXPECT_STREQ(convert_name_for_level("pxcus010", 7, c.level), c.key);
    // Level 15 lies past the last key; it gives the bare table name and a message.
    testing::internal::CaptureStderr();
    EXPECT_STREQ(convert_name_for_level("pxcus010", 7, 15), "pxcus010");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Wrong level ('15') specified"), std::string::npos);
}

}  // namespace

namespace {

// A dictionary of one table pxcus010 with a text column ccty (the row's first two bytes),
// a CDF column memo and an integer column crlm (the row's third byte).
int fakeFlags(const char *table, const char *column) {
    if (std::strcmp(table, "pxcus010") != 0) return -1;
    if (std::strcmp(column, "ccty") == 0 || std::strcmp(column, "crlm") == 0) return 0;
    // Any flag value other than 0 and the two negative answers marks memo as a column that
    // permissions may not use.
    if (std::strcmp(column, "memo") == 0) return 0x400;
    return -2;
}

int fakeValue(const char *table, const char *column, const void *row, int, yy_value *value) {
    // The value only points to its text, so the buffer has to outlive the call; the next text
    // value overwrites it. Being static it starts as zeros, and as two bytes are copied, the third
    // still ends the text.
    static char text[3];
    if (fakeFlags(table, column) != 0) return -1;
    const char *bytes = static_cast<const char *>(row);
    if (std::strcmp(column, "ccty") == 0) {
        std::memcpy(text, bytes, 2);
        value->kind = YY_TEXT;
        value->text = text;
    } else {
        value->kind = YY_INTEGER;
        value->ival = bytes[2];
    }
    return 0;
}

class RolesWithDictionary : public Roles {
protected:
    void SetUp() override {
        Roles::SetUp();
        // The dictionary is global, so it is saved before the fakes go in and put back in
        // TearDown; otherwise a later test in the same process would see them.
        saved_ = dbc_dictionary;
        dbc_dictionary.column_flags = fakeFlags;
        dbc_dictionary.column_value = fakeValue;
    }
    void TearDown() override {
        dbc_dictionary = saved_;
        Roles::TearDown();
    }
    DbcDictionary saved_{};
};

TEST_F(RolesWithDictionary, ConditionsAreEvaluatedOnTheRow) {
    // The broken D condition has the same key as the W condition. It may neither grant delete nor
    // stop the search from reaching W.
    role("d", "d\npxcus010:*:W:ccty = \"NL\"\npxcus010:*:R\npxcus010.crlm:*:W:$$ > 5\npxcus010:*:D:bad ((\n");
    ASSERT_EQ(load("d"), 0) << log_;
    roleT *d = rpl_get_role(ROLE_TYPE_TABLE, ROLE_FIRST);
    EXPECT_EQ(get_row_perm_from_role(d, "pxcus010", 1, "NL\x09"), PERM_WRITE);
    EXPECT_EQ(get_row_perm_from_role(d, "pxcus010", 1, "BE\x09"), PERM_READ);  // the next level decides
    // In a field entry $$ stands for the column's own value: the third byte 9 is above 5 and
    // grants write, while 1 is not and leaves no right on the field.
    EXPECT_EQ(get_field_perm_from_role(d, "pxcus010", "pxcus010.crlm", 1, "NL\x09"), PERM_WRITE);
    EXPECT_EQ(get_field_perm_from_role(d, "pxcus010", "pxcus010.crlm", 1, "NL\x01"), PERM_NO_FIELD);
    EXPECT_EQ(check_action_allowed("pxcus010", "NL\x09", 101, 1, 1), 0);
    EXPECT_EQ(check_action_allowed("pxcus010", "BE\x09", 101, 1, 1), -1);
}

TEST_F(RolesWithDictionary, ACdfColumnInAConditionFails) {
    role("e", "e\npxcus010:*:W:memo = \"x\"\n");
    // Unlike a syntax error, a condition on a CDF column makes the whole load fail.
    EXPECT_EQ(load("e"), -1);
    EXPECT_EQ(kfx_errno, 217);
    EXPECT_NE(log_.find("data permission on column 'pxcus010.memo' (CDF) is not supported."), std::string::npos)
        << log_;
}

TEST_F(RolesWithDictionary, FieldPermissionsNeedAKnownColumn) {
    role("f", "f\npxcus010.nosuch:*:R\n");
    EXPECT_EQ(load("f"), -1);
    EXPECT_NE(log_.find("Permission for unknown column nosuch in table pxcus010"), std::string::npos) << log_;
}

TEST_F(RolesWithDictionary, AFieldPermissionOnACdfColumnFails) {
    role("g", "g\npxcus010.memo:*:R\n");
    EXPECT_EQ(load("g"), -1);
    EXPECT_NE(log_.find("field permission on column 'pxcus010.memo' (CDF) is not supported."), std::string::npos)
        << log_;
}

}  // namespace

namespace {

TEST_F(Roles, TheTablePermissionIsTheLargestOverTheRoles) {
    role("a", "a\npxcus010:*:R\n");
    role("b", "b\npxcus010:*:D\n");
    ASSERT_EQ(load("a:b"), 0) << log_;
    // Role a gives read and role b delete, and the larger one counts, whatever the order of the
    // roles.
    EXPECT_EQ(kfx_table_permission("pxcus010", 3, 3, nullptr), PERM_DELETE);
    EXPECT_EQ(kfx_table_permission("pxord400", 3, 3, nullptr), PERM_NONE);
}

TEST_F(Roles, AMappedCompanyNeedsTheRightInBothCompanies) {
    role("m", "m\npxcus010:001:D\n");
    ASSERT_EQ(load("m"), 0) << log_;
    // The two numbers are both companies to be checked. With 1 and 1 the delete right stands; with
    // 5 and 1 the missing right of company 5 wins.
    EXPECT_EQ(kfx_table_permission("pxcus010", 1, 1, nullptr), PERM_DELETE);
    EXPECT_EQ(kfx_table_permission("pxcus010", 5, 1, nullptr), PERM_NONE);  // company 5 has none
}

TEST_F(Roles, AConditionalEntryAnswersThatItNeedsARow) {
    role("c", "c\npxcus010:*:W:x = 1\n");
    ASSERT_EQ(load("c"), 0) << log_;
    EXPECT_EQ(kfx_table_permission("pxcus010", 1, 1, nullptr), PERM_NEEDS_ROW);
}

TEST_F(RolesWithDictionary, AWriteFieldEntryInTheFirstRoleEndsTheWalk) {
    role("f", "f\npxcus010.ccty:*:W\n");
    role("g", "g\npxcus010.ccty:*:D\npxcus010.crlm:*:R\n");
    // The order of the list matters here, unlike for table permissions: f grants write on ccty and
    // g's higher delete is not reached. For crlm f has no entry, so the walk goes on to g and
    // finds read; memo is in neither role.
    ASSERT_EQ(load("f:g"), 0) << log_;
    EXPECT_EQ(kfx_field_permission("pxcus010", "pxcus010.ccty", 1, nullptr), PERM_WRITE);
    EXPECT_EQ(kfx_field_permission("pxcus010", "pxcus010.crlm", 1, nullptr), PERM_READ);
    EXPECT_EQ(kfx_field_permission("pxcus010", "pxcus010.memo", 1, nullptr), PERM_NO_FIELD);
}

}  // namespace
