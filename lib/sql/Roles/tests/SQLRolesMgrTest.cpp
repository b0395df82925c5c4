// Role conditions: the table permission levels, condition entries that allow and deny, the
// super user, users without roles, cached failures, and the condition language's texts.
#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "al_1/user_info.h"
#include "dbc/kfx_perm.h"
#include "sql/Exception/SQLException.h"
#include "sql/Logger/tests/SQLTraceCapture.h"
#include "sql/Parameter/SQLIntegerParameter.h"
#include "sql/Roles/SQLRolesMgr.h"
#include "sql/RowSource/SC/SQLRSSCSearchCond.h"
#include "sql/RowSource/SQLRSPrepareContext.h"
#include "sql/Statement/SQLStatementExecContext.h"
#include "sql/Schema/tests/SQLDictionaryDouble.h"

namespace {

// Builds roles and permission entries for one three-column table and compares the resulting
// conditions, by their log text, with the expected ones. The Roles fixture owns the roles, their
// names and the entries, and its condition() turns each outcome into a string; RolesRunTime does
// the same for the run-time form. The cache, the roles and user_info belong to the process, so a
// test that changes roles after a request has to call SQLRolesMgrExit before it asks again, and
// loops remove their role after each case.
const SQLDDColumn colA{"a", 1, 4, 1, 0, 0, nullptr};
const SQLDDColumn colB{"b", 6, 10, 1, 0, 4, nullptr};
const SQLDDColumn colMl{"ml", 6, 31, 1, 0x200, 14, nullptr};
const SQLDDColumn *const cols[] = {&colA, &colB, &colMl};
// The position in cols is the second number of a ColumnRef in the traces: a is (0,0) and b is
// (0,1).
const SQLDDTable table{"pxtab010", cols, 3, {nullptr, nullptr}, nullptr};

class Roles : public testing::Test {
public:
    Roles() {
        dictionary.Table(table);
        savedType = user_info.usertype;
        // Any type but 'S' makes the roles count. The cache is emptied next because an earlier
        // test may have left an answer for the same table and company.
        user_info.usertype = 'U';
        SQLRolesMgrExit();
    }
    ~Roles() override {
        // The roles go before the entries they refer to; the entries were created by this fixture
        // and are deleted by it.
        for (roleT *role : roles) rpl_destroy_role(role, nullptr);
        for (kfx_perm_entry *entry : entries) delete entry;
        user_info.usertype = savedType;
        SQLRolesMgrExit();
    }
    // Role names stay registered for the process, so each role gets a number of its own.
    roleT *role(const std::string &name) {
        static int serial = 0;
        names.push_back(name + "_" + std::to_string(++serial));
        roleT *made = nullptr;
        EXPECT_EQ(rpl_new_role(ROLE_TYPE_TABLE, names.back().c_str(), &made), 1);
        roles.push_back(made);
        return made;
    }
    // An entry of the level's key for the table in company 1; condition entries chain.
    void entry(roleT *r, int level, int bits, const char *condition = nullptr) {
        const char *key = convert_name_for_level("pxtab010", 1, level);
        // The entry keeps the pointer to the condition text, so the text has to outlive the use of
        // the role.
        auto *e = new kfx_perm_entry{nullptr, nullptr, static_cast<uint8_t>(bits),
                                     false,   nullptr, const_cast<char *>(condition)};
        entries.push_back(e);
        // A key has one registered entry, and later ones are linked in right behind it. Adding A,
        // B and C gives the chain A, C, B.
        if (auto *first = static_cast<kfx_perm_entry *>(rpl_get_perm_from_role(r, key))) {
            e->next = first->next;
            first->next = e;
        } else {
            rpl_add_perm(r, key, e);
        }
    }
    // The condition's trace, "none" for every row, or the SQLSTATE and message of the failure.
    std::string condition(int compnr = 1) {
        try {
            const SQLVTSCSearchCond *found = SQLRolesMgr::GetSearchCondition(&language, "pxtab010", compnr);
            if (!found) return "none";
            // Blanks and line ends are dropped, those inside string constants included, so
            // expected traces are written without them. Failure messages keep theirs.
            std::string text = SQLCapturedTrace(SQLLogger::Always, [found] { found->Log(); });
            std::string squeezed;
            for (char c : text)
                if (c != ' ' && c != '\n') squeezed += c;
            return squeezed;
        } catch (const SQLException &e) {
            return std::string(e.GetSQLState()) + " " + e.GetMessageText()->GetString();
        }
    }

