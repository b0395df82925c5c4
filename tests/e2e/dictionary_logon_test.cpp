// The dictionary commands after Init's log-on: the columns of a sample table and the answer
// for an unknown table.
#include "logon_fixture.h"

using namespace zamo_client;

// Logs on as the clerk and reads two column listings token by token: a known table gives entries
// of name, integer and boolean, each led by ':', and an unknown one gives an error body.
TEST_F(LogOn, TableColumnsAfterLogOn) {
    start("clerk");
    ASSERT_TRUE(init().reply.success);
    zamo_->send(tableColumnsRequest("pxcus010"));
    EXPECT_EQ(decoder_->readChar(), 'R');
    EXPECT_EQ(decoder_->readChar(), 'T');
    EXPECT_EQ(decoder_->readChar(), '!');
    std::vector<std::string> names;
    // The loop's test also consumes the character that ends the list, so the next one read must be
    // the closing ';'.
    while (decoder_->readChar() == ':') {
        names.push_back(decoder_->readString());
        decoder_->expect(',', "separator");
        decoder_->readInteger();
        decoder_->expect(',', "separator");
        decoder_->readBoolean();
    }
    decoder_->expect(';', "end of reply");
    EXPECT_FALSE(names.empty());
    EXPECT_NE(std::find(names.begin(), names.end(), "cusno"), names.end());
    zamo_->send(tableColumnsRequest("nosuch01"));
    EXPECT_EQ(decoder_->readChar(), 'R');
    EXPECT_EQ(decoder_->readChar(), 'T');
    EXPECT_EQ(decoder_->readChar(), '?');
    // Reading the error body leaves the ';' for the expect below.
    ErrorAnswer error = decoder_->readErrorBody();
    EXPECT_EQ(error.sqlState, "42I04");
    EXPECT_EQ(error.message, "Unknown table 'nosuch01'");
    decoder_->expect(';', "end of reply");
    exitCleanly();
}
