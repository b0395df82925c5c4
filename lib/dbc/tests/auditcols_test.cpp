// The audit-columns file: good and bad lines, the lookups and the AUDITCOLS body.
#include <gtest/gtest.h>

#include <string>

#include "dbc/auditcols.h"
#include "dbc_fixture.h"

namespace {

// Fixture for tests that put their own audit_cols text under the installation's lib directory, let
// the reader parse it into one process-wide table and then question that table through the
// lookups. Because the table is not part of the fixture object, a test that loads twice calls
// audit_reset_auditcols in between.
class AuditCols : public DbcFixture {
protected:
    // Returns the reader's own result, 0 or -1 in these tests, and leaves what it printed on
    // stderr in log_, so a test can check both. Each call replaces the previous log.
    int readFile(const std::string &content) {
        write("lib/audit_cols", content);
        testing::internal::CaptureStderr();
        int result = audit_read_auditcols();
        log_ = testing::internal::GetCapturedStderr();
        return result;
    }
    std::string log_;
};

// A missing file counts as success, so the return value alone cannot tell it from an empty file;
// audit_using_auditcols makes that distinction.
TEST_F(AuditCols, NoFileIsNotConfigured) {
    EXPECT_EQ(audit_read_auditcols(), 0);
    EXPECT_FALSE(audit_using_auditcols());
}

// A file without entries still switches the feature on: the id is positive and a body can be sent.
// With no entry between them, the four id bytes are followed directly by the end byte.
TEST_F(AuditCols, CommentsOnlyGiveAnEmptyInitialisedTable) {
    ASSERT_EQ(readFile("# nothing\n\n#more\n"), 0);
    EXPECT_TRUE(audit_using_auditcols());
    EXPECT_GT(auditcols_config_id(), 0);
    Stream *body = sopenVariableByteArray("w", 64, 64);
    ASSERT_EQ(audit_send_auditcols(body), 0);
    std::string bytes = takeBytes(body);
    ASSERT_EQ(bytes.size(), 5u);  // the id and the end byte
    EXPECT_EQ(bytes[4], '\0');
}

// The column lookup answers with a level, 2 for an A line and 0 for no match, while the
// some-column lookup answers just 1 or 0. Company 200 is not in the list 000,100, so the table is
// not logged there.
TEST_F(AuditCols, ColumnsOfATableInListedCompanies) {
    ASSERT_EQ(readFile("pxord400:000,100:A:pric,qty\n"), 0);
    EXPECT_EQ(auditcols_column_is_logged("pxord400", 0, "pric"), 2);
    EXPECT_EQ(auditcols_column_is_logged("pxord400", 100, "qty"), 2);
    EXPECT_EQ(auditcols_column_is_logged("pxord400", 100, "name"), 0);
    EXPECT_EQ(auditcols_some_column_is_logged("pxord400", 0), 1);
    EXPECT_EQ(auditcols_some_column_is_logged("pxord400", 100), 1);
    EXPECT_EQ(auditcols_some_column_is_logged("pxord400", 200), 0);
}

// Entries of several widths can match one column, and the largest level is returned. For pxord400
// and pric, the pxord line and the C line give 1 but the A line gives 2, so the answer is 2.
// Company 5 of qqabc123 gets 1 from the qq line, and company 7 of zzabc123 gets 2 from the line
// for all tables.
TEST_F(AuditCols, ModuleAndPackageLevelsAndTheHighestWins) {
    ASSERT_EQ(readFile("pxord:*:C\npxord400:*:A:pric\npxord400:*:C:pric\nqq:005:C\n*:007:A\n"), 0);
    EXPECT_EQ(auditcols_column_is_logged("pxord999", 300, "anything"), 1);
    EXPECT_EQ(auditcols_column_is_logged("pxord400", 300, "pric"), 2);
    EXPECT_EQ(auditcols_column_is_logged("qqabc123", 5, "x"), 1);
    EXPECT_EQ(auditcols_column_is_logged("qqabc123", 6, "x"), 0);
    EXPECT_EQ(auditcols_column_is_logged("zzabc123", 7, "x"), 2);
    EXPECT_EQ(auditcols_some_column_is_logged("pxord123", 1), 1);
}

// The reader accepts the line and returns 0, yet neither spelling of the table finds it
// afterwards. Success from the reader therefore does not prove that an entry can be reached.
TEST_F(AuditCols, ACapitalFirstLetterIsNeverFound) {
    ASSERT_EQ(readFile("Pxord400:*:A\n"), 0);
    EXPECT_EQ(auditcols_some_column_is_logged("pxord400", 1), 0);
    EXPECT_EQ(auditcols_some_column_is_logged("Pxord400", 1), 0);
}

// Each bad line comes third, after a comment and a good line, which shows that comment lines count
// towards the reported number. An empty message means that only the general error is checked,
// since searching for an empty string always succeeds.
TEST_F(AuditCols, BadLinesFailWithTheirLineNumber) {
    struct Case {
        const char *line, *message;
    } cases[] = {
        {"pxord400:000:X", ""},
        {"pxord400:000:", ""},
        {"pxord400:000:AC", ""},
        {"pxord400::A", ""},
        {":000:A", ""},
        {"pxord400:000", ""},
        {"pxord400:000:A:a:b", ""},
        {"pxord400:10:A", "Warning company number '10' invalid"},
        {"pxord:*:C:pric", "Warning no columns allowed with partial table specification"},
        {"pxord4000:*:C", "Warning tablename 'pxord4000' invalid"},
        {"pxord400:*:C:toolongcol", "Warning columnname 'toolongcol' invalid"},
        {"pxord400:*:C:a,,b", "Warning columnname '' invalid"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        // Without this reset, the entry loaded by the previous case could satisfy the last check
        // of this one.
        audit_reset_auditcols();
        EXPECT_EQ(readFile(std::string("# first\npxord400:*:A\n") + c.line + "\n"), -1);
        EXPECT_NE(log_.find("Error in processing $QVE/lib/audit_cols file at line #3 [" + std::string(c.line)),
                  std::string::npos)
            << log_;
        EXPECT_NE(log_.find(c.message), std::string::npos) << log_;
        EXPECT_EQ(auditcols_some_column_is_logged("pxord400", 1), 1);  // earlier lines stay
    }
}

// Sends a table, forgets it and receives it again, expecting the same id and the same answers. The
// id is saved before the reset so that it can be compared with the received one.
TEST_F(AuditCols, BodyRoundTripsAndACutBodyFails) {
    ASSERT_EQ(readFile("pxord400:000,100:A:pric,qty\nab:*:C\n"), 0);
    Stream *body = sopenVariableByteArray("w", 64, 64);
    ASSERT_EQ(audit_send_auditcols(body), 0);
    std::string bytes = takeBytes(body);
    long id = auditcols_config_id();

    audit_reset_auditcols();
    Stream *in = sopenFixedByteArray(bytes.data(), static_cast<long>(bytes.size()), "r");
    ASSERT_EQ(audit_receive_auditcols(in), 0);
    sclose(in);
    EXPECT_EQ(auditcols_config_id(), id);
    EXPECT_EQ(auditcols_column_is_logged("pxord400", 100, "qty"), 2);
    EXPECT_EQ(auditcols_column_is_logged("abcde123", 9, "x"), 1);

    // Tries every proper prefix, from no bytes up to a body that lacks just its end byte. Each
    // must give -1, so a sender that stops early is not mistaken for a shorter table.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        audit_reset_auditcols();
        Stream *partial = sopenFixedByteArray(bytes.data(), static_cast<long>(cut), "r");
        EXPECT_EQ(audit_receive_auditcols(partial), -1) << cut;
        sclose(partial);
    }
}

TEST_F(AuditCols, AnOverlongReceivedKeyIsCutNotOverrun) {
    // The length is passed explicitly because a string built from the bare literal would stop at
    // its first zero byte and come out empty.
    std::string bytes("\0\0\0\1", 4);
    bytes += std::string(500, 'k') + '\0' + std::string("\0\0\0\3", 4) + '\0';
    Stream *in = sopenFixedByteArray(bytes.data(), static_cast<long>(bytes.size()), "r");
    EXPECT_EQ(audit_receive_auditcols(in), 0);
    sclose(in);
}

}  // namespace
