// The data-dictionary commands through the real zamo after Init's log-on: the columns of a
// sample table, the children of its combined column, a column's reference, and the answer
// for an unknown table.
#include <fstream>
#include <string>
#include <vector>

#include "sample_copy.h"
#include "zamo_e2e.h"

using namespace zamo_client;

namespace {

// Asks zamo for dictionary data with the sub-commands T, C and R and checks the decoded answers.
// The rdi helper encodes a request, head reads the start of its answer, and tableColumns collects
// a listing into these records. Positions found in a listing are then sent back to ask for a
// column's children or reference, so the listing has to come first. The fixture logs on before a
// test and ends zamo after it.
struct ListedColumn {
    std::string name;
    std::int32_t position;
    bool combined;
};

// T takes the table alone; C and R add a comma and a column position, which is left out of the
// request when no value is given.
std::string rdi(char sub, const std::string &table, std::optional<std::int32_t> position = std::nullopt) {
    RequestEncoder request;
    request.command('R').character(sub).string(table);
    if (position) request.comma().integer(*position);
    return request.end().data();
}

}  // namespace

class DictionaryCommandsE2E : public testing::Test {
protected:
    void SetUp() override {
        zamo_ = e2e::startZamo({}, installation_.environment("admin"));
        decoder_ = std::make_unique<ReplyDecoder>(*zamo_);
        zamo_->send(initRequest(""));
        e2e::Reply init = e2e::readReplyHead(*decoder_);
        ASSERT_TRUE(init.success) << init.error.message;
        // Reads the remainder of Init's answer, so that the first dictionary answer starts at its
        // 'R'.
        decoder_->describeRest();
    }
    // Runs after failed tests too, and requires that zamo still answers Exit and ends with status
    // 0.
    void TearDown() override {
        zamo_->send(exitRequest());
        EXPECT_EQ(zamo_->readToEnd(), "X!;");
        EXPECT_TRUE(zamo_->wait().exitedWith(0));
    }
    // Reads the echoed sub-command and the mark of an RDI reply.
    e2e::Reply head(char sub) {
        EXPECT_EQ(decoder_->readChar(), 'R');
        e2e::Reply reply;
        reply.command = decoder_->readChar();
        EXPECT_EQ(reply.command, sub);
        char mark = decoder_->readChar();
        if (mark == '?') reply.error = decoder_->readErrorBody();
        reply.success = mark == '!';
        return reply;
    }
    std::vector<ListedColumn> tableColumns(const std::string &table) {
        zamo_->send(rdi('T', table));
        std::vector<ListedColumn> columns;
        EXPECT_TRUE(head('T').success);
        // A ':' announces another column; any other character ends the list and is already
        // consumed when ';' is expected.
        for (char next = decoder_->readChar(); next == ':'; next = decoder_->readChar()) {
            ListedColumn c;
            c.name = decoder_->readString();
            decoder_->expect(',', "comma");
            c.position = decoder_->readInteger();
            decoder_->expect(',', "comma");
            c.combined = decoder_->readBoolean();
            columns.push_back(c);
        }
        decoder_->expect(';', "end of reply");
        return columns;
    }
    // Gives -1 for a column that is not listed, which the tests use to show that a column is
    // hidden.
    std::int32_t positionOf(const std::vector<ListedColumn> &columns, const std::string &name) {
        for (const ListedColumn &c : columns)
            if (c.name == name) return c.position;
        return -1;
    }

    e2e::Installation installation_;
    std::unique_ptr<ZamoProcess> zamo_;
    std::unique_ptr<ReplyDecoder> decoder_;
};

TEST_F(DictionaryCommandsE2E, ColumnsChildrenAndReferenceOfTheSampleTables) {
    std::vector<ListedColumn> customers = tableColumns("pxcus010");
    std::vector<std::string> names;
    for (const ListedColumn &c : customers) names.push_back(c.name);
    for (const char *hidden : {"Refcntu", "Refcntd", "_compnr", "_dlock"})
        EXPECT_EQ(positionOf(customers, hidden), -1) << hidden;
    for (const char *listed : {"_index1", "_index2", "cusno", "name", "namekey", "photo"})
        EXPECT_GE(positionOf(customers, listed), 0) << listed;
    // The flag must be true for namekey and for names beginning with "_index", and false for the
    // rest; rfind with start 0 matches at the beginning only.
    for (const ListedColumn &c : customers)
        EXPECT_EQ(c.combined, c.name == "namekey" || c.name.rfind("_index", 0) == 0) << c.name;
    // Positions are the dictionary's: the skipped columns leave gaps before the first listed one.
    EXPECT_EQ(customers.front().position, 4);

    // The position sent is the one the listing gave, not the index in the vector, which differs
    // because hidden columns are skipped.
    zamo_->send(rdi('C', "pxcus010", positionOf(customers, "namekey")));
    ASSERT_TRUE(head('C').success);
    // The children come in the order of the combined column, name before cusno. describeRest reads
    // up to the end of the answer, so the next request can follow.
    EXPECT_EQ(decoder_->describeRest(), ": s\"name\" : s\"cusno\" .");

    std::vector<ListedColumn> orders = tableColumns("pxord400");
    zamo_->send(rdi('R', "pxord400", positionOf(orders, "cusno")));
    ASSERT_TRUE(head('R').success);
    // A '+' leads the referenced table and column; a column without a reference, such as qty
    // below, is answered with '-' alone.
    EXPECT_EQ(decoder_->describeRest(), "+ s\"pxcus010\" , s\"cusno\" , i:1 , i:2");
    zamo_->send(rdi('R', "pxord400", positionOf(orders, "qty")));
    ASSERT_TRUE(head('R').success);
    EXPECT_EQ(decoder_->describeRest(), "-");
}

TEST_F(DictionaryCommandsE2E, UnknownTable) {
    for (char sub : {'T', 'C', 'R'}) {
        // The position 3 has no column to refer to: the table lookup fails first, so all three
        // sub-commands give the same error.
        zamo_->send(sub == 'T' ? rdi(sub, "pxnon001") : rdi(sub, "pxnon001", 3));
        e2e::Reply reply = head(sub);
        ASSERT_FALSE(reply.success) << sub;
        EXPECT_EQ(reply.error.sqlState, "42I04");
        EXPECT_EQ(reply.error.code, 513);
        EXPECT_EQ(reply.error.message, "Unknown table 'pxnon001'");
        decoder_->expect(';', "end of reply");
    }
    // The lookup leaves no entry in the log.
    std::ifstream in(installation_.root() + "/log/log.zamo");
    std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(log.find("pxnon001"), std::string::npos) << log;
}