    SQLDictionaryDouble dictionary;
    SQLLanguageParameter language;
    std::vector<roleT *> roles;
    // A list leaves its strings in place when it grows; a vector could move them and break those
    // pointers.
    std::list<std::string> names;  // the roles keep pointers to their names
    std::vector<kfx_perm_entry *> entries;
    char savedType;
};

const std::string kFalse = "Comparison((IntegerConst(1))=(IntegerConst(0)))";

TEST_F(Roles, SuperUserIsNeverRestricted) {
    user_info.usertype = 'S';
    entry(role("r"), 8, 1);
    EXPECT_EQ(condition(), "none");
    EXPECT_TRUE(SQLRolesMgr::ReadSetEqualsUpdateSet("pxtab010", 1, 1));
    EXPECT_TRUE(SQLRolesMgr::ReadSetEqualsDeleteSet("pxtab010", 1, 1));
}

TEST_F(Roles, NoRolesAndNoAccessReadNothing) {
    EXPECT_EQ(condition(), kFalse);
    // Without this the answer for no roles would be served again and the role without entries
    // never examined.
    SQLRolesMgrExit();
    role("empty");
    EXPECT_EQ(condition(), kFalse);
}

// Tries a single entry at each of the eight table levels: bits 2 give every row, bits 1 none.
TEST_F(Roles, EachTableLevelAllowsAndDenies) {
    for (int level = 7; level <= 14; ++level) {
        for (int bits : {2, 1}) {
            SCOPED_TRACE(std::to_string(level) + "/" + std::to_string(bits));
            SQLRolesMgrExit();
            roleT *r = role("level");
            entry(r, level, bits);
            EXPECT_EQ(condition(), bits == 1 ? kFalse : "none");
            // The role also leaves the vector, or the destructor would destroy it a second time.
            rpl_destroy_role(r, nullptr);
            roles.pop_back();
        }
    }
}

// The search stops at level 7, so the read right at level 14 is never reached.
TEST_F(Roles, TheMostSpecificTableLevelDecides) {
    roleT *r = role("r");
    entry(r, 7, 1);   // this company: no access
    entry(r, 14, 2);  // everything: read
    EXPECT_EQ(condition(), kFalse);
}

// Pins how table access, level 6 and level 5 combine. A deny without table access has no rows to
// take away from, so the result stays 1 = 0.
TEST_F(Roles, ConditionEntriesAllowAndDeny) {
    struct Case {
        const char *name;
        std::function<void(Roles &, roleT *)> entries;
        std::string expected;
    } cases[] = {
        {"allow in company, no table access", [](Roles &t, roleT *r) { t.entry(r, 5, 2, "a = 1"); },
         "Comparison((ColumnRef(0,0))=(IntegerConst(1)))"},
        {"allow everywhere, no table access", [](Roles &t, roleT *r) { t.entry(r, 6, 2, "a = 2"); },
         "Comparison((ColumnRef(0,0))=(IntegerConst(2)))"},
        {"deny only, no table access", [](Roles &t, roleT *r) { t.entry(r, 5, 1, "a = 1"); }, kFalse},
        {"deny in company with table access",
         [](Roles &t, roleT *r) {
             // Table access alone gives a null condition, so joining it with the negated entry
             // leaves just the negation.
             t.entry(r, 8, 2);
             t.entry(r, 5, 1, "a = 1");
         },
         "Not(Comparison((ColumnRef(0,0))=(IntegerConst(1))))"},
        {"deny A, allow B everywhere with table access",
         [](Roles &t, roleT *r) {
             t.entry(r, 8, 2);
             t.entry(r, 6, 1, "a = 1");
             t.entry(r, 6, 2, "a = 2");
         },
         "Or(Comparison((ColumnRef(0,0))=(IntegerConst(2))),Not(Comparison((ColumnRef(0,0))=(IntegerConst(1)))))"},
        {"allow everywhere only, table access",
         [](Roles &t, roleT *r) {
             // Nothing is denied, so the allow entry can't add rows and must not restrict them
             // either.
             t.entry(r, 8, 2);
             t.entry(r, 6, 2, "a = 2");
         },
         "none"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SQLRolesMgrExit();
        roleT *r = role("case");
        c.entries(*this, r);
        EXPECT_EQ(condition(), c.expected);
        rpl_destroy_role(r, nullptr);
        roles.pop_back();
    }
}

// Looks only for the parts of the OR, so the test does not depend on the order in which the roles
// are visited.
TEST_F(Roles, RolesCombine) {
    entry(role("first"), 5, 2, "a = 1");
    entry(role("second"), 5, 2, "a = 2");
    std::string both = condition();
    EXPECT_NE(both.find("Or("), std::string::npos) << both;
    EXPECT_NE(both.find("IntegerConst(1)"), std::string::npos) << both;
    EXPECT_NE(both.find("IntegerConst(2)"), std::string::npos) << both;
    SQLRolesMgrExit();
    entry(role("open"), 8, 2);
    EXPECT_EQ(condition(), "none");  // one role that grants every row wins
}

TEST_F(Roles, FailuresAreCachedWithTheRoleName) {
    entry(role("broken"), 5, 2, "zz = 1");
    int before = SQLRolesMgr::Computations();
    const std::string expected = "QR002 Syntax error in role '" + names.back() + "': Table pxtab010 has no column 'zz'";
    EXPECT_EQ(condition(), expected);
    // The second failure comes from the cache with the same state and message; the counter below
    // rises only once.
    EXPECT_EQ(condition(), expected);
    EXPECT_EQ(SQLRolesMgr::Computations(), before + 1);
    // The company is part of the cache key. The answer itself does not matter here, only that it
    // is computed.
    condition(2);  // another company computes again
    EXPECT_EQ(SQLRolesMgr::Computations(), before + 2);
}

// A statement's data-language flag only ever gains what the condition reads: a flag the
// caller had set survives, and a condition computed under a set flag is cached for what it
// reads itself.
TEST_F(Roles, TheDataLanguageFlagKeepsWhatTheCallerHad) {
    struct Case {
        const char *text;
        bool callerHad;
        bool after;
    } cases[] = {
        {"a = 1", true, true},
        {"a = 1", false, false},
        {"ml = 'x'", false, true},
        {"ml = 'x'", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.callerHad ? " set" : " clear"));
        SQLRolesMgrExit();
        roleT *r = role("lang");
        entry(r, 5, 2, c.text);
        // The first pass stores the answer and the second reads it back. The flag is set or
        // cleared anew before each, so both start alike.
        for (const char *pass : {"computed", "cached"}) {
            SCOPED_TRACE(pass);
            if (c.callerHad)
                language.SetUsageIndicator();
            else
                language.ClearUsageIndicator();
            EXPECT_NE(condition(), "none");
            EXPECT_EQ(language.GetUsageIndicator(), c.after);
        }
        // The cached answer says what the condition reads, whatever the first caller had.
        language.ClearUsageIndicator();
        condition();
        // Only the ml texts may set the flag. Had the cache stored the caller's flag with a = 1,
        // it would show up here.
        EXPECT_EQ(language.GetUsageIndicator(), std::string(c.text) != "a = 1");
        rpl_destroy_role(r, nullptr);
        roles.pop_back();
    }
}

// Looks for a piece of the trace or message that each text gives. The first text shows that AND
// binds tighter than OR; a = -1 takes a signed literal while -a is refused, and 1.E5 is a number
// while 1E5 breaks off at E5.
TEST_F(Roles, ConditionTexts) {
    // With 2100 characters the literal exceeds kSQLRoleLiteralMax (2047), so it fails as a token
    // and is not cut short.
    std::string longText = "b = '" + std::string(2100, 'x') + "'";
    struct Case {
        std::string text;
        std::string expected;   // a piece of the result
        std::string tail = "";  // of a failure: the message after the role name
    } cases[] = {
        {"a = 1 OR a = 2 AND a = 3", "Or(Comparison((ColumnRef(0,0))=(IntegerConst(1))),And("},
        {"a - 1 = 0", "Subtract"},
        {"a = -1", "IntegerConst(-1)"},
        {"b = 'it''s'", "StringConst"},
        {"b = \"a\"", "StringConst"},
        {"a = 1.E5", "RealConst"},
        {"-a = 1", "QR000", "': Unexpected token 'a'"},
        {"a = 1E5", "QR000", "': Unexpected token 'E5'"},
        {"a = 1\r", "QR000", "': Unexpected token '\r'"},
        {"a = 1 OR", "QR000", "': Unexpected end of condition"},
        {"", "QR000", "': Unexpected end of condition"},
        {"a = 99999999999", "QR001", "': Integer literal 99999999999 is out of range"},
        // A condition that parses but does not type.
        {"b = 1", "QR003", "': Incompatible types for comparison operator '='"},
        // Characters outside ASCII: a byte above 0x7F is a token, never the end of the text,
        // and a four-byte character (UTF-T form, classic form with ASCII bytes) is named whole.
        {"a = 1 \xe4", "QR000", "': Unexpected token '\xe4'"},
        {"a = 1 \x9b\xbc\x81\xe4", "QR000", "': Unexpected token '\x9b\xbc\x81\xe4'"},
        {"a\x9b\xbc\x81\xe4 = 1", "QR000", "': Unexpected token '\x9b\xbc\x81\xe4'"},
        {"a = 1 OR \x9b!'% = 2", "QR000", "': Unexpected token '\x9b!'%'"},
        // Inside quotes a four-byte character is one, whatever its bytes.
        {"b = '\x9b!'%' OR b = \"\x9b!\"%\"",
         "(StringConst(\x9b!'%))),Comparison((ColumnRef(0,1))=(StringConst(\x9b!\"%)))"},
        {longText, "QR000", "': Unexpected token '"},
        {"a = 1", "Comparison((ColumnRef(0,0))=(IntegerConst(1)))"},  // after the failures
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        SQLRolesMgrExit();
        roleT *r = role("r");
        entry(r, 5, 2, c.text.c_str());
        std::string result = condition();
        EXPECT_NE(result.find(c.expected), std::string::npos) << result.substr(0, 200);
        // An empty tail is found in any string, so this line tests only the cases that give one.
        EXPECT_NE(result.find(c.tail), std::string::npos) << result.substr(0, 200);
        rpl_destroy_role(r, nullptr);
        roles.pop_back();
    }
}

// Bits 2 lie below both limits, 8 only below the delete limit 16, and 16 below neither; bits 1 let
// nothing be read, so both answers are true. The cache plays no part, so it is not cleared between
// cases.
TEST_F(Roles, ReadSetAgainstUpdateAndDeleteSets) {
    struct Case {
        int level, bits;
        bool update, remove;
    } cases[] = {{8, 2, false, false}, {8, 8, true, false}, {8, 16, true, true}, {7, 1, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        roleT *r = role("rw");
        entry(r, c.level, c.bits);
        EXPECT_EQ(SQLRolesMgr::ReadSetEqualsUpdateSet("pxtab010", 1, 1), c.update);
        EXPECT_EQ(SQLRolesMgr::ReadSetEqualsDeleteSet("pxtab010", 1, 1), c.remove);
        rpl_destroy_role(r, nullptr);
        roles.pop_back();
    }
    roleT *deferring = role("deferring");
    entry(deferring, 7, 0x40);  // defers to the next level
    entry(deferring, 8, 2);
    // Level 7 is passed over and level 8 decides with bits 2, which lie below the update limit 4.
    EXPECT_FALSE(SQLRolesMgr::ReadSetEqualsUpdateSet("pxtab010", 1, 1));
    entry(role("conditional"), 5, 8, "a = 1");
    EXPECT_FALSE(SQLRolesMgr::ReadSetEqualsDeleteSet("pxtab010", 1, 1));
}

}  // namespace

// The run-time form of a role's condition: a new condition per execution tree, none for
// every row, and cached failures raised again.
class RolesRunTime : public Roles {
public:
    // Takes ownership of the condition and deletes it once it has been logged.
    std::string runTime(SQLRSSCSearchCond *made) {
        if (!made) return "none";
        std::unique_ptr<SQLRSSCSearchCond> owned(made);
        std::string text = SQLCapturedTrace(SQLLogger::Always, [&owned] { owned->Log(); });
        std::string squeezed;
        for (char c : text)
            if (c != ' ' && c != '\n') squeezed += c;
        return squeezed;
    }
    SQLRSSCSearchCond *get(int compnr = 1) {
        return SQLRolesMgr::GetCondition(&language, "pxtab010", compnr, &context);
    }
    SQLStatementExecContext context{0x3D0, 0, 1};
};

TEST_F(RolesRunTime, NoAccessReadsNothingAndSuperUserEverything) {
    // No role exists, so this is the run-time form of 1 = 0 and not null, which would mean every
    // row.
    std::unique_ptr<SQLRSSCSearchCond> none(get());
    ASSERT_NE(none, nullptr);
    SQLRSPrepareContext prepare;
    none->Prepare(&prepare);
    EXPECT_EQ(none->Evaluate(), TV_FALSE);
    user_info.usertype = 'S';
    // The user type is not part of the cache key, so without this the super user would still be
    // served the cached 1 = 0.
    SQLRolesMgrExit();
    EXPECT_EQ(get(), nullptr);
}

TEST_F(RolesRunTime, ConditionsBecomeRunTimeConditions) {
    struct Case {
        const char *text;
        std::string expected;
    } cases[] = {
        {"a = 1",
         "ComparisonColumnRef(0,0,ColumnDescriptor(\"a\",JSQL_INTEGER,length=4,depth=1))EQUALIntegerConst(Int:1)"},
        {"a >= 2 AND a <> 5",
         "And(ComparisonColumnRef(0,0,ColumnDescriptor(\"a\",JSQL_INTEGER,length=4,depth=1))GREATER_THAN_OR_"
         "EQUALIntegerConst(Int:2)ComparisonColumnRef(0,0,ColumnDescriptor(\"a\",JSQL_INTEGER,length=4,depth=1))NOT_"
         "EQUALIntegerConst(Int:5))"},
        {"a < 0 OR a > 9",
         "Or(ComparisonColumnRef(0,0,ColumnDescriptor(\"a\",JSQL_INTEGER,length=4,depth=1))LESS_THANIntegerConst(Int:0)"
         "ComparisonColumnRef(0,0,ColumnDescriptor(\"a\",JSQL_INTEGER,length=4,depth=1))GREATER_THANIntegerConst(Int:9)"
         ")"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SQLRolesMgrExit();
        roleT *r = role("case");
        entry(r, 5, 2, c.text);
        EXPECT_EQ(runTime(get()), c.expected);
        // Every tree gets a condition of its own from the one cached condition.
        int before = SQLRolesMgr::Computations();
        // runTime has already deleted the first condition, so an equal second one shows that the
        // cached source was left intact.
        EXPECT_EQ(runTime(get()), c.expected);
        EXPECT_EQ(SQLRolesMgr::Computations(), before);
        rpl_destroy_role(r, nullptr);
        roles.pop_back();
    }
}

TEST_F(RolesRunTime, TwoRolesGiveTheOrAndFailuresRepeat) {
    entry(role("first"), 5, 2, "a = 1");
    entry(role("second"), 5, 2, "a = 2");
    std::string both = runTime(get());
    // A search from position 0 backwards matches only at the start, so the OR must be the
    // outermost node.
    EXPECT_EQ(both.rfind("Or(", 0), 0u) << both;
    SQLRolesMgrExit();
    // The two earlier roles are still there, but both restrict, so neither ends the walk before
    // the broken role is parsed.
    entry(role("broken"), 5, 2, "zz = 1");
    // The first round computes the failure and the second gets it from the cache.
    for (int i = 0; i < 2; ++i) {
        try {
            delete get();
            ADD_FAILURE() << "no failure";
        } catch (const SQLException &e) {
            EXPECT_STREQ(e.GetSQLState(), "QR002");
        }
    }
}
