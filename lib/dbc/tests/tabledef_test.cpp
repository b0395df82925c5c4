// Table definitions: entries, companies, copies and alternatives, arguments, read drivers,
// the audit copy, and the messages of bad lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "al_1/kfx_errno.h"
#include "al_1/stream_seams.h"
#include "dbc/auditcols.h"
#include "dbc/tabledef.h"
#include "child_exit.h"
#include "dbc_fixture.h"

namespace {

class Tabledef : public DbcFixture {
protected:
    void file(const std::string &text) { write("lib/tabledef6.2", text); }
    // "name(arguments)|alt..." per copy, copies joined by " & ".
    std::string servers(const char *table, int compnr) {
        table_servers out{};
        testing::internal::CaptureStderr();
        int result = client_get_tabledef(table, compnr, &out);
        log_ = testing::internal::GetCapturedStderr();
        // A failed lookup is rendered from kfx_errno alone, and out is not looked at. The capture
        // has already ended here, so both ways out leave stderr restored.
        if (result != 0) return "error " + std::to_string(kfx_errno);
        std::string text;
        for (int i = 0; i < out.count; ++i) {
            if (i) text += " & ";
            // Each copy is the head of a chain of alternatives linked through alternative. The
            // head gets no bar in front, so two copies of which the first has two alternatives
            // read as "x|y & z".
            for (server_spec *a = out.servers[i]; a != nullptr; a = a->alternative) {
                if (a != out.servers[i]) text += "|";
                // A driver without arguments may carry a null pointer, which std::string must not
                // be built from; it is shown as empty parentheses.
                std::string driverArgs = a->driverArgs->driverArgs != nullptr ? a->driverArgs->driverArgs : "";
                // Arguments are held in one string with byte 1 between them. Showing that byte as
                // a semicolon keeps it apart from a comma inside an argument: (a,'b,c') becomes
                // a;b,c.
                for (char &c : driverArgs)
                    if (c == '\x01') c = ';';
                text += std::string(a->driverArgs->name) + "(" + driverArgs + ")";
                if (a->driverArgs->flags & SERV_READ_DRIVER) text += "+";
            }
        }
        return text;
    }
    // Stderr of the latest lookup only; the next call of servers() replaces it.
    std::string log_;
};

TEST_F(Tabledef, EntriesCompaniesCopiesAndArguments) {
    // The first line that fits wins. Table pxcus010 in company 100 fits the pxcus line, so the
    // more exact db2 line after it is not used.
    file(
        "# sample\n\npxcus:*:oracle8(dbA)\npxcus010:100:db2(dbB)\npxord:100,200:oracle(x)|mysql(y)&db2(z)\n"
        "tfitm001::oracle8+(a,'b,c')\n*:100,*:msqlite(db=/x)\n");
    // Company 300 is not in 100,200 and falls through to the last line, while -1 takes the pxord
    // line whatever companies it lists. The empty company field of tfitm001 accepts company 7.
    struct Case {
        const char *table;
        int compnr;
        const char *expected;
    } cases[] = {
        {"pxcus010", 100, "oracle8(dbA)"},   {"pxord001", 100, "oracle(x)|mysql(y) & db2(z)"},
        {"pxord001", 300, "msqlite(db=/x)"}, {"pxord001", -1, "oracle(x)|mysql(y) & db2(z)"},
        {"tfitm001", 7, "oracle8(a;b,c)+"},  {"zzzzz001", 5, "msqlite(db=/x)"},
    };
    for (const Case &c : cases) EXPECT_EQ(servers(c.table, c.compnr), c.expected) << c.table << " " << c.compnr;
    table_servers a{}, b{};
    ASSERT_EQ(client_get_tabledef("pxord001", 100, &a), 0);
    // Another table and another company than in the first lookup, but both fit the same pxord
    // line, which the next checks rely on.
    ASSERT_EQ(client_get_tabledef("pxord002", 200, &b), 0);
    EXPECT_EQ(a.servers[0]->driverArgs, b.servers[0]->driverArgs);  // one record per definition
    EXPECT_EQ(compare_single_spec(a.servers[0], b.servers[0]), 0);
    // Two copies of one table are different servers, oracle(x) and db2(z), and compare as 1; equal
    // ones compare as 0.
    EXPECT_EQ(compare_single_spec(a.servers[0], a.servers[1]), 1);
    EXPECT_EQ(server_kfx_type(a.servers[0]->driverArgs) & SERV_TYPE_MASK, SERV_TYPE_RDBMS);
}

TEST_F(Tabledef, FixedAndReadDrivers) {
    // The pxcus line covers every company and comes first, so pxcus010 has one fixed driver in
    // spite of the db2 line. For tfitm the plus sign makes the second copy, db2, the read driver.
    file("pxcus:*:oracle8(dbA)\npxcus010:100:db2(dbB)\ntfitm:*:oracle(a)&db2+(b)\n");
    server_spec *fixed = table_fixed_driver("pxcus010");
    ASSERT_NE(fixed, nullptr);
    EXPECT_STREQ(fixed->driverArgs->name, "oracle8");
    EXPECT_STREQ(get_dbc_read_driver("tfitm001", 3)->name, "db2");
    // The read driver is one of the copies of tfitm001, hence 1; pxcus001 is served by oracle8
    // alone, hence 0.
    EXPECT_EQ(table_in_driver("tfitm001", get_dbc_read_driver("tfitm001", 3)), 1);
    EXPECT_EQ(table_in_driver("pxcus001", get_dbc_read_driver("tfitm001", 3)), 0);
}

// The table definitions of the host nested.invalid, served from the fixture's nested/lib.
std::string g_nestedFile;
// Answers for one host only: the 15 characters compared include the exclamation mark, so a longer
// host name with the same start does not match. Other hosts fail with ENOENT, which is how
// unread.invalid becomes unreadable. The path after the host is ignored and the file named by
// g_nestedFile is opened.
Stream *openNested(const char *candidate, const char *, const char *mode, int) {
    if (std::strncmp(candidate, "nested.invalid!", 15) != 0) {
        errno = ENOENT;
        return nullptr;
    }
    return sopen(g_nestedFile.c_str(), mode);
}

class NestedTabledef : public Tabledef {
protected:
    void SetUp() override {
        Tabledef::SetUp();
        remote_.open = openNested;
        // Kept in a global because openNested is a plain function and has no access to the
        // fixture.
        g_nestedFile = root() + "/nested/lib/tabledef6.2";
        // The previous table of operations is saved before the switch so that TearDown can put it
        // back.
        saved_ = stream_remote_ops;
        stream_remote_ops = &remote_;
    }
    void TearDown() override {
        // stream_remote_ops points into this fixture object, so it must be put back before the
        // object is destroyed.
        stream_remote_ops = saved_;
        Tabledef::TearDown();
    }
    void nested(const std::string &text) { write("nested/lib/tabledef6.2", text); }
    // Gives only the driver's name, without arguments, or "none" when no single driver is fixed
    // for the table.
    std::string fixedDriver(const char *table) {
        testing::internal::CaptureStderr();
        server_spec *fixed = table_fixed_driver(table);
        log_ = testing::internal::GetCapturedStderr();
        return fixed != nullptr ? fixed->driverArgs->name : "none";
    }
    StreamRemoteOps remote_{};
    const StreamRemoteOps *saved_ = nullptr;
};

TEST_F(NestedTabledef, TheFixedDriverOfAHostIsChosenInItsDefinitions) {
    // own is the local file and nested the host's file. In the third case company 100 gets msqlite
    // and the others db2, so no driver holds for every company and the answer is "none". In the
    // last case the name has no host prefix, because the local alternative was taken.
    const struct {
        const char *name, *own, *nested, *fixed;
    } cases[] = {
        {"one driver for every company", "tfcus:*:nested.invalid\n", "tfcus:*:msqlite(a)\n", "nested.invalid!msqlite"},
        {"the read driver of the host's copies", "tfcus:*:nested.invalid\n", "tfcus:*:db2(a)&msqlite+(b)\n",
         "nested.invalid!msqlite"},
        {"the host's entries disagree", "tfcus:*:nested.invalid\n", "tfcus001:100:msqlite(a)\ntfcus:*:db2(b)\n",
         "none"},
        {"a host inside the host's definitions is not followed", "tfcus:*:nested.invalid\n",
         "tfcus:*:further.invalid\n", "none"},
        {"a host that cannot be read gives way to the next alternative", "tfcus:*:unread.invalid|msqlite(b)\n", "",
         "msqlite"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh process, or the second one would still see the definitions of
        // the first.
        pid_t child = fork();
        if (child == 0) {
            // The definitions are read once per process.
            file(c.own);
            nested(c.nested);
            std::string got = fixedDriver("tfcus001");
            if (got != c.fixed) std::fprintf(stderr, "got %s\n%s", got.c_str(), log_.c_str());
            // The exit status carries the verdict, since a failed expectation in the child would
            // not reach the parent's results. _exit also keeps the child from running TearDown and
            // the remaining tests.
            _exit(got == c.fixed ? 0 : 1);
        }
        EXPECT_EQ(zamo_test::exitStatusWithin(child, 30), 0);
    }
}

TEST_F(Tabledef, UserListsChooseEntries) {
    std::strcpy(user_info.user_name, "uclerk");
    // The user uclerk is not in the first list, so that line is passed over. The second line fits
    // and comes before the one open to all users.
    file("{uadmin,root}tfcus:*:oracle(admin)\n{uclerk}tfcus:*:oracle(clerk)\ntfcus:*:oracle(all)\n");
    EXPECT_EQ(servers("tfcus001", 1), "oracle(clerk)");
}

TEST_F(Tabledef, ALineWithoutItsColonsEndsTheParse) {
    // A line without its second colon ends the parse there for every later lookup.
    file("tfcus:*:oracle(a)\nbroken: line\n*:*:db2(b)\n");
    EXPECT_EQ(servers("zzzzz001", 5), "error 505");
    // The message joins table and company, with the company padded to three digits: zzzzz001 and
    // 5.
    EXPECT_NE(log_.find("no server defined for 'zzzzz001005', cannot start driver"), std::string::npos) << log_;
    EXPECT_EQ(servers("tfcus001", 5), "oracle(a)");
    EXPECT_EQ(servers("zzzzz001", 6), "error 505");
}

TEST_F(Tabledef, AHostPrefixWithAnUnknownTypeFails) {
    // The type is judged by the part after the exclamation mark, but the message quotes the whole
    // name with its host.
    file("tfcus:*:hostx!foo\n");
    EXPECT_EQ(servers("tfcus001", 5), "error 505");
    EXPECT_NE(log_.find("Unknown driver type: hostx!foo"), std::string::npos) << log_;
}

TEST_F(Tabledef, AHostWhoseDefinitionsCannotBeReadFails) {
    // An unreadable host fails the lookup only when it stands alone. With a local alternative the
    // lookup succeeds, and the host stays in the result as first choice.
    file("tfcus:*:otherhost.invalid\ntfitm:*:otherhost.invalid|msqlite(b)\n");
    EXPECT_EQ(servers("tfcus001", 5), "error 505");
    EXPECT_NE(log_.find("could not read tabledef for ttfcus001005"), std::string::npos) << log_;
    EXPECT_EQ(servers("tfitm001", 5), "otherhost.invalid()|msqlite(b)");
}

TEST_F(Tabledef, AMissingFileFailsEveryLookup) {
    // No definitions are written here, so the log holds both the open error and the message for
    // the table.
    EXPECT_EQ(servers("tfcus001", 5), "error 505");
    EXPECT_NE(log_.find("lib/tabledef6.2 open error"), std::string::npos) << log_;
    EXPECT_NE(log_.find("could not read tabledef for ttfcus001005"), std::string::npos) << log_;
}

TEST_F(Tabledef, ARemoteDriverDefinitionKeepsItsHost) {
    file("tfcus:*:nosuchhost.invalid!db2(x)\n");
    table_servers out{};
    ASSERT_EQ(client_get_tabledef("tfcus001", 1, &out), 0);
    // The host stays part of the driver name, and a flag marks its presence.
    EXPECT_STREQ(out.servers[0]->driverArgs->name, "nosuchhost.invalid!db2");
    EXPECT_TRUE(out.servers[0]->driverArgs->flags & SERV_HAS_HOST);
}

TEST_F(Tabledef, AuditCopyFromTheEntryAndFromAuditColumns) {
    // The Y in the fourth field adds an audit copy behind the regular ones. Table kqaud110 gets
    // none although its line has the same Y.
    file("tfcus:*:msqlite(a):Y\nkqaud:*:msqlite(a):Y\n");
    EXPECT_EQ(servers("tfcus001", 1), "msqlite(a) & audit()");
    EXPECT_EQ(servers("kqaud110", 1), "msqlite(a)");
}

TEST_F(Tabledef, AuditHostsGiveTheAuditCopysHost) {
    // No line has the Y field here: the audit copy of tfcus001 comes from audit_cols, and its host
    // from the entry for companies 001 and 002. Table tfitm001 is not in audit_cols and keeps a
    // single copy.
    write("lib/audit_cols", "tfcus001:*:A\n");
    write("lib/audit_hosts", "001,002:nosuchaudit.invalid\n");
    ASSERT_EQ(audit_read_auditcols(), 0);
    file("tfcus:*:msqlite(a)\ntfitm:*:msqlite(a)\n");
    EXPECT_EQ(servers("tfcus001", 1), "msqlite(a) & nosuchaudit.invalid!audit()");
    EXPECT_EQ(servers("tfitm001", 1), "msqlite(a)");
    char hosts[64];
    ASSERT_EQ(get_audit_hosts("tfcus001", 1, hosts, sizeof hosts), 0);
    EXPECT_STREQ(hosts, "nosuchaudit.invalid");
}

TEST_F(Tabledef, BadAuditHostsFailTheLookup) {
    write("lib/audit_cols", "tfcus001:*:A\n");
    write("lib/audit_hosts", "001:a\n001:b\n");
    // Reading the audit columns still succeeds with the conflicting hosts; the conflict is
    // reported by the lookup, which then fails.
    ASSERT_EQ(audit_read_auditcols(), 0);
    file("tfcus:*:msqlite(a)\n");
    EXPECT_EQ(servers("tfcus001", 1), "error 505");
    EXPECT_NE(log_.find("Conflicting hostnames for compnr 001 (a and b)"), std::string::npos) << log_;
}

TEST_F(Tabledef, SpecifiedServerStandsForTheFile) {
    specify_server("msqlite(db=x)");
    testing::internal::CaptureStderr();
    // The first specification stays in force and the second is only reported. No file is written,
    // so the answer for an arbitrary table must come from the specification.
    specify_server("db2(y)");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Can't redefine server ('db2(y)' ignored)"), std::string::npos) << log;
    EXPECT_EQ(servers("anything", 3), "msqlite(db=x)");
}

}  // namespace
