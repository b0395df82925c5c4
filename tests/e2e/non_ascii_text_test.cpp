// Text outside ASCII in statements and in long error messages, in UTF-T and classic mode:
// error answers name whole characters, and an answer that cannot be written is answered
// with an error while zamo goes on serving the client.
#include "sample_copy.h"
#include "zamo_e2e.h"

using namespace zamo_client;

namespace {

// A user of the sample's roles whose texts are held in the given locale.
void addUser(e2e::Installation &installation, const std::string &name, const std::string &locale) {
    installation.replace("lib/user/u/u" + name, "usertype: U\ncompnr: 1\ncompauth: 001002\nlocale: " + locale +
                                                    "\nroles: clerk:audit\nunixuser: " + e2e::processUser() + "\n");
}

// Classic mode holds a script's characters in single bytes, or in four-byte characters
// whose three further bytes may be ASCII; data languages need UTF-T mode.
void useClassicMode(e2e::Installation &installation) {
    installation.replace("lib/uxs_mbstore6.2", "ISO-8859-1\n");
    installation.remove("lib/data_langs");
}

class NonAsciiText : public testing::Test {
protected:
    void start(const std::string &user) {
        zamo_ = e2e::startZamo({}, installation_.environment(user));
        decoder_ = std::make_unique<ReplyDecoder>(*zamo_);
        zamo_->send(initRequest(""));
        ASSERT_EQ(decoder_->describeReply().substr(0, 3), "I !");
        zamo_->send(startSessionRequest("main", ""));
        e2e::Reply reply = e2e::readReplyHead(*decoder_);
        ASSERT_TRUE(reply.success);
        session_ = decoder_->readInteger();
        decoder_->expect(';', "end of reply");
    }
    // The reply to Prepare: "!" for a statement, else "STATE message".
    std::string prepare(const std::string &text) {
        zamo_->send(prepareRequest(session_, text));
        e2e::Reply reply = e2e::readReplyHead(*decoder_);
        if (reply.success) decoder_->readInteger();
        decoder_->expect(';', "end of reply");
        return reply.success ? "!" : reply.error.sqlState + " " + reply.error.message;
    }
    struct Case {
        std::string text;
        std::string answer;
    };
    // Each statement gets its answer, and the session still prepares after it.
    void expectAnswers(const std::vector<Case> &cases) {
        for (const Case &c : cases) {
            EXPECT_EQ(prepare(c.text), c.answer) << c.text;
            EXPECT_EQ(prepare("SELECT cusno FROM pxcus010"), "!") << "after " << c.text;
        }
    }
    void exitCleanly() {
        zamo_->send(exitRequest());
        EXPECT_EQ(zamo_->readToEnd(), "X!;");
        EXPECT_TRUE(zamo_->wait().exitedWith(0)) << zamo_->standardError();
    }
    e2e::Installation installation_;
    std::unique_ptr<ZamoProcess> zamo_;
    std::unique_ptr<ReplyDecoder> decoder_;
    std::int32_t session_ = 0;
};

// In UTF-T mode every character outside ASCII is a four-byte UTF-T form.
TEST_F(NonAsciiText, UnexpectedCharacterIsNamedWholeInUtftMode) {
    start("clerk");
    expectAnswers({
        {"SELECT € FROM pxcus010", "42I00 Unexpected token '€'"},
        {"SELECT cusno FROM pxcus010 WHERE nämé = 1", "42I00 Unexpected token 'ä'"},
        {"SELECT 名前 FROM pxcus010", "42I00 Unexpected token '名'"},
        {"SELECT cusno FROM pxcus010 WHERE имя = 1", "42I00 Unexpected token 'и'"},
        {"SELECT cusno FROM pxcus010 WHERE ω > 1", "42I00 Unexpected token 'ω'"},
        {"SELECT cusno FROM pxcus010 WHERE 😀 = 1", "42I00 Unexpected token '😀'"},
        {"SELECT cusno, € FROM pxcus010", "42I00 Unexpected token '€'"},
        {"SELECT cusno €", "42I60 FROM clause not found where expected. Found '€' instead."},
        {"SELECT \"nämé\" FROM pxcus010", "42I00 Illegal character 155 in identifier"},
        // Inside quotes a character is part of the literal.
        {"SELECT cusno FROM pxcus010 WHERE name = 'nämé € 名前 имя'", "!"},
    });
    exitCleanly();
}

TEST_F(NonAsciiText, UnexpectedCharacterIsNamedWholeInClassicMode) {
    useClassicMode(installation_);
    addUser(installation_, "japan", "JAPANESE");
    start("clerk");
    // WINDOWS-1252: € and ä are single bytes; › (byte 9B there) is the four-byte 9B 9C 9D 5B.
    expectAnswers({
        {"SELECT € FROM pxcus010", "42I00 Unexpected token '€'"},
        {"SELECT cusno FROM pxcus010 WHERE nämé = 1", "42I00 Unexpected token 'ä'"},
        {"SELECT › FROM pxcus010", "42I00 Unexpected token '›'"},
        {"SELECT cusno FROM pxcus010 WHERE name = '›'", "!"},
    });
    exitCleanly();
    // Shift-JIS: 名 is 9B 21 4C 3E and Д is 9B 21 27 25, whose third byte is a quote.
    start("japan");
    expectAnswers({
        {"SELECT 名前 FROM pxcus010", "42I00 Unexpected token '名'"},
        {"SELECT cusno FROM pxcus010 WHERE Д = 1", "42I00 Unexpected token 'Д'"},
        {"SELECT cusno FROM pxcus010 WHERE name = 'Д名'", "!"},
    });
    exitCleanly();
}

// The statement layer's message is read into 2000 bytes: a longer one is cut before a
// character that does not fit whole, wherever the cut falls inside it.
TEST_F(NonAsciiText, LongMessagesAreCutOnCharacterBoundaries) {
    start("clerk");
    const std::string prefix = "Invalid date string '";
    for (int shift = 0; shift < 4; ++shift) {
        SCOPED_TRACE(shift);
        std::string literal = std::string(shift, 'x');
        std::string expected = "42I84 " + prefix + literal;
        std::size_t uxsBytes = std::string("Invalid date string '").size() + literal.size();
        const char *characters[] = {"€", "ä", "名", "и"};
        for (int i = 0; i < 600; ++i) {
            literal += characters[i % 4];
            if (uxsBytes + 4 <= 1999) expected += characters[i % 4];
            uxsBytes += 4;
        }
        EXPECT_EQ(prepare("SELECT cusno FROM pxcus010 WHERE DATE '" + literal + "' = DATE '2020-01-01'"), expected);
    }
    EXPECT_EQ(prepare("SELECT cusno FROM pxcus010"), "!");
    exitCleanly();
}

// A session name without a UXS form (WINDOWS-1252 has no 名) is answered once, and the rest
// of the request is read with it: the next commands are served.
TEST_F(NonAsciiText, ASessionNameWithoutUxsFormIsAnsweredOnce) {
    useClassicMode(installation_);
    start("clerk");
    zamo_->send(startSessionRequest("名前", "OPTLOCALTIME=1"));
    EXPECT_EQ(decoder_->describeReply(), "S ? 22000 205 \"Conversion from utf16 to UXS failed\"");
    zamo_->send(getVersionRequest());
    EXPECT_EQ(decoder_->describeReply().substr(0, 4), "V ! ");
    zamo_->send(startSessionRequest("second", ""));
    EXPECT_EQ(decoder_->describeReply().substr(0, 4), "S ! ");
    exitCleanly();
}

// A user name that is no UXS text (a lead byte cut off) cannot be written in Init's
// answer: Init answers the conversion's error, and the next commands are served.
TEST_F(NonAsciiText, AnAnswerThatCannotBeWrittenIsAnError) {
    addUser(installation_, "cl\x9b", "ISO-8859-1");
    zamo_ = e2e::startZamo({}, installation_.environment("cl\x9b"));
    decoder_ = std::make_unique<ReplyDecoder>(*zamo_);
    zamo_->send(initRequest(""));
    std::string answer = decoder_->describeReply();
    EXPECT_EQ(answer.substr(0, 58), "I ? 22000 205 \"Conversion from UXS to utf16 failed, ret = ") << answer;
    zamo_->send(getVersionRequest());
    EXPECT_EQ(decoder_->describeReply().substr(0, 3), "V !");
    exitCleanly();
}

}  // namespace
