// Request bytes of the encoder and element checks of the reply decoder.
#include <gtest/gtest.h>

#include "reply_decoder.h"
#include "request_encoder.h"

using namespace zamo_client;
using namespace std::string_literals;

// The s suffix keeps the zero bytes, at which a plain C string would end. The length of a string
// element counts UTF-16 units and not bytes: "A€" is four bytes of UTF-8 but has length 2. The
// digit in "Q=1" is written \x31 because \0 followed by 1 would be read as one octal escape.
TEST(RequestEncoder, WritesExactElementBytes) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {RequestEncoder().integer(3).data(), "i\0\0\0\3"s},
        {RequestEncoder().integer(-2).data(), "i\xFF\xFF\xFF\xFE"s},
        {RequestEncoder().integer(1, 'x').data(), "x\0\0\0\1"s},
        {RequestEncoder().longValue(258).data(), "l\0\0\0\0\0\0\1\2"s},
        {RequestEncoder().string("").data(), "si\0\0\0\0"s},
        {RequestEncoder().string("A\xE2\x82\xAC").data(), "si\0\0\0\2\0A\x20\xAC"s},
        {RequestEncoder().optionalInteger(std::nullopt).data(), "-"s},
        {RequestEncoder().optionalInteger(7, '*').data(), "*i\0\0\0\7"s},
        {RequestEncoder().optionalString("a").data(), "+si\0\0\0\1\0a"s},
        {RequestEncoder().parameterList({{0, "x"}, {1, std::nullopt}}).data(),
         ":i\0\0\0\0,+si\0\0\0\1\0x:i\0\0\0\1,-."s},
        {getVersionRequest(), "Vi\0\0\0\3;"s},
        {initRequest("Q=1"), "Ii\0\0\0\3,si\0\0\0\3\0Q\0=\0\x31;"s},
        {exitRequest(), "X;"s},
    };
    for (const Case &c : cases) EXPECT_EQ(printableBytes(c.got), printableBytes(c.want));
}

TEST(ReplyDecoder, ReadsEachElement) {
    // The pieces are separate literals for a reason: a 'b' directly after \xFF would be taken as
    // another digit of the hex escape.
    StringSource source(
        "i\0\0\1\0l\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
        "bt"
        "r\x3F\xF0\0\0\0\0\0\0"
        "si\0\0\0\1\0z"
        "di\0\0\x07\xE6i\0\0\0\x0Ci\0\0\0\x1F"
        "wi\0\0\0\2\x01\xFF"s);
    ReplyDecoder decoder(source);
    // The reads must follow the order of the elements above, as each one starts where the previous
    // one stopped. 00 00 01 00 is 256, eight FF bytes are -1, and 07 E6 is the year 2022.
    EXPECT_EQ(decoder.readInteger(), 256);
    EXPECT_EQ(decoder.readLong(), -1);
    EXPECT_TRUE(decoder.readBoolean());
    EXPECT_EQ(decoder.readReal(), 1.0);
    EXPECT_EQ(decoder.readString(), "z");
    Date date = decoder.readDate();
    EXPECT_EQ(date.year, 2022);
    EXPECT_EQ(date.month, 12);
    EXPECT_EQ(date.day, 31);
    EXPECT_EQ(decoder.readRaw(), "\x01\xFF"s);
    EXPECT_TRUE(source.atEnd());
}

// The cases are a wrong kind letter, a boolean that is neither 't' nor 'f', two lengths that are
// negative as signed 32-bit numbers, and an unknown reply letter.
TEST(ReplyDecoder, RefusesWrongShapes) {
    struct Case {
        std::string bytes;
        void (*read)(ReplyDecoder &);
    } cases[] = {
        {"x\0\0\0\1"s, [](ReplyDecoder &d) { d.readInteger(); }},
        {"bx"s, [](ReplyDecoder &d) { d.readBoolean(); }},
        {"si\xFF\xFF\xFF\xFF"s, [](ReplyDecoder &d) { d.readString(); }},
        {"wi\x80\0\0\0"s, [](ReplyDecoder &d) { d.readRaw(); }},
        {"Zq;"s, [](ReplyDecoder &d) { d.describeReply(); }},
    };
    for (const Case &c : cases) {
        StringSource source(c.bytes);
        ReplyDecoder decoder(source);
        EXPECT_THROW(c.read(decoder), ProtocolError) << printableBytes(c.bytes);
    }
}

TEST(ReplyDecoder, CutReplyReportsWhatArrived) {
    // The string announces 3 units, which is 6 bytes, but only 2 bytes follow.
    StringSource source("V!si\0\0\0\3\0a"s);
    ReplyDecoder decoder(source);
    try {
        decoder.describeReply();
        FAIL() << "a cut reply was accepted";
    } catch (const EndOfReplies &end) {
        // Holds just the bytes of the read that was cut short, without the elements decoded before
        // it.
        EXPECT_EQ(end.received, "\0a"s);
    }
}

// An error is sent as message, state and code but printed as state, code and message, so the two
// orders differ on purpose in the table. Control characters and raw bytes that cannot be printed
// appear as a backslash and two hex digits, and numbers carry their kind letter, as in "i:-2".
TEST(ReplyDecoder, DescribesWholeReplies) {
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"X!;"s, "X !"},
        {"V!si\0\0\0\2\0\x36\0.;"s, "V ! s\"6.\""},
        {"V?si\0\0\0\1\0msi\0\0\0\5\0\x30\0\x38\0\x30\0\x30\0\x34i\0\0\2\2;"s, "V ? 08004 514 \"m\""},
        {"F:i\0\0\0\1:-.,!bf;"s, "F : i:1 : - . , ! b:f"},
        {"Fa:tdi\0\0\0\2:tsl\0\0\0\0\0\0\0\3.;"s, "F a : td:2 : ts:3 ."},
        {"Ful\0\0\0\0\0\0\0\x10;"s, "F u:16"},
        {"Fsi\0\0\0\1\0\n;"s, "F s\"\\0a\""},
        {"RR!-;"s, "RR ! -"},
        {"RT!:si\0\0\0\1\0a,i\0\0\0\4,bt.;"s, "RT ! : s\"a\" , i:4 , b:t ."},
        {"X;"s, "X"},
        {"Fi\xff\xff\xff\xfel\x80\0\0\0\0\0\0\0;"s, "F i:-2 l:-9223372036854775808"},
        {"Fdi\0\0\x07\xE6i\0\0\0\x0Ci\0\0\0\x1F:r\x3F\xF8\0\0\0\0\0\0;"s, "F d:2022-12-31 : r:1.5"},
        {"Fwi\0\0\0\2a\x01+;"s, "F w'a\\01' +"},
    };
    for (const Case &c : cases) {
        StringSource source(c.bytes);
        ReplyDecoder decoder(source);
        EXPECT_EQ(decoder.describeReply(), c.text);
        // Shows that describeReply stops exactly behind the ';' of the reply.
        EXPECT_TRUE(source.atEnd());
    }
}
