// The activity log through zamo: a resource file sets the template and the file; the
// session and statement commands write their records, read back with the format's reader.
#include <filesystem>

#include "describe_answer.h"
#include "sample_copy.h"
#include "vorp/tests/vorp_file_records.h"
#include "zamo_e2e.h"

using namespace zamo_client;
using vorp_test::FileRecord;

namespace {

class ActivityLog : public testing::Test {
protected:
    std::string logPath() const { return installation_.root() + "/vorp.log"; }

    // Init, StartSession "S", Prepare, Describe, Close, StopSession and Exit with the template.
    void runStatement(const std::string &templ) {
        // Both resources have to be in the defaults file before zamo starts in this environment.
        // The file name is set even when the template is empty, so that case shows the template
        // alone deciding whether a log is written.
        installation_.replace("lib/defaults/db_resource", "vorp: " + templ + "\nvorplog: " + logPath() + "\n");
        auto zamo = e2e::startZamo({}, installation_.environment("clerk"));
        ReplyDecoder decoder(*zamo);
        zamo->send(initRequest(""));
        ASSERT_EQ(decoder.describeReply().substr(0, 3), "I !");
        zamo->send(startSessionRequest("S"));
        ASSERT_TRUE(e2e::readReplyHead(decoder).success);
        std::int32_t session = decoder.readInteger();
        // The id must be read and the closing ';' consumed here, or the next reply would be
        // decoded from the middle of this one.
        decoder.expect(';', "end of reply");
        zamo->send(prepareRequest(session, "SELECT cusno, name FROM pxcus010"));
        ASSERT_TRUE(e2e::readReplyHead(decoder).success);
        statement_ = decoder.readInteger();
        decoder.expect(';', "end of reply");
        zamo->send(describeRequest(statement_));
        ASSERT_EQ(describeDescribeReply(decoder).substr(0, 3), "D !");
        zamo->send(closeStatementRequest(statement_));
        ASSERT_EQ(decoder.describeReply(), "C !");
        zamo->send(stopSessionRequest(session));
        ASSERT_EQ(decoder.describeReply().substr(0, 3), "$ !");
        zamo->send(exitRequest());
        EXPECT_EQ(zamo->readToEnd(), "X!;");
        // Once the process has ended it can add no more records, so callers may read the log as
        // soon as this returns.
        EXPECT_TRUE(zamo->wait().exitedWith(0));
    }
    static std::vector<FileRecord> ofType(const std::vector<FileRecord> &records, int type) {
        std::vector<FileRecord> out;
        for (const FileRecord &r : records)
            if (r.header.type == type) out.push_back(r);
        return out;
    }

    e2e::Installation installation_;
    std::int32_t statement_ = 0;
};

TEST_F(ActivityLog, CommandsWriteTheirRecordsInOrder) {
    // An ASSERT inside the helper only leaves the helper; this wrapper ends the case too, so the
    // log of a broken run is not examined.
    ASSERT_NO_FATAL_FAILURE(runStatement("sess 1 sql 013"));
    // Starts at 1 so that the 0 checked below has to come from the reader.
    size_t rest = 1;
    std::vector<FileRecord> r = vorp_test::fileRecords(logPath(), &rest);
    EXPECT_EQ(rest, 0u);
    // A length of -1 is not compared. 5 + 14 is the 14 characters of the template "sess 1 sql 013"
    // and five further bytes.
    struct Expect {
        int type, kind, length;
    } expected[] = {
        {0, VORP_PROC_START, -1},  {0, VORP_PROC_STATE, 5 + 14},
        {1, VORP_SESS_START, 28},  {4, 1, 16},  // the parse
        {4, VORP_SQL_INFO, -1},    {4, 5, 16},
        {4, VORP_SQL_SUMMARY, 64}, {1, VORP_SESS_STOP, 16},
        {0, VORP_PROC_EXIT, 12},
    };
    // Must stop the case on a mismatch: the loop indexes expected by i, and the checks after it
    // reach up to r[8].
    ASSERT_EQ(r.size(), std::size(expected));
    for (size_t i = 0; i < r.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i].header.type, expected[i].type);
        EXPECT_EQ(r[i].kind(), expected[i].kind);
        if (expected[i].length >= 0) {
            EXPECT_EQ(r[i].header.length, expected[i].length);
        }
    }
    EXPECT_EQ(r[1].text(4), "sess 1 sql 013");
    EXPECT_EQ(r[2].text(20), "S");
    EXPECT_EQ(r[3].i32(12), statement_);
    EXPECT_EQ(r[4].i32(4), statement_);
    // The statement text comes after 16 bytes and a part whose length is held at offset 14: a
    // length of 3 would put the text at 19.
    EXPECT_EQ(r[4].text(16 + r[4].u16(14)), "SELECT cusno, name FROM pxcus010");
    EXPECT_EQ(r[6].i32(4), statement_);
    EXPECT_GT(r[6].i32(8), 0);              // the parse took some time
    EXPECT_EQ(r[2].i32(12), r[7].i32(12));  // the session's transaction id
    EXPECT_EQ(r[0].header.pid, r[8].header.pid);
}

TEST_F(ActivityLog, AnEmptyTemplateWritesNoFile) {
    ASSERT_NO_FATAL_FAILURE(runStatement(""));
    EXPECT_FALSE(std::filesystem::exists(logPath()));
}

TEST_F(ActivityLog, MeasuringOnlyGivesTheInfoAndTheSummary) {
    ASSERT_NO_FATAL_FAILURE(runStatement("sql 1"));
    std::vector<FileRecord> sql = ofType(vorp_test::fileRecords(logPath()), VORP_SQL);
    // The info record is still written under this template, but its text is empty. The template of
    // the first case gives four records of this type, two more than here.
    ASSERT_EQ(sql.size(), 2u);
    EXPECT_EQ(sql[0].kind(), VORP_SQL_INFO);
    EXPECT_EQ(sql[0].text(16 + sql[0].u16(14)), "");
    EXPECT_EQ(sql[1].kind(), VORP_SQL_SUMMARY);
    EXPECT_EQ(sql[1].header.length, 64);
}

}  // namespace
